// The built-in presets, the preset buttons and title, and what the switches
// and presets report to the host.

#include "EditorWorkFixture.h"

#include <cmath>
#include <map>
#include <vector>

namespace
{
// Checks what a preset load, a preset step or a switch change leaves in the parameters and
// controls, and which notifications the host receives for it. A listener on the processor stores
// those notifications in arrival order, and the helpers build expected sequences in the same form,
// so whole lists can be compared, repeats included. Loads are checked from scrambled settings, so
// a parameter that a preset fails to write shows up. The names below must stand in the processor's
// own parameter order, since an event's index is looked up by position.
const char* const parameterOrder[] { "INPUT_LEVEL", "DRY_LEVEL", "WET_LEVEL", "RPIN6", "FEEDBACK_HPF", "FEEDBACK",
                                     "OVERSAMPLE", "C3", "C6", "BRIGHTNESS", "BOOST_ACTIVATED", "PASSTHROUGH" };

// What the host hears, in order: 'c' a value, 'b' and 'e' a gesture's ends.
struct HostEvent
{
    char kind;
    int index;
    // Normalised 0 to 1 for a 'c' event; gesture events carry 0, so they compare by kind and index
    // alone.
    float value;

    // The tolerance absorbs float rounding in the conversion to 0 to 1; kind and index must match
    // exactly.
    bool operator== (const HostEvent& other) const
    {
        return kind == other.kind && index == other.index && std::abs (value - other.value) < 1.0e-6f;
    }
};

// GoogleTest prints events through this when two lists differ. The index must be 0 to 11, as it
// goes straight into the name table.
std::ostream& operator<< (std::ostream& os, const HostEvent& e)
{
    return os << e.kind << ' ' << parameterOrder[e.index] << ' ' << e.value;
}

struct HostLog : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { events.push_back ({ 'c', index, value }); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { events.push_back ({ 'b', index, 0.0f }); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { events.push_back ({ 'e', index, 0.0f }); }

    std::vector<HostEvent> events;
};

struct PresetFixture : public EditorWorkFixture
{
    // The base has already opened the editor, so nothing sent while it was being built reaches the
    // log.
    PresetFixture()  { processor.addListener (&log); }
    // The log is destroyed before the base's processor, so it has to be detached here or the
    // processor would keep a dangling listener.
    ~PresetFixture() override { processor.removeListener (&log); }

    int indexOf (const char* paramID) const
    {
        for (int i = 0; i < 12; ++i)
            if (juce::String (parameterOrder[i]) == paramID)
                return i;

        return -1;
    }

    // Takes the value in the parameter's own units and normalises it, because that is the form the
    // host hears.
    HostEvent change (const char* paramID, float realValue)
    {
        return { 'c', indexOf (paramID), parameter (paramID).convertTo0to1 (realValue) };
    }

    // Only builds the expected events and resets nothing. getDefaultValue is already normalised,
    // so it needs no conversion.
    std::vector<HostEvent> resetToDefaults()
    {
        std::vector<HostEvent> events;

        for (int i = 0; i < 12; ++i)
            events.push_back ({ 'c', i, parameter (parameterOrder[i]).getDefaultValue() });

        return events;
    }

    // Far from every default and every preset; boost as given.
    void scramble (float boost)
    {
        // All twelve parameters are listed, so one that loadPreset leaves alone keeps its value
        // from here and fails the check.
        const std::pair<const char*, float> values[] {
            { "INPUT_LEVEL", 6.0f }, { "DRY_LEVEL", -6.0f }, { "WET_LEVEL", 3.0f }, { "RPIN6", 70.0f },
            { "FEEDBACK_HPF", 200.0f }, { "FEEDBACK", 1.5f }, { "OVERSAMPLE", 1.0f }, { "C3", 50.0f },
            { "C6", 150.0f }, { "BRIGHTNESS", 60.0f }, { "BOOST_ACTIVATED", boost }, { "PASSTHROUGH", 1.0f },
        };

        for (const auto& [id, v] : values)
            setFromHost (id, v);
    }

