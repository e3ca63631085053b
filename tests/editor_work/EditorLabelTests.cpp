// Value labels, typed entry and the level sliders' snap to 0 dB.

#include "EditorWorkFixture.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float noStart = std::numeric_limits<float>::quiet_NaN();

// Return (or a click elsewhere) closes the label's editor with the typed
// text already in the label; the editor then calls onEditorHide.
void typeInto (PT2399EffectEditor::KnobControl& knob, const juce::String& text)
{
    knob.nameLabel.setText (text, juce::dontSendNotification);
    knob.nameLabel.onEditorHide();
}

struct TypedCase
{
    const char* paramID;
    float start;              // set from the host before typing, unless NaN
    const char* typed;
    float expectedValue;      // the parameter afterwards
    const char* nameLabel;
    const char* valueLabel;
};

const TypedCase typedCases[] {
    // Units and the caption around the number are ignored; the last
    // parentheses count when they close after they open.
    { "RPIN6",        noStart, "Delay (200 ms)",  14.86f,  "Delay (200 ms)",  "" },
    { "RPIN6",        noStart, "200",             14.86f,  "Delay (200 ms)",  "" },
    { "FEEDBACK_HPF", noStart, "x (1) (250)",     250.0f,  "HPF (250 Hz)",    "" },
    { "FEEDBACK_HPF", noStart, "(250",            250.0f,  "HPF (250 Hz)",    "" },
    { "FEEDBACK_HPF", noStart, ") 250 (",         250.0f,  "HPF (250 Hz)",    "" },
    { "FEEDBACK_HPF", noStart, "  HPF ( 99 Hz ) ", 99.0f,  "HPF (99 Hz)",     "" },
    // Only digits, signs and the point are kept: no grouping, no exponents.
    { "FEEDBACK_HPF", noStart, "1,5",             15.0f,   "HPF (15 Hz)",     "" },
    { "FEEDBACK_HPF", noStart, "1e3",             13.0f,   "HPF (13 Hz)",     "" },
    { "BRIGHTNESS",   noStart, "42%",             42.0f,   "Bright (42%)",    "" },
    { "FEEDBACK",     noStart, "Feedback (50%)",  0.5f,    "Feedback (50%)",  "" },
    // Text without a number reads as 0, then clamps.
    { "INPUT_LEVEL",  -6.0f,   "abc",             0.0f,    "IN",              "0 dB" },
    { "RPIN6",        noStart, "abc",             0.5f,    "Delay (35 ms)",   "" },
    // "inf" in any letter case is silence on a level, and nothing special elsewhere.
    { "INPUT_LEVEL",  noStart, "-INF",            -96.0f,  "IN",              "-inf dB" },
    { "DRY_LEVEL",    noStart, "inf",             -96.0f,  "DRY",             "-inf dB" },
    { "WET_LEVEL",    noStart, "Infinity",        -96.0f,  "WET",             "-inf dB" },
    { "FEEDBACK",     1.0f,    "inf",             0.0f,    "Feedback (0%)",   "" },
    { "FEEDBACK",     1.0f,    "-INF",            0.0f,    "Feedback (0%)",   "" },
    // Clamping to the range.
    { "FEEDBACK",     noStart, "300",             2.0f,    "Feedback (200%)", "" },
    { "C3",           noStart, "10",              22.0f,   "DSM (22 nF)",     "" },
    { "INPUT_LEVEL",  noStart, "+20",             12.0f,   "IN",              "12 dB" },
    { "INPUT_LEVEL",  noStart, "-6 dB",           -6.0f,   "IN",              "-6 dB" },
    // A typed level inside the snap window ends at 0 dB, parameter included.
    { "INPUT_LEVEL",  -6.0f,   "0.5",             0.0f,    "IN",              "0 dB" },
    { "DRY_LEVEL",    -6.0f,   "-0.7",            0.0f,    "DRY",             "0 dB" },
    { "INPUT_LEVEL",  noStart, "0.9",             0.9f,    "IN",              "1 dB" },
};

