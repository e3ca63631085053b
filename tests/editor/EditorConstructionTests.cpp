/*
 * Opens the plugin's editor on a real processor and checks what it builds and how it stays in step
 * with the parameters. The EditorTest fixture holds both; the editor pointer is null until open()
 * runs, so a test sets up parameters or the resource lookup first, opens, and then uses knob() or
 * the controls. ParameterReports records what one parameter sends to its listeners, and
 * ScopedResourceLookup swaps the static lookup through which the font is found. The last test
 * opens and closes editors beside a running audio thread and compares parameters and heap use.
 */
#include "editor/PT2399EffectEditor.h"
#include "EditorTestSupport.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <iterator>
#include <malloc.h>
#include <map>
#include <thread>
#include <vector>

namespace
{
using Editor = PT2399EffectEditor;

// Lets a float be compared bit for bit. memcpy is the well-defined way to read the bits; a pointer
// cast would break the aliasing rules.
juce::uint32 floatBits (float value)
{
    juce::uint32 bits;
    std::memcpy (&bits, &value, sizeof (bits));
    return bits;
}

// The list that snapshot() walks. A parameter left out here would escape the tests that check that
// nothing changed.
const char* const allParameterIDs[] { "INPUT_LEVEL", "DRY_LEVEL", "WET_LEVEL", "RPIN6", "FEEDBACK_HPF", "FEEDBACK",
                                      "OVERSAMPLE", "C3", "C6", "BRIGHTNESS", "BOOST_ACTIVATED", "PASSTHROUGH" };

// Counts the value reports and gestures of one parameter.
struct ParameterReports : juce::AudioProcessorParameter::Listener
{
    // Listens for exactly as long as the object lives. It must be destroyed before the processor
    // that owns the parameter, because the destructor unregisters through the reference.
    explicit ParameterReports (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ParameterReports() override { parameter.removeListener (this); }

    // Reports carry the normalised value from 0 to 1, not the real one. For the switches the two
    // are the same.
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { (starting ? gestureStarts : gestureEnds)++; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int gestureStarts = 0;
    int gestureEnds = 0;
};

// Built anew for each test, so parameters start at their defaults.
struct EditorTest : ::testing::Test
{
    // Declared before the editor so that it is destroyed after it; the editor keeps a reference to
    // the processor.
    PT2399EffectDSMProcessor processor;
    std::unique_ptr<Editor> editor;

    void open() { editor = std::make_unique<Editor> (processor); }

    // The id must exist: the check records a failure but does not stop, since ASSERT cannot be
    // used in a function that returns a reference.
    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Gives the value in the parameter's own unit, not from 0 to 1. It is stored as an atomic,
    // hence the load.
    float value (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

    // Takes the real value and normalises it through the parameter's range, then sets it the way a
    // host change is announced, so that listeners and the editor's attachments hear of it.
    void setValue (const char* id, float realValue)
    {
        auto& p = parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    std::map<juce::String, float> snapshot()
    {
        std::map<juce::String, float> values;
        for (auto* id : allParameterIDs)
            values[id] = value (id);
        return values;
    }

    // A setting away from every default, with two levels inside the 0 dB
    // snap window and both switches on.
    void setAwayFromDefaults()
    {
        setValue ("INPUT_LEVEL", 0.5f);
        setValue ("DRY_LEVEL", -0.75f);
        setValue ("WET_LEVEL", -6.0f);
        setValue ("RPIN6", 42.0f);
        setValue ("FEEDBACK_HPF", 120.0f);
        setValue ("FEEDBACK", 0.7f);
        // A position in the list, not a factor: 2 is the third entry, 4x, which the combo box
        // holds under item id 3.
        setValue ("OVERSAMPLE", 2.0f);
        setValue ("C3", 47.0f);
        setValue ("C6", 150.0f);
        setValue ("BRIGHTNESS", 35.0f);
        setValue ("BOOST_ACTIVATED", 1.0f);
        setValue ("PASSTHROUGH", 1.0f);
    }

    // Needs an open editor. The reference stays good only until the editor is closed or replaced.
    Editor::KnobControl& knob (const char* paramID)
    {
        auto* record = editor->findKnob (paramID);
        EXPECT_NE (record, nullptr) << paramID;
        return *record;
    }

    struct LabelCase
    {
        const char* what;
        juce::Label& label;
        float height;
    };

    // One label of each kind with the height the editor gives its font.
    std::vector<LabelCase> labelsWithTheirHeights()
    {
        // One knob stands for them all here: its name and value labels, plus the editor's two
        // labels of its own.
        auto& delay = knob ("RPIN6");
        return { { "name", delay.nameLabel, 13.0f }, { "value", delay.valueLabel, 12.0f },
                 { "cpu", editor->cpuLabel, 12.0f }, { "title", editor->titleLabel, 19.0f } };
    }
};

//==============================================================================
TEST_F (EditorTest, CreateEditorOpensTheFixedSizeEditor)
{
    // The processor remembers the editor it made but the caller owns it, so it goes into a
    // unique_ptr.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
    auto* ours = dynamic_cast<Editor*> (created.get());
    ASSERT_NE (ours, nullptr);
    EXPECT_EQ (processor.getActiveEditor(), ours);
    EXPECT_EQ (&ours->processorRef, &processor);
    EXPECT_EQ (ours->getWidth(), 678);
    EXPECT_EQ (ours->getHeight(), 340);
    EXPECT_FALSE (ours->isResizable());
    EXPECT_TRUE (ours->isTimerRunning());
    EXPECT_EQ (ours->getTimerInterval(), 1);

    // Deleting the editor must also clear the processor's pointer to it, or a later
    // createEditorIfNeeded would hand out a dead object.
    created.reset();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}

TEST_F (EditorTest, StateRightAfterConstruction)
{
    open();

    EXPECT_EQ (editor->titleLabel.getText(), "MARROWLIGHT");
    EXPECT_EQ (editor->currentPreset, 0);
    EXPECT_TRUE (editor->cpuLabel.getText().isEmpty());
    EXPECT_FALSE (editor->updatingLabels);
    EXPECT_FALSE (editor->snappingToZero);

    for (int row : editor->displayRows)
        EXPECT_EQ (row, 2);

    EXPECT_FALSE (editor->tooltipComponent.isVisible());
    // Both start as true, so the false values expected below can only come from the call.
    bool clicksOnBox = true, clicksOnChildren = true;
    editor->tooltipComponent.getInterceptsMouseClicks (clicksOnBox, clicksOnChildren);
    EXPECT_FALSE (clicksOnBox);
    EXPECT_FALSE (clicksOnChildren);
    EXPECT_FALSE (editor->passthroughButton.isVisible());
    EXPECT_TRUE (editor->boostButton.isVisible());
    EXPECT_EQ (editor->shownTooltipComponent, nullptr);
    EXPECT_EQ (editor->pendingTooltipComponent, nullptr);
    EXPECT_FALSE (editor->tooltipPending);
    EXPECT_DOUBLE_EQ (editor->ditherEffect.strength, 1.0f);
    EXPECT_EQ (editor->tooltipComponent.getComponentEffect(), nullptr);

    // Sixteen controls carry a tooltip; the knobs' labels carry none.
    EXPECT_EQ (editor->tooltipTexts.size(), 16u);
    // These seven controls and the nine knobs make up the sixteen. The size is checked before any
    // lookup because indexing a map with an unknown key adds an empty entry.
    EXPECT_EQ (editor->tooltipTexts[&editor->titleLabel], "MARROWLIGHT v1.0.0");
    EXPECT_EQ (editor->tooltipTexts[&editor->oversampleBox],
               "Oversampling factor. Higher settings reduce noise in DSM, classic PT2399 is 16x.");
    EXPECT_EQ (editor->tooltipTexts[&editor->boostButton], "Activates boost mode, for extra feedback");
    EXPECT_EQ (editor->tooltipTexts[&editor->passthroughButton], "Switch to passthrough (no FX)");
    EXPECT_EQ (editor->tooltipTexts[&editor->cpuLabel], "Current plugin CPU load.");
    EXPECT_EQ (editor->tooltipTexts[&editor->prevPresetButton], "Previous preset");
    EXPECT_EQ (editor->tooltipTexts[&editor->nextPresetButton], "Next preset");

    // ASSERT, because the loop pairs the two lists by position and would read past the end of the
    // shorter one.
    ASSERT_EQ (editor->knobs.size(), std::size (Editor::knobTable));

    for (size_t i = 0; i < editor->knobs.size(); ++i)
    {
        const auto& spec = Editor::knobTable[i];
        auto& record = *editor->knobs[i];
        const bool isLevel = spec.type == Editor::verticalSlider;
        SCOPED_TRACE (spec.paramID);

        EXPECT_EQ (record.paramID, spec.paramID);
        EXPECT_EQ (record.title, spec.title);
        EXPECT_EQ (record.type, spec.type);
        EXPECT_NE (record.attachment, nullptr);
        EXPECT_EQ (editor->tooltipTexts[&record.slider], spec.tooltip);
        // Counted rather than indexed, since indexing would itself add an entry for the label.
        EXPECT_EQ (editor->tooltipTexts.count (&record.nameLabel), 0u);

        auto& slider = record.slider;
        EXPECT_EQ (slider.getSliderStyle(), isLevel ? juce::Slider::LinearVertical : juce::Slider::RotaryVerticalDrag);
        EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::NoTextBox);
        EXPECT_EQ (slider.getComponentID(), spec.paramID);

        const auto rotary = slider.getRotaryParameters();
        // Compared as bits, so that a difference in the last place of either angle fails.
        EXPECT_EQ (floatBits (rotary.startAngleRadians), 0x407B53D2u);
        EXPECT_EQ (floatBits (rotary.endAngleRadians), 0x410A3AE7u);
        EXPECT_TRUE (rotary.stopAtEnd);

        // The small knob's look is the expected one unless the type is a big knob or a vertical
        // slider.
        juce::LookAndFeel* expectedLookAndFeel = &editor->smallKnobLookAndFeel;
        if (spec.type == Editor::bigKnob)        expectedLookAndFeel = &editor->bigKnobLookAndFeel;
        if (spec.type == Editor::verticalSlider) expectedLookAndFeel = &editor->sliderLookAndFeel;
        // A component without a look-and-feel of its own returns its parent's, so comparing
        // addresses shows that the slider was given the right one.
        EXPECT_EQ (&slider.getLookAndFeel(), expectedLookAndFeel);

        EXPECT_TRUE (record.nameLabel.isEditableOnSingleClick());
        EXPECT_TRUE (record.nameLabel.isEditableOnDoubleClick());
        EXPECT_FALSE (record.nameLabel.doesLossOfFocusDiscardChanges());
        EXPECT_EQ (record.nameLabel.getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (record.nameLabel.findColour (juce::Label::textColourId), juce::Colour (0xff000000));
        EXPECT_EQ (record.valueLabel.getJustificationType(), juce::Justification::centred);
        // At the start only the level sliders show their value label; those of the rotary knobs
        // exist but are hidden.
        EXPECT_EQ (record.valueLabel.isVisible(), isLevel);
        EXPECT_EQ (record.valueLabel.getParentComponent(), editor.get());
    }

    EXPECT_EQ (&editor->boostButton.getLookAndFeel(), &editor->toggleLookAndFeel);
    EXPECT_EQ (&editor->passthroughButton.getLookAndFeel(), &editor->toggleLookAndFeel);
    EXPECT_TRUE (editor->boostButton.getClickingTogglesState());

    juce::StringArray items;
    // Joins id and text of each item to check order, numbering and names at once. Ids start at 1
    // because JUCE uses 0 for no selection, so an id is the parameter's value plus one.
    for (int i = 0; i < editor->oversampleBox.getNumItems(); ++i)
        items.add (juce::String (editor->oversampleBox.getItemId (i)) + ":" + editor->oversampleBox.getItemText (i));
    EXPECT_EQ (items.joinIntoString (" "), "1:1x 2:2x 3:4x 4:8x 5:16x 6:32x");
    EXPECT_EQ (editor->oversampleBox.findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xffcacaca));

    EXPECT_EQ (editor->prevPresetButton.getButtonText(), "<");
    EXPECT_EQ (editor->nextPresetButton.getButtonText(), ">");
    EXPECT_EQ (editor->nextPresetButton.findColour (juce::TextButton::buttonColourId), juce::Colour (0x00000000));
    EXPECT_EQ (editor->cpuLabel.getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (editor->cpuLabel.findColour (juce::Label::textColourId), juce::Colour (0xffaeaeae));
    EXPECT_FALSE (editor->cpuLabel.isOpaque());
    EXPECT_FALSE (editor->titleLabel.isEditable());
}

TEST_F (EditorTest, EmbeddedStripsGiveTheirFrames)
{
    open();

    // One film strip with its frames stacked from top to bottom. Frames times frame height must
    // use up the image exactly, such as 67 * 166 = 11122 rows for the slider; a remainder would
    // mean that frames are cut at the wrong place.
    struct Case { const char* what; const juce::Image& image; int numFrames, frameHeight, width; };

    for (const auto& c : { Case { "big knob", editor->bigKnobLookAndFeel.filmStrip, editor->bigKnobLookAndFeel.numFrames, editor->bigKnobLookAndFeel.frameHeight, 222 },
                           Case { "medium knob", editor->mediumKnobLookAndFeel.filmStrip, editor->mediumKnobLookAndFeel.numFrames, editor->mediumKnobLookAndFeel.frameHeight, 100 },
                           Case { "small knob", editor->smallKnobLookAndFeel.filmStrip, editor->smallKnobLookAndFeel.numFrames, editor->smallKnobLookAndFeel.frameHeight, 64 },
                           Case { "slider", editor->sliderLookAndFeel.filmStrip, editor->sliderLookAndFeel.numFrames, editor->sliderLookAndFeel.frameHeight, 24 },
                           Case { "switch", editor->toggleLookAndFeel.filmStrip, editor->toggleLookAndFeel.numFrames, editor->toggleLookAndFeel.frameHeight, 64 } })
    {
        EXPECT_TRUE (c.image.isValid()) << c.what;
        EXPECT_EQ (c.image.getWidth(), c.width) << c.what;
        EXPECT_EQ (c.numFrames * c.frameHeight, c.image.getHeight()) << c.what;
    }

    EXPECT_EQ (editor->bigKnobLookAndFeel.numFrames, 129);
    EXPECT_EQ (editor->bigKnobLookAndFeel.frameHeight, 222);
    EXPECT_EQ (editor->sliderLookAndFeel.numFrames, 67);
    EXPECT_EQ (editor->sliderLookAndFeel.frameHeight, 166);
    EXPECT_EQ (editor->toggleLookAndFeel.numFrames, 2);
    EXPECT_EQ (editor->toggleLookAndFeel.frameHeight, 33);
    EXPECT_EQ (editor->sliderLookAndFeel.trackImage.getBounds(), juce::Rectangle<int> (0, 0, 12, 153));

    EXPECT_TRUE (editor->smallKnobLookAndFeel.drawRing);
    EXPECT_FALSE (editor->bigKnobLookAndFeel.drawRing);
    EXPECT_FALSE (editor->mediumKnobLookAndFeel.drawRing);
}

//==============================================================================
TEST_F (EditorTest, OpeningChangesNoParameterAndLevelsNearZeroKeepTheirValue)
{
    // Must come before open(): the test is about values that are already there when the editor
    // attaches to them.
    setAwayFromDefaults();
    const auto before = snapshot();

    open();

    // Compared exactly, with no tolerance, so even a value that took a rounding trip through a
    // slider would show.
    EXPECT_EQ (snapshot(), before);

    // The sliders show the values as they were, the two levels inside the
    // snap window included.
    EXPECT_DOUBLE_EQ (knob ("INPUT_LEVEL").slider.getValue(), (double) before.at ("INPUT_LEVEL"));
    EXPECT_DOUBLE_EQ (knob ("DRY_LEVEL").slider.getValue(), (double) before.at ("DRY_LEVEL"));
    // Guards the comparisons above, which would also hold if the parameter itself had ended up at
    // 0.
    EXPECT_NE (knob ("INPUT_LEVEL").slider.getValue(), 0.0);

    for (const auto& record : editor->knobs)
        EXPECT_NEAR (record->slider.getValue(), (double) before.at (record->paramID), 1.0e-4) << record->paramID;

    // OVERSAMPLE is 2 here, which is item id 3.
    EXPECT_EQ (editor->oversampleBox.getSelectedId(), 3);
    EXPECT_TRUE (editor->boostButton.getToggleState());
    EXPECT_TRUE (editor->passthroughButton.getToggleState());
}

// A switch that is on when the editor opens is turned on by its attachment,
// which runs its click handler once: one more report of the value the
// parameter already has. A switch that is off reports nothing.
TEST_F (EditorTest, SwitchesOnAtOpeningReportTheirValueOnce)
{
    for (auto* id : { "BOOST_ACTIVATED", "PASSTHROUGH" })
    {
        for (bool on : { false, true })
        {
            // The previous editor is closed before the parameter changes, and the listener is
            // added after the change, so the reports hold nothing but what opening causes.
            editor.reset();
            setValue (id, on ? 1.0f : 0.0f);

            ParameterReports reports (parameter (id));
            open();

            auto& button = juce::String (id) == "PASSTHROUGH" ? editor->passthroughButton : editor->boostButton;
            EXPECT_EQ (button.getToggleState(), on) << id;
            EXPECT_EQ (value (id), on ? 1.0f : 0.0f) << id;
            EXPECT_EQ (reports.values, on ? std::vector<float> { 1.0f } : std::vector<float>()) << id;
            // No gesture: the extra report must not look to the host like a user's move.
            EXPECT_EQ (reports.gestureStarts, 0) << id;
        }
    }
}

TEST_F (EditorTest, DoubleClickReturnsEveryKnobToItsDefault)
{
    open();

    // Real units, keyed by parameter. A knob without an entry makes at() throw and so fails the
    // test.
    const std::map<juce::String, double> defaults { { "INPUT_LEVEL", 0.0 }, { "DRY_LEVEL", 0.0 }, { "WET_LEVEL", 0.0 },
                                                    { "RPIN6", 10.0 }, { "FEEDBACK_HPF", 10.0 }, { "FEEDBACK", 0.0 },
                                                    { "C3", 100.0 }, { "C6", 100.0 }, { "BRIGHTNESS", 0.0 } };

    for (const auto& record : editor->knobs)
    {
        EXPECT_TRUE (record->slider.isDoubleClickReturnEnabled()) << record->paramID;
        EXPECT_NEAR (record->slider.getDoubleClickReturnValue(), defaults.at (record->paramID), 1.0e-5) << record->paramID;
    }
}

//==============================================================================
TEST_F (EditorTest, ControlsAndParametersFollowEachOther)
{
    open();

    // Values on each parameter's grid and outside the levels' snap window.
    const std::map<juce::String, std::pair<double, double>> moves {
        { "INPUT_LEVEL", { -6.0, 6.0 } }, { "DRY_LEVEL", { -9.0, -3.0 } }, { "WET_LEVEL", { 6.0, -96.0 } },
        { "RPIN6", { 50.0, 2.5 } }, { "FEEDBACK_HPF", { 200.0, 33.0 } }, { "FEEDBACK", { 1.5, 0.25 } },
        { "C3", { 150.0, 47.0 } }, { "C6", { 47.0, 180.0 } }, { "BRIGHTNESS", { 75.0, 20.0 } } };

    for (const auto& record : editor->knobs)
    {
        // Points into the record's own string, so it is valid for as long as the editor lives.
        const auto id = record->paramID.toRawUTF8();
        const auto [fromControl, fromHost] = moves.at (record->paramID);

        // The synchronous notification runs the listeners before setValue returns, so the
        // parameter can be read on the next line.
        record->slider.setValue (fromControl, juce::sendNotificationSync);
        EXPECT_NEAR (value (id), fromControl, 1.0e-4) << id;

        setValue (id, (float) fromHost);
        EXPECT_NEAR (record->slider.getValue(), fromHost, 1.0e-4) << id;
    }

    // Id 2 is the second item, so the parameter becomes 1; in the other direction, 5 selects id 6.
    editor->oversampleBox.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (value ("OVERSAMPLE"), 1.0f);
    setValue ("OVERSAMPLE", 5.0f);
    EXPECT_EQ (editor->oversampleBox.getSelectedId(), 6);
    EXPECT_EQ (editor->oversampleBox.getText(), "32x");

    editor->passthroughButton.setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (value ("PASSTHROUGH"), 1.0f);
    setValue ("PASSTHROUGH", 0.0f);
    EXPECT_FALSE (editor->passthroughButton.getToggleState());
}

// A change made on another thread reaches the control later, through the
// message loop.
TEST_F (EditorTest, ChangesFromAnotherThreadArriveOnTheMessageThread)
{
    open();
    auto& slider = knob ("RPIN6").slider;

    std::thread host ([this] { setValue ("RPIN6", 75.0f); setValue ("BOOST_ACTIVATED", 1.0f); });
    // Once joined, both parameters have their final values; what may still be waiting is the
    // update of the controls.
    host.join();

    // Runs the message loop by hand until both controls have followed, for at most 1000 rounds
    // with a 1 ms sleep in each. Running out of rounds is not reported here but by the checks
    // below.
    for (int i = 0; i < 1000 && ! (slider.getValue() == 75.0 && editor->boostButton.getToggleState()); ++i)
    {
        dispatchPendingMessages();
        juce::Thread::sleep (1);
    }

    EXPECT_DOUBLE_EQ (slider.getValue(), 75.0);
    EXPECT_TRUE (editor->boostButton.getToggleState());
    EXPECT_EQ (value ("BOOST_ACTIVATED"), 1.0f);
}

// A click on the boost switch reaches the parameter as one complete
// gesture from the attachment, then once more from the click handler.
TEST_F (EditorTest, BoostSwitchClickIsReportedTwice)
{
    open();

    for (bool on : { true, false })
    {
        // A new listener for each direction, so the counts start from zero.
        ParameterReports reports (parameter ("BOOST_ACTIVATED"));
        editor->boostButton.setToggleState (on, juce::sendNotificationSync);

        const auto expected = on ? 1.0f : 0.0f;
        EXPECT_EQ (value ("BOOST_ACTIVATED"), expected);
        // Both reports carry the same value, and the counts below show that only one start and one
        // end of a gesture go with them.
        EXPECT_EQ (reports.values, (std::vector<float> { expected, expected }));
        EXPECT_EQ (reports.gestureStarts, 1);
        EXPECT_EQ (reports.gestureEnds, 1);
    }
}

//==============================================================================
// Restores the editor's resource lookup when a test ends.
struct ScopedResourceLookup
{
    // The lookup is static and shared by all editors, so it has to be replaced before open() and
    // put back even if the test stops early.
    explicit ScopedResourceLookup (Editor::ResourceLookup lookup) { Editor::namedResourceLookup = lookup; }
    ~ScopedResourceLookup() { Editor::namedResourceLookup = previous; }

    // Initialised before the constructor's body runs, and therefore holds the lookup that was in
    // place before the replacement.
    Editor::ResourceLookup previous = Editor::namedResourceLookup;
};

// Kept outside the fixture because recordingLookup is a free function with no access to the test
// object. A test clears it before use.
std::vector<std::string> requestedNames;

// Notes the name and passes the request on, so the editor still gets its real data. A null name is
// written as text because a std::string cannot be built from a null pointer.
const char* recordingLookup (const char* name, int& size)
{
    requestedNames.push_back (name != nullptr ? name : "<null>");
    return BinaryData::getNamedResource (name, size);
}

TEST_F (EditorTest, EmbeddedFontIsFoundByItsFileNameAndUsedEverywhere)
{
    requestedNames.clear();
    ScopedResourceLookup lookup (recordingLookup);
    open();

    // The whole list is compared: one request, under this name, and no second attempt.
    EXPECT_EQ (requestedNames, std::vector<std::string> { "standardbook_otf" });

    const auto typeface = editor->uiFontLookAndFeel.typeface;
    ASSERT_NE (typeface, nullptr);
    EXPECT_EQ (&editor->getLookAndFeel(), &editor->uiFontLookAndFeel);
    EXPECT_EQ (editor->tooltipComponent.typeface, typeface);
    EXPECT_EQ (&editor->titleLabel.getLookAndFeel(), &editor->uiFontLookAndFeel);
    EXPECT_EQ (&editor->oversampleBox.getLookAndFeel(), &editor->uiFontLookAndFeel);

    for (const auto& c : labelsWithTheirHeights())
    {
        EXPECT_EQ (c.label.getFont().getTypefacePtr(), typeface) << c.what;
        EXPECT_FLOAT_EQ (c.label.getFont().getHeight(), c.height) << c.what;

        // Drawn through the look-and-feel: the typeface at height 13.
        const auto drawn = c.label.getLookAndFeel().getLabelFont (c.label);
        EXPECT_EQ (drawn.getTypefacePtr(), typeface) << c.what;
        EXPECT_FLOAT_EQ (drawn.getHeight(), 13.0f) << c.what;
    }
}

// Stands in for a resource that does not exist.
const char* missingFont (const char*, int& size)
{
    size = 0;
    return nullptr;
}

// Returns a real pointer with a size of 0, so an editor that tested only the pointer would go on
// to load an empty font.
const char* emptyFont (const char* name, int& size)
{
    const auto* data = BinaryData::getNamedResource (name, size);
    size = 0;
    return data;
}

TEST_F (EditorTest, WithoutTheFontTheEditorKeepsTheDefaultLookAndFeel)
{
    // Taken from a plain JUCE font as the reference. Only the name is compared, so the height
    // given here does not matter.
    const auto defaultFace = juce::Font (13.0f).getTypefaceName();

    for (auto lookupFunction : { &missingFont, &emptyFont })
    {
        ScopedResourceLookup lookup (lookupFunction);
        open();

        EXPECT_EQ (editor->uiFontLookAndFeel.typeface, nullptr);
        EXPECT_EQ (editor->tooltipComponent.typeface, nullptr);
        // With no look-and-feel set on the editor, the search up the parents ends at JUCE's
        // default.
        EXPECT_EQ (&editor->getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());
        EXPECT_EQ (&editor->titleLabel.getLookAndFeel(), &juce::LookAndFeel::getDefaultLookAndFeel());

        for (const auto& c : labelsWithTheirHeights())
        {
            EXPECT_EQ (c.label.getFont().getTypefaceName(), defaultFace) << c.what;
            EXPECT_FLOAT_EQ (c.label.getFont().getHeight(), c.height) << c.what;
        }

        // Everything else stands as with the font.
        EXPECT_EQ (editor->knobs.size(), 9u);
        EXPECT_EQ (editor->tooltipTexts.size(), 16u);
        EXPECT_EQ (knob ("C3").slider.getBounds(), juce::Rectangle<int> (339, 239, 62, 62));

        // Closed while the replaced lookup is still in place, so the next round starts without an
        // editor.
        editor.reset();
    }
}

//==============================================================================
size_t heapInUse()
{
    // Bytes currently allocated, as glibc counts them. mallinfo2 reports them as size_t, where the
    // int fields of the older mallinfo would wrap on large heaps.
    return mallinfo2().uordblks;
}

// Opening and closing the editor again and again, while audio runs, leaves
// every parameter as it was and the heap where it was.
TEST_F (EditorTest, OpeningAndClosingRepeatedlyLeaksNothingAndChangesNothing)
{
    // The processor must be prepared before the audio thread makes its first call to processBlock.
    processor.prepareToPlay (48000.0, 256);
    setAwayFromDefaults();
    const auto before = snapshot();

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;

        while (running.load())
        {
            // Refilled for each block, because processBlock writes its output into the same
            // buffer.
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (ch, i, 0.1f * std::sin ((float) i * 0.05f));

            processor.processBlock (buffer, midi);
        }
    });

    const auto openAndClose = [this]
    {
        // The editor lives until the end of the lambda, so messages posted while it was being
        // built are handled while it still exists. A failed ASSERT leaves only the lambda, and the
        // test goes on to join its thread.
        std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditorIfNeeded());
        ASSERT_NE (dynamic_cast<Editor*> (created.get()), nullptr);
        dispatchPendingMessages();
    };

    // Caches that fill once (fonts, glyphs, message queues) fill here.
    for (int i = 0; i < 3; ++i)
        openAndClose();

    // Taken after the three warm-up rounds, so that one-time allocations do not count as growth.
    const auto heapBefore = heapInUse();

    for (int i = 0; i < 20; ++i)
        openAndClose();

    const auto heapAfter = heapInUse();

    // The thread has to be stopped and joined before the test ends, since destroying a joinable
    // std::thread terminates the program.
    running = false;
    audio.join();

    EXPECT_EQ (processor.getActiveEditor(), nullptr);
    EXPECT_EQ (snapshot(), before);

    // One editor holds tens of megabytes of decoded strips and hundreds of
    // kilobytes of components; a leak of either per opening stands out.
    const auto growth = heapAfter > heapBefore ? heapAfter - heapBefore : 0;
    // A heap that shrank counts as no growth, since the unsigned difference would wrap to a huge
    // number. The limit of 65536 bytes over 20 openings leaves about 3.2 KB for each.
    EXPECT_LT (growth, (size_t) 64 * 1024) << "heap grew by " << growth << " bytes over 20 openings";
}
}