    HostLog log;
};

// In the parameters' own units, except that OVERSAMPLE is a choice index: 4 is the entry shown as
// 16x.
const std::map<std::string, float> defaults {
    { "INPUT_LEVEL", 0.0f }, { "DRY_LEVEL", 0.0f }, { "WET_LEVEL", 0.0f }, { "RPIN6", 10.0f },
    { "FEEDBACK_HPF", 10.0f }, { "FEEDBACK", 0.0f }, { "OVERSAMPLE", 4.0f }, { "C3", 100.0f },
    { "C6", 100.0f }, { "BRIGHTNESS", 0.0f }, { "BOOST_ACTIVATED", 0.0f }, { "PASSTHROUGH", 0.0f },
};

// Works on a copy, so a case names only what differs from the defaults; preset 0 changes boost and
// keeps the other eleven.
std::map<std::string, float> defaultsWith (std::initializer_list<std::pair<const std::string, float>> changes)
{
    auto values = defaults;

    for (const auto& [id, v] : changes)
        values[id] = v;

    return values;
}
}

TEST_F (PresetFixture, EachPresetSetsEveryParameter)
{
    struct Case
    {
        int index;
        const char* title;
        std::map<std::string, float> values;
        std::map<std::string, const char*> labels;   // name label, or a level's value label
    };

    // The delay texts follow 29.7 + 11.46 × RPIN6, rounded: 10 gives 144.3, shown as 144; 50 gives
    // 602.7, shown as 603; 11.89 gives 165.96, shown as 166.
    const Case cases[] {
        { 0, "MARROWLIGHT", defaultsWith ({ { "BOOST_ACTIVATED", 1.0f } }),
          { { "RPIN6", "Delay (144 ms)" }, { "FEEDBACK", "Feedback (0%)" }, { "INPUT_LEVEL", "0 dB" } } },
        { 1, "NO-INPUT MIXER",
          defaultsWith ({ { "BOOST_ACTIVATED", 1.0f }, { "FEEDBACK", 1.0f }, { "RPIN6", 50.0f },
                          { "INPUT_LEVEL", -96.0f }, { "DRY_LEVEL", -96.0f } }),
          { { "RPIN6", "Delay (603 ms)" }, { "FEEDBACK", "Feedback (100%)" }, { "INPUT_LEVEL", "-inf dB" },
            { "DRY_LEVEL", "-inf dB" }, { "WET_LEVEL", "0 dB" }, { "FEEDBACK_HPF", "HPF (10 Hz)" },
            { "C3", "DSM (100 nF)" }, { "C6", "Demod (100 nF)" }, { "BRIGHTNESS", "Bright (0%)" } } },
        // RPIN6 lands on the parameter's 0.01 steps.
        { 2, "PT2399", defaultsWith ({ { "RPIN6", 11.89f }, { "FEEDBACK", 0.5f } }),
          { { "RPIN6", "Delay (166 ms)" }, { "FEEDBACK", "Feedback (50%)" }, { "INPUT_LEVEL", "0 dB" },
            { "DRY_LEVEL", "0 dB" }, { "WET_LEVEL", "0 dB" }, { "FEEDBACK_HPF", "HPF (10 Hz)" },
            { "C3", "DSM (100 nF)" }, { "C6", "Demod (100 nF)" }, { "BRIGHTNESS", "Bright (0%)" } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        // Boost has only two states, so it starts opposite to what the preset should leave;
        // otherwise a missing write would go unnoticed.
        scramble (c.values.at ("BOOST_ACTIVATED") > 0.5f ? 0.0f : 1.0f);
        editor->loadPreset (c.index);

        EXPECT_EQ (editor->currentPreset, c.index);
        EXPECT_EQ (editor->titleLabel.getText(), juce::String (c.title));

        for (const auto& [id, expected] : c.values)
            EXPECT_NEAR (value (id.c_str()), expected, 1.0e-4f) << id;

        for (const auto& [id, text] : c.labels)
        {
            auto& k = knob (id.c_str());
            // Levels show their number in the value label and keep a fixed name; the other knobs
            // carry it inside the name label.
            const bool isLevel = id == "INPUT_LEVEL" || id == "DRY_LEVEL" || id == "WET_LEVEL";
            EXPECT_EQ (isLevel ? k.valueLabel.getText() : k.nameLabel.getText(), juce::String (text)) << id;
        }

        EXPECT_EQ (editor->oversampleBox.getText(), "16x");
        EXPECT_EQ (editor->boostButton.getToggleState(), c.values.at ("BOOST_ACTIVATED") > 0.5f);
        EXPECT_FALSE (editor->passthroughButton.getToggleState());
    }
}

TEST_F (PresetFixture, ButtonsStepFromThePresetLoadedLast)
{
    EXPECT_EQ (editor->titleLabel.getText(), "MARROWLIGHT");

    // Starting from preset 0, the third step wraps from 2 to 0.
    const int forwards[] { 1, 2, 0, 1 };

    for (int expected : forwards)
    {
        editor->nextPresetButton.onClick();
        EXPECT_EQ (editor->currentPreset, expected);
    }

    EXPECT_EQ (editor->titleLabel.getText(), "NO-INPUT MIXER");

    // Starting from preset 1, the second step wraps from 0 to 2.
    const int backwards[] { 0, 2, 1, 0 };

    for (int expected : backwards)
    {
        editor->prevPresetButton.onClick();
        EXPECT_EQ (editor->currentPreset, expected);
    }

    // What the controls show afterwards does not matter to the step.
    editor->loadPreset (2);
    // These are preset 1's delay and feedback. A step that matched the controls to a preset would
    // go on to 2; counting from the loaded preset 2 wraps to 0.
    setFromHost ("RPIN6", 50.0f);
    setFromHost ("FEEDBACK", 1.0f);
    editor->nextPresetButton.onClick();
    EXPECT_EQ (editor->currentPreset, 0);
    EXPECT_EQ (editor->titleLabel.getText(), "MARROWLIGHT");
}

TEST_F (PresetFixture, IndexIsClampedToTheThreePresets)
{
    struct Case { int index; int loaded; const char* title; };
    const Case cases[] { { -1, 0, "MARROWLIGHT" }, { 5, 2, "PT2399" }, { -100, 0, "MARROWLIGHT" }, { 3, 2, "PT2399" } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        // Preset 1 is never an expected result here, so a call that ignored an out-of-range index
        // would be caught.
        editor->loadPreset (1);
        editor->loadPreset (c.index);
        EXPECT_EQ (editor->currentPreset, c.loaded);
        EXPECT_EQ (editor->titleLabel.getText(), juce::String (c.title));
        // Boost is on in preset 0 and off in preset 2, which shows that the values were loaded and
        // not just the title.
        EXPECT_EQ (value ("BOOST_ACTIVATED"), c.loaded == 0 ? 1.0f : 0.0f);
    }

    // Preset 2 was loaded last, so the new title can only come from currentPreset, with no load
    // involved.
    editor->currentPreset = 1;
    editor->updatePresetTitle();
    EXPECT_EQ (editor->titleLabel.getText(), "NO-INPUT MIXER");
}

TEST_F (PresetFixture, PresetLoadReportsResetThenRowWithoutGestures)
{
    // From the defaults: the reset flips nothing; the row's boost write
    // flips the switch, whose handler repeats it within the same call.
    editor->loadPreset (1);

    // Twelve reset events, then five from the row: boost twice, then feedback, delay, input and
    // dry. Settings that preset 1 shares with the defaults are not written again.
    auto expected = resetToDefaults();
    expected.push_back (change ("BOOST_ACTIVATED", 1.0f));
    expected.push_back (change ("BOOST_ACTIVATED", 1.0f));
    expected.push_back (change ("FEEDBACK", 1.0f));
    expected.push_back (change ("RPIN6", 50.0f));
    expected.push_back (change ("INPUT_LEVEL", -96.0f));
    expected.push_back (change ("DRY_LEVEL", -96.0f));
    EXPECT_EQ (log.events, expected);

    // With boost and passthrough on, the reset flips both switches, and
    // preset 2 writes boost off three times.
    setFromHost ("PASSTHROUGH", 1.0f);
    // Drops the first load's events and those of the passthrough change just above, leaving only
    // what the next load sends.
    log.events.clear();
    editor->loadPreset (2);

    expected.clear();

    for (const auto& e : resetToDefaults())
    {
        expected.push_back (e);

        // Both switches go from on to off during the reset, so each handler repeats the write
        // right after it, making 14 events instead of 12.
        if (e.index == indexOf ("BOOST_ACTIVATED") || e.index == indexOf ("PASSTHROUGH"))
            expected.push_back (e);
    }

    // Order matters here, as the lists are compared in sequence. Boost is already off after the
    // reset, so its write flips nothing and appears once. PASSTHROUGH is absent because the reset
    // alone turns it off. 11.893543 gives 29.7 + 136.3 = 166 ms; on the parameter's 0.01 steps it
    // reads back as 11.89.
    const std::pair<const char*, float> row[] {
        { "BOOST_ACTIVATED", 0.0f }, { "C3", 100.0f }, { "C6", 100.0f }, { "BRIGHTNESS", 0.0f },
        { "FEEDBACK_HPF", 10.0f }, { "RPIN6", 11.893543f }, { "FEEDBACK", 0.5f },
        { "INPUT_LEVEL", 0.0f }, { "DRY_LEVEL", 0.0f }, { "WET_LEVEL", 0.0f }, { "OVERSAMPLE", 4.0f },
    };

    for (const auto& [id, v] : row)
        expected.push_back (change (id, v));

    EXPECT_EQ (log.events, expected);
}

TEST_F (PresetFixture, SwitchClickIsReportedAsAGestureAndOnceMore)
{
    // What a click on a toggling button does: flip the state with a click
    // notification, which the attachment hears before onClick.
    editor->boostButton.setToggleState (true, juce::sendNotification);

    const int boost = indexOf ("BOOST_ACTIVATED");
    // The attachment sends the first three as one complete gesture; the last is the switch's own
    // handler writing the value again, outside any gesture.
    std::vector<HostEvent> expected { { 'b', boost, 0.0f }, { 'c', boost, 1.0f }, { 'e', boost, 0.0f }, { 'c', boost, 1.0f } };
    EXPECT_EQ (log.events, expected);
    EXPECT_EQ (value ("BOOST_ACTIVATED"), 1.0f);

    log.events.clear();
    editor->boostButton.setToggleState (false, juce::sendNotification);
    expected = { { 'b', boost, 0.0f }, { 'c', boost, 0.0f }, { 'e', boost, 0.0f }, { 'c', boost, 0.0f } };
    EXPECT_EQ (log.events, expected);
    EXPECT_EQ (value ("BOOST_ACTIVATED"), 0.0f);

    // A change from the host that flips the hidden passthrough switch is
    // written back once more; one that flips nothing is not.
    log.events.clear();
    setFromHost ("PASSTHROUGH", 1.0f);
    setFromHost ("PASSTHROUGH", 1.0f);
    const int passthrough = indexOf ("PASSTHROUGH");
    // The first call gives two events, the change and the handler's repeat. The second leaves the
    // switch as it is and gives one, since the host is notified even when the value stays the
    // same.
    expected = { { 'c', passthrough, 1.0f }, { 'c', passthrough, 1.0f }, { 'c', passthrough, 1.0f } };
    EXPECT_EQ (log.events, expected);
}