// A slider moved by the user, and where it should end.
struct SliderMove
{
    const char* paramID;
    double moveTo;
    double expected;
};

// A number too long for a double reads as infinity and is dropped.
const juce::String tooLong = "1" + juce::String::repeatedString ("0", 400);
}

TEST (EditorTypedEntry, ReadsLenientlyClampsAndRewritesTheLabel)
{
    OpenEditor e;

    for (const auto& c : typedCases)
    {
        SCOPED_TRACE (juce::String (c.paramID) + " typed \"" + c.typed + "\"");
        e.resetFromHost();

        if (! std::isnan (c.start))
            e.setFromHost (c.paramID, c.start);

        auto& knob = e.knob (c.paramID);
        typeInto (knob, c.typed);

        EXPECT_NEAR (e.value (c.paramID), c.expectedValue, 1.0e-4f);
        EXPECT_EQ (knob.nameLabel.getText(), juce::String (c.nameLabel));
        EXPECT_EQ (knob.valueLabel.getText(), juce::String (c.valueLabel));
    }
}

TEST (EditorTypedEntry, DropsANonFiniteReading)
{
    for (const char* id : { "FEEDBACK_HPF", "FEEDBACK", "RPIN6", "INPUT_LEVEL" })
    {
        SCOPED_TRACE (id);
        OpenEditor e;
        const float before = e.value (id);
        auto& knob = e.knob (id);
        const auto labelBefore = knob.nameLabel.getText();

        typeInto (knob, tooLong);

        EXPECT_EQ (e.value (id), before);
        EXPECT_EQ (knob.nameLabel.getText(), labelBefore);
    }
}

TEST_F (EditorWorkFixture, EscapeReappliesTheValueTheLabelShows)
{
    auto& delay = knob ("RPIN6");
    ASSERT_EQ (delay.nameLabel.getText(), "Delay (144 ms)");

    // Escape restores the shown text and closes the editor; what was typed is gone.
    delay.nameLabel.showEditor();
    ASSERT_TRUE (delay.nameLabel.isBeingEdited());
    delay.nameLabel.getCurrentTextEditor()->setText ("500", false);
    delay.nameLabel.hideEditor (true);

    // (144 - 29.7) / 11.46 held on the knob's 0.01 steps.
    EXPECT_NEAR (value ("RPIN6"), 9.97f, 1.0e-5f);
    EXPECT_EQ (delay.nameLabel.getText(), "Delay (144 ms)");
}

namespace
{
// WCAG 2 relative luminance of an opaque sRGB colour, and the contrast
// ratio of two such colours (1 to 21).
double relativeLuminance (juce::Colour c)
{
    const auto linear = [] (juce::uint8 component)
    {
        const auto v = component / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
    };

    return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
}

double contrast (juce::Colour a, juce::Colour b)
{
    const auto la = relativeLuminance (a), lb = relativeLuminance (b);
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

const char* noResource (const char*, int& size)
{
    size = 0;
    return nullptr;
}
}

TEST (EditorTypedEntry, EditedCaptionsAreLegibleInTheirOwnFontAndJustification)
{
    const auto savedLookup = PT2399EffectEditor::namedResourceLookup;

    // With the embedded typeface and with the framework's default one.
    for (const bool withTypeface : { true, false })
    {
        SCOPED_TRACE (withTypeface ? "embedded typeface" : "default typeface");
        PT2399EffectEditor::namedResourceLookup = withTypeface ? savedLookup : &noResource;
        OpenEditor e;
        PT2399EffectEditor::namedResourceLookup = savedLookup;
        ASSERT_EQ (e.editor->uiFontLookAndFeel.typeface != nullptr, withTypeface);

        for (auto& knob : e.editor->knobs)
        {
            SCOPED_TRACE (knob->paramID);
            auto& label = knob->nameLabel;
            label.showEditor();
            auto* textEditor = label.getCurrentTextEditor();
            ASSERT_NE (textEditor, nullptr);

            const auto colour = [&] (int id) { return textEditor->findColour (id); };
            const auto field = colour (juce::TextEditor::backgroundColourId);
            const auto text = colour (juce::TextEditor::textColourId);
            const auto selection = colour (juce::TextEditor::highlightColourId);
            const auto selectedText = colour (juce::TextEditor::highlightedTextColourId);

            // Dark text on a light field, and legible where selected. The
            // outline, caret and selection stand out from the field too.
            EXPECT_LT (relativeLuminance (text), relativeLuminance (field));
            EXPECT_GE (contrast (text, field), 4.5);
            EXPECT_GE (contrast (selectedText, selection), 4.5);

            for (const auto id : { (int) juce::TextEditor::outlineColourId, (int) juce::TextEditor::focusedOutlineColourId,
                                   (int) juce::CaretComponent::caretColourId, (int) juce::TextEditor::highlightColourId })
                EXPECT_GE (contrast (colour (id), field), 4.5) << std::hex << id;

            for (const auto c : { field, text, selection, selectedText })
                EXPECT_TRUE (c.isOpaque()) << c.toDisplayString (true);

            // The caption's look while it is being typed into.
            EXPECT_EQ (textEditor->getFont(), label.getLookAndFeel().getLabelFont (label));
            EXPECT_EQ (textEditor->getFont().getHeight(), 13.0f);
            EXPECT_EQ (textEditor->getJustificationType(), label.getJustificationType());

            // The text as drawn: right of the centred text the field shows,
            // and the glyphs are dark on it.
            textEditor->setHighlightedRegion ({});
            const auto image = textEditor->createComponentSnapshot (textEditor->getLocalBounds());
            const auto middle = image.getHeight() / 2;
            EXPECT_EQ (image.getPixelAt (image.getWidth() - 3, middle).getARGB(), field.getARGB());

            auto darkest = field;

            for (int y = 2; y < image.getHeight() - 2; ++y)
                for (int x = 2; x < image.getWidth() - 2; ++x)
                    if (relativeLuminance (image.getPixelAt (x, y)) < relativeLuminance (darkest))
                        darkest = image.getPixelAt (x, y);

            EXPECT_GE (contrast (darkest, field), 4.5) << darkest.toDisplayString (true);

            label.hideEditor (true);
        }
    }
}

TEST_F (EditorWorkFixture, TypedEntryDoesNothingWhileLabelsAreBeingWritten)
{
    auto& hpf = knob ("FEEDBACK_HPF");
    hpf.nameLabel.setText ("HPF (200)", juce::dontSendNotification);

    editor->updatingLabels = true;
    editor->applyTypedValue (hpf);
    editor->updatingLabels = false;

    EXPECT_EQ (value ("FEEDBACK_HPF"), 10.0f);
    EXPECT_EQ (hpf.nameLabel.getText(), "HPF (200)");
}

TEST (EditorLabels, TextsInTheEditorsOwnUnits)
{
    struct Case { const char* paramID; double sliderValue; const char* nameLabel; const char* valueLabel; };

    const Case cases[] {
        // Halves go away from zero.
        { "C3",           22.5,     "DSM (23 nF)",     "" },
        { "C6",           22.49,    "Demod (22 nF)",   "" },
        { "INPUT_LEVEL",  1.5,      "IN",              "2 dB" },
        { "DRY_LEVEL",    -1.5,     "DRY",             "-2 dB" },
        { "WET_LEVEL",    -2.5,     "WET",             "-3 dB" },
        // Silence from -95.95 dB down, that value included.
        { "INPUT_LEVEL",  -95.95,   "IN",              "-inf dB" },
        { "INPUT_LEVEL",  -96.0,    "IN",              "-inf dB" },
        { "INPUT_LEVEL",  -95.9,    "IN",              "-96 dB" },
        // Delay in milliseconds, feedback in percent.
        { "RPIN6",        0.5,      "Delay (35 ms)",   "" },
        { "RPIN6",        10.0,     "Delay (144 ms)",  "" },
        { "RPIN6",        100.0,    "Delay (1176 ms)", "" },
        { "FEEDBACK",     2.0,      "Feedback (200%)", "" },
        { "FEEDBACK",     0.125,    "Feedback (13%)",  "" },
        { "FEEDBACK_HPF", 439.5,    "HPF (440 Hz)",    "" },
        { "BRIGHTNESS",   0.0,      "Bright (0%)",     "" },
    };

    // Unbound and on a plain range, each slider holds exactly the value
    // under test rather than the nearest one its parameter can hold.
    OpenEditor e;

    for (auto& knob : e.editor->knobs)
    {
        knob->attachment.reset();
        knob->slider.setNormalisableRange ({ -200.0, 1000.0 });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramID) + " at " + juce::String (c.sliderValue));
        auto& knob = e.knob (c.paramID);
        knob.slider.setValue (c.sliderValue, juce::dontSendNotification);
        e.editor->updateKnobLabels (knob);

        EXPECT_EQ (knob.nameLabel.getText(), juce::String (c.nameLabel));
        EXPECT_EQ (knob.valueLabel.getText(), juce::String (c.valueLabel));
    }
}

TEST (EditorLabels, SnapWindowIncludesItsEnds)
{
    const SliderMove cases[] {
        { "INPUT_LEVEL", 0.8,   0.0 },
        { "DRY_LEVEL",   -0.8,  0.0 },
        { "INPUT_LEVEL", 0.81,  0.81 },
        { "WET_LEVEL",   -0.81, -0.81 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramID) + " moved to " + juce::String (c.moveTo));
        OpenEditor e;
        auto& knob = e.knob (c.paramID);

        // Unbound, so that the slider holds exactly the value under test.
        knob.attachment.reset();
        knob.slider.setNormalisableRange ({ -96.0, 12.0 });
        knob.slider.setValue (-6.0, juce::dontSendNotification);
        knob.slider.setValue (c.moveTo, juce::sendNotificationSync);

        EXPECT_EQ (knob.slider.getValue(), c.expected);
        EXPECT_EQ (knob.valueLabel.getText(), c.expected == 0.0 ? "0 dB" : (c.expected > 0 ? "1 dB" : "-1 dB"));
    }
}

TEST (EditorLabels, MoveIntoTheSnapWindowReachesTheParameterAsZero)
{
    const SliderMove cases[] {
        { "INPUT_LEVEL", 0.3,  0.0 },
        { "DRY_LEVEL",   -0.5, 0.0 },
        { "WET_LEVEL",   0.79, 0.0 },
        { "INPUT_LEVEL", 0.9,  0.9 },
        { "WET_LEVEL",   -2.0, -2.0 },
        // The window belongs to the levels only.
        { "FEEDBACK",    0.5,  0.5 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.paramID) + " moved to " + juce::String (c.moveTo));
        OpenEditor e;
        auto& knob = e.knob (c.paramID);
        e.setFromHost (c.paramID, -6.0f);

        // As a drag would move it: through the attachment and back.
        knob.slider.setValue (c.moveTo, juce::sendNotificationSync);

        EXPECT_NEAR (knob.slider.getValue(), c.expected, 1.0e-5);
        EXPECT_NEAR (e.value (c.paramID), c.expected, 1.0e-5);
    }
}

TEST_F (EditorWorkFixture, HostLevelInsideTheWindowShowsZeroButIsKept)
{
    setFromHost ("WET_LEVEL", -6.0f);
    auto& wet = knob ("WET_LEVEL");
    ASSERT_EQ (wet.valueLabel.getText(), "-6 dB");

    setFromHost ("WET_LEVEL", 0.5f);

    EXPECT_EQ (wet.slider.getValue(), 0.0);
    EXPECT_EQ (wet.valueLabel.getText(), "0 dB");
    EXPECT_EQ (wet.nameLabel.getText(), "WET");
    EXPECT_NEAR (value ("WET_LEVEL"), 0.5f, 1.0e-5f);

    tick();
    EXPECT_EQ (wet.valueLabel.getText(), "0 dB");
    EXPECT_NEAR (value ("WET_LEVEL"), 0.5f, 1.0e-5f);
}
