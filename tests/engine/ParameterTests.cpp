/*
 * Checks the processor's parameters: the level and feedback maps between normalised and real
 * values, the texts shown for values, the readers for typed text, and the layout with its ids,
 * ranges and defaults. Maps and readers are first called as plain functions; then values go
 * through a live processor, where the range snaps and clamps them. The fixture writes with
 * setValueNotifyingHost and reads the raw value back, so each write crosses the 0 to 1 form. The
 * level map has flat stretches and jumps that do not survive that crossing, and many expected
 * values follow from this.
 */
#include "engine/PT2399EffectDSMProcessor.h"
#include "engine/PT2399Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    // NaN compares unequal to everything, itself included, so it serves here as an input and never
    // as an expected value.
    constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();

    // GoogleTest builds a new fixture object for each TEST_F, so values set in one test do not
    // reach the next. Within a test the processor is shared, and a value stays until the next set.
    struct ProcessorFixture : public ::testing::Test
    {
        PT2399EffectDSMProcessor processor;

        // id must name a parameter of the layout. The reference points into the processor and
        // lives as long as the fixture.
        juce::RangedAudioParameter& parameter (const char* id)
        {
            auto* p = processor.apvts.getParameter (id);
            EXPECT_NE (p, nullptr) << id;
            return *p;
        }

        // Reads the atomic float that apvts keeps for the parameter, in real units such as dB or
        // Hz, not the 0 to 1 form that getValue() returns.
        float rawValue (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }

        // What the host sees after it converts typed text into the parameter.
        float valueAfterTyping (const char* id, const juce::String& text)
        {
            auto& p = parameter (id);
            // getValueForText runs the text reader and normalises its result, and the parameter
            // then turns that back into a real value. For a level, "-12" reads as -12, becomes
            // 0.05 and is held as -96.
            p.setValueNotifyingHost (p.getValueForText (text));
            return rawValue (id);
        }

        // Sets a real value the way presets and attachments do.
        float valueAfterSetting (const char* id, float realValue)
        {
            auto& p = parameter (id);
            // The value crosses the normalised form, so it can come back different: a level of 30
            // becomes 1.0 and is held as 12.
            p.setValueNotifyingHost (p.convertTo0to1 (realValue));
            return rawValue (id);
        }
    };
}

//==============================================================================
// Level map

struct MapCase
{
    float in;
    float expected;
    float tolerance; // 0 means bit-exact
};

// Runs one map over a table with a fixed range. Both directions of both maps share the signature
// (start, end, value), so one helper serves all four.
static void expectMap (float (*map) (float, float, float), float rangeStart, float rangeEnd, const std::vector<MapCase>& cases)
{
    for (const auto& c : cases)
    {
        const float out = map (rangeStart, rangeEnd, c.in);
        // Exact comparison suits results that are constants, such as range ends and flat
        // stretches; results on a ramp carry rounding and need the tolerance.
        if (c.tolerance == 0.0f)
            EXPECT_EQ (out, c.expected) << "input " << c.in;
        else
            EXPECT_NEAR (out, c.expected, c.tolerance) << "input " << c.in;
    }
}

TEST (LevelMap, NormalisedToDecibels)
{
    // Up to and including 0.05 the map gives the range start, from there to 0.45 it rises from -12
    // to 0 dB, up to 0.55 it stays at 0, and then it rises to the range end. For 0.25 that is
    // (0.25 - 0.05) / 0.4 = 0.5 of the way up from -12, so -6; for 0.775 it is 0.225 / 0.45 = 0.5
    // of 12, so 6. Inputs outside 0 to 1 clamp, and NaN falls to the range start.
    expectMap (levelFrom0To1, -96.0f, 12.0f, {
        { -0.5f,      -96.0f, 0.0f },
        { 0.0f,       -96.0f, 0.0f },
        { 0.03f,      -96.0f, 0.0f },
        { 0.05f,      -96.0f, 0.0f },
        { 0.050001f,  -12.0f, 1.0e-3f },
        { 0.25f,      -6.0f,  1.0e-5f },
        { 0.45f,       0.0f,  1.0e-5f },
        { 0.46f,       0.0f,  0.0f },
        { 0.5f,        0.0f,  0.0f },
        { 0.55f,       0.0f,  0.0f },
        { 0.775f,      6.0f,  1.0e-5f },
        { 1.0f,       12.0f,  0.0f },
        { 1.5f,       12.0f,  0.0f },
        { infinity,        12.0f,  0.0f },
        { -infinity,      -96.0f,  0.0f },
        { notANumber,       -96.0f,  0.0f },
    });
}

TEST (LevelMap, DecibelsToNormalised)
{
    // The reverse map picks one point for each flat stretch: 0 dB gives the middle, 0.5, though
    // -1.0e-6 gives 0.45. From -95.9 up to -12 the result is 0.05, and the switch to plain 0 lies
    // between -95.9 and -95.95. On the ramp, -11.9 gives 0.05 + 0.1 / 12 * 0.4 = 0.05333.
    expectMap (levelTo0To1, -96.0f, 12.0f, {
        { -200.0f, 0.0f,     0.0f },
        { -96.0f,  0.0f,     0.0f },
        { -95.97f, 0.0f,     0.0f },
        { -95.95f, 0.0f,     0.0f },
        { -95.9f,  0.05f,    0.0f },
        { -50.0f,  0.05f,    0.0f },
        { -12.0f,  0.05f,    0.0f },
        { -11.9f,  0.053333f, 1.0e-5f },
        { -6.0f,   0.25f,    1.0e-6f },
        { -1.0e-6f, 0.45f,   1.0e-6f },
        { 0.0f,    0.5f,     0.0f },
        { 6.0f,    0.775f,   1.0e-6f },
        { 12.0f,   1.0f,     0.0f },
        { 40.0f,   1.0f,     0.0f },
        { infinity,     1.0f,     0.0f },
        { notANumber,     0.0f,     0.0f },
    });
}

TEST (LevelMap, InvertsOnTheTwoRampStretches)
{
    // Starting at 1 keeps the samples off the lower edge of each ramp, where a flat stretch or a
    // jump begins.
    for (int i = 1; i <= 400; ++i)
    {
        // Dividing by 401 stops short of 0.45: the last sample is 0.05 + 0.4 * 400 / 401 = 0.449.
        // At 0.45 the map reaches 0 dB, and exactly 0 comes back as 0.5.
        const float lower = 0.05f + 0.4f * (float) i / 401.0f;  // (0.05, 0.45)
        // Dividing by 400 lets the last sample reach 1.0, which does invert.
        const float upper = 0.55f + 0.45f * (float) i / 400.0f; // (0.55, 1]

        for (const float n : { lower, upper })
            EXPECT_NEAR (levelTo0To1 (-96.0f, 12.0f, levelFrom0To1 (-96.0f, 12.0f, n)), n, 2.0e-6f) << n;

        // -12 must stay out of the samples, since it maps to 0.05 and that comes back as -96.
        const float dBBelow = -12.0f + 12.0f * (float) i / 401.0f; // (-12, 0)
        const float dBAbove = 12.0f * (float) i / 400.0f;          // (0, 12]

        // The tolerance is wider than in the other direction because an error in the normalised
        // value grows with the slope, 12 / 0.4 = 30 dB per unit on the lower ramp.
        for (const float v : { dBBelow, dBAbove })
            EXPECT_NEAR (levelFrom0To1 (-96.0f, 12.0f, levelTo0To1 (-96.0f, 12.0f, v)), v, 5.0e-5f) << v;
    }
}

// What the parameter holds after a real value has gone through the
// normalised form: only the two ramp stretches survive.
TEST_F (ProcessorFixture, LevelValuesThatDoNotSurviveTheRoundTrip)
{
    // set is the real value sent, held the raw value afterwards, and normalised what getValue()
    // then reports. That last one belongs to the held value, not to the 0 to 1 value that was
    // sent.
    struct Case { float set; float held; float normalised; };
    // -50 shows the loss: it maps to 0.05, 0.05 maps to -96, and -96 reports as 0. Values are kept
    // again just above -12, as -11.9 has a place on the ramp.
    const Case cases[] = {
        { -12.0f,  -96.0f, 0.0f },
        { -50.0f,  -96.0f, 0.0f },
        { -95.9f,  -96.0f, 0.0f },
        { -95.97f, -96.0f, 0.0f },
        { -96.0f,  -96.0f, 0.0f },
        { -11.9f,  -11.9f, 0.053333f },
        { -6.0f,   -6.0f,  0.25f },
        { 0.0f,     0.0f,  0.5f },
        { 12.0f,   12.0f,  1.0f },
        { 30.0f,   12.0f,  1.0f },
    };

    for (const auto* id : { ParameterIDs::inputLevel, ParameterIDs::dryLevel, ParameterIDs::wetLevel })
    {
        for (const auto& c : cases)
        {
            // This call sets the parameter that the next check reads, so the two must stay in this
            // order.
            EXPECT_NEAR (valueAfterSetting (id, c.set), c.held, 1.0e-4f) << id << " set " << c.set;
            EXPECT_NEAR (parameter (id).getValue(), c.normalised, 1.0e-5f) << id << " set " << c.set;
        }

        // Normalised values in the flat stretches come back as their ends.
        for (const float n : { 0.0f, 0.03f, 0.05f })
        {
            parameter (id).setValueNotifyingHost (n);
            EXPECT_EQ (rawValue (id), -96.0f) << n;
            // 0.03 and 0.05 do not stick: both are held as -96, and -96 normalises to 0.
            EXPECT_EQ (parameter (id).getValue(), 0.0f) << n;
            EXPECT_EQ (parameter (id).getCurrentValueAsText(), "-inf dB");
        }

        for (const float n : { 0.46f, 0.5f, 0.55f })
        {
            parameter (id).setValueNotifyingHost (n);
            EXPECT_EQ (rawValue (id), 0.0f) << n;
            // 0.46 and 0.55 are both held as 0 dB, so the reported position moves to the middle of
            // the flat stretch.
            EXPECT_EQ (parameter (id).getValue(), 0.5f) << n;
        }
    }
}

//==============================================================================
// Feedback map

TEST (FeedbackMap, NormalisedToAmount)
{
    // Two pieces meet at 0.66, where the amount is exactly 1. Above it the points lie on a
    // straight line to the range end: 0.83 is (0.83 - 0.66) / 0.34 = 0.5 of the way, so 1.5. Below
    // it the map bends, since a line from 0 would give 0.5 / 0.66 = 0.76 at 0.5, not 0.5557.
    expectMap (feedbackFrom0To1, 0.0f, 2.0f, {
        { -1.0f,  0.0f,    0.0f },
        { 0.0f,   0.0f,    0.0f },
        { 0.5f,   0.5557f, 1.0e-4f },
        { 0.66f,  1.0f,    0.0f },
        { 0.83f,  1.5f,    1.0e-5f },
        { 1.0f,   2.0f,    0.0f },
        { 3.0f,   2.0f,    0.0f },
        { infinity,    2.0f,    0.0f },
        { notANumber,    0.0f,    0.0f },
    });
}

TEST (FeedbackMap, AmountToNormalised)
{
    // The same points the other way round. Amounts outside 0 to 2 clamp and NaN gives 0, so the
    // result stays within 0 to 1 for these inputs.
    expectMap (feedbackTo0To1, 0.0f, 2.0f, {
        { -1.0f,  0.0f,    0.0f },
        { 0.0f,   0.0f,    0.0f },
        { 0.5557f, 0.5f,   1.0e-4f },
        { 1.0f,   0.66f,   1.0e-6f },
        { 1.5f,   0.83f,   1.0e-6f },
        { 2.0f,   1.0f,    0.0f },
        { 5.0f,   1.0f,    0.0f },
        { infinity,    1.0f,    0.0f },
        { notANumber,    0.0f,    0.0f },
    });
}

TEST (FeedbackMap, MapsInvertEachOtherOverTheWholeRange)
{
    // Unlike the level map, this one has no flat stretch or jump inside its range, so the samples
    // include both ends and pass across the join at 0.66.
    for (int i = 0; i <= 1000; ++i)
    {
        const float n = (float) i / 1000.0f;
        EXPECT_NEAR (feedbackTo0To1 (0.0f, 2.0f, feedbackFrom0To1 (0.0f, 2.0f, n)), n, 2.0e-6f) << n;

        const float v = 2.0f * (float) i / 1000.0f;
        EXPECT_NEAR (feedbackFrom0To1 (0.0f, 2.0f, feedbackTo0To1 (0.0f, 2.0f, v)), v, 1.0e-5f) << v;
    }
}

//==============================================================================
// Value texts

TEST_F (ProcessorFixture, ValueTextsOfEveryParameter)
{
    struct Case { const char* id; float value; const char* text; };
    // The delay texts fit 11.46 * value + 29.7 ms: 10 gives 114.6 + 29.7 = 144.3, and 0.5 gives
    // 35.43, shown as 35.4. A choice is given by its index, so 5 is the sixth entry, 32x. A level
    // row must not use a value above -96 and up to -12, because the conversion below would turn it
    // into -inf dB.
    const Case cases[] = {
        { ParameterIDs::inputLevel,     -96.0f,  "-inf dB" },
        { ParameterIDs::inputLevel,      -6.0f,  "-6.0 dB" },
        { ParameterIDs::inputLevel,       0.0f,  "0.0 dB" },
        { ParameterIDs::inputLevel,      12.0f,  "12.0 dB" },
        { ParameterIDs::dryLevel,         6.5f,  "6.5 dB" },
        { ParameterIDs::dryLevel,       -96.0f,  "-inf dB" },
        { ParameterIDs::wetLevel,       -11.5f,  "-11.5 dB" },
        { ParameterIDs::rpin6,            0.5f,  "35.4 ms" },
        { ParameterIDs::rpin6,           10.0f,  "144.3 ms" },
        { ParameterIDs::rpin6,          100.0f,  "1175.7 ms" },
        { ParameterIDs::feedbackHpf,     10.0f,  "10 Hz" },
        { ParameterIDs::feedbackHpf,    440.0f,  "440 Hz" },
        { ParameterIDs::feedback,         0.0f,  "0.0000000" },
        { ParameterIDs::feedback,         2.0f,  "2.0000000" },
        { ParameterIDs::oversample,       0.0f,  "1x" },
        { ParameterIDs::oversample,       5.0f,  "32x" },
        { ParameterIDs::c3,              47.0f,  "47.0 nF" },
        { ParameterIDs::c3,             200.0f,  "200.0 nF" },
        { ParameterIDs::c6,              22.0f,  "22.0 nF" },
        { ParameterIDs::brightness,      55.0f,  "55%" },
        { ParameterIDs::brightness,       0.0f,  "0%" },
        { ParameterIDs::boostActivated,   1.0f,  "On" },
        { ParameterIDs::passthrough,      0.0f,  "Off" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        // getText takes a normalised value, hence the conversion. A length of 0 sets no limit.
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 0), juce::String (c.text)) << c.id << " " << c.value;
    }
}

TEST_F (ProcessorFixture, ShortTextRequestsShortenOnlyTheFeedbackText)
{
    struct Case { const char* id; float value; const char* text; };
    // With a limit of 4, feedback shows the first four characters of its full text, so 2.0000000
    // becomes 2.00. The texts with a unit ignore the limit: 144.3 ms keeps all eight characters
    // and with them its unit.
    const Case cases[] = {
        { ParameterIDs::rpin6,        10.0f, "144.3 ms" },
        { ParameterIDs::inputLevel,   -6.0f, "-6.0 dB" },
        { ParameterIDs::dryLevel,    -96.0f, "-inf dB" },
        { ParameterIDs::feedbackHpf, 440.0f, "440 Hz" },
        { ParameterIDs::c6,          100.0f, "100.0 nF" },
        { ParameterIDs::brightness,  100.0f, "100%" },
        { ParameterIDs::feedback,      0.0f, "0.00" },
        { ParameterIDs::feedback,      2.0f, "2.00" },
    };

    for (const auto& c : cases)
    {
        auto& p = parameter (c.id);
        EXPECT_EQ (p.getText (p.convertTo0to1 (c.value), 4), juce::String (c.text)) << c.id;
    }
}

//==============================================================================
// Text readers, first as functions (before the framework clamps)...

TEST (ValueReaders, ReadTheLeadingNumberAfterStrippingUnits)
{
    // reader is a plain function pointer, so the readers for different units share one table. The
    // expected values apply before any range limit and may lie outside the parameter's range.
    struct Case { float (*reader) (const juce::String&); const char* text; float expected; float tolerance; };
    // For levels, inf anywhere in the text, in any letter case and with either sign, wins over a
    // number and gives -96, as in "3 inF dB". Text without a number reads as 0, and so does nan.
    // The delay reader undoes the text formula: (144.3 - 29.7) / 11.46 = 10, while 0 gives -29.7 /
    // 11.46 = -2.5916. It passes infinities on with their sign and leaves the clamping to the
    // parameter.
    const Case cases[] = {
        { levelValueFromString, "-inf dB",   -96.0f, 0.0f },
        { levelValueFromString, "inf",       -96.0f, 0.0f },
        { levelValueFromString, "INF",       -96.0f, 0.0f },
        { levelValueFromString, "+inf",      -96.0f, 0.0f },
        { levelValueFromString, "Infinity",  -96.0f, 0.0f },
        { levelValueFromString, "3 inF dB",  -96.0f, 0.0f },
        { levelValueFromString, "-6 dB",      -6.0f, 0.0f },
        { levelValueFromString, "-6dB",       -6.0f, 0.0f },
        { levelValueFromString, "-6 Bd d ",   -6.0f, 0.0f },
        { levelValueFromString, "  3",         3.0f, 0.0f },
        { levelValueFromString, "1e1 dB",     10.0f, 0.0f },
        { levelValueFromString, "abc",         0.0f, 0.0f },
        { levelValueFromString, "dB",          0.0f, 0.0f },
        { levelValueFromString, "nan",         0.0f, 0.0f },
        { levelValueFromString, "-NaN dB",     0.0f, 0.0f },
        { delayTimeValueFromString, "144.3 ms", 10.0f,      1.0e-5f },
        { delayTimeValueFromString, "144.3",    10.0f,      1.0e-5f },
        { delayTimeValueFromString, "35.4 ms",  0.497382f,  1.0e-5f },
        { delayTimeValueFromString, "0",       -2.591623f,  1.0e-5f },
        { delayTimeValueFromString, "abc",     -2.591623f,  1.0e-5f },
        { delayTimeValueFromString, "nan ms",  -2.591623f,  1.0e-5f },
        { delayTimeValueFromString, "inf ms",   infinity,         0.0f },
        { delayTimeValueFromString, "-INF",    -infinity,         0.0f },
        { hpfValueFromString, "100Hz",         100.0f, 0.0f },
        { hpfValueFromString, "440 Hz",        440.0f, 0.0f },
        { hpfValueFromString, "nan Hz",          0.0f, 0.0f },
        { capacitanceValueFromString, "47 nF",  47.0f, 0.0f },
        { capacitanceValueFromString, "47nF",   47.0f, 0.0f },
        { capacitanceValueFromString, "1e2",   100.0f, 0.0f },
        { capacitanceValueFromString, "NAN",     0.0f, 0.0f },
        { brightnessValueFromString, "55 %",    55.0f, 0.0f },
        { brightnessValueFromString, "55%",     55.0f, 0.0f },
        { brightnessValueFromString, "nan%",     0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        const float v = c.reader (c.text);
        // An infinite result needs ==, since infinity minus infinity is NaN, which no tolerance
        // accepts.
        if (std::isinf (c.expected) || c.tolerance == 0.0f)
            EXPECT_EQ (v, c.expected) << c.text;
        else
            EXPECT_NEAR (v, c.expected, c.tolerance) << c.text;
    }
}

// ...then through the parameters, where the framework snaps and clamps.
TEST_F (ProcessorFixture, TypedTextEndsSnappedAndClampedInTheRange)
{
    struct Case { const char* id; const char* text; float expected; };
    // 35.4 ms reads as 0.497382 and is lifted to the range start, 0.5; 99.6 Hz snaps to the 1 Hz
    // step; an infinite delay ends at 100, or at 0.5 if negative. Unreadable text becomes 0 before
    // the clamp, so it ends at 0 dB for a level but at 10 for feedbackHpf, whose range begins
    // there.
    const Case cases[] = {
        { ParameterIDs::inputLevel,  "-inf dB",  -96.0f },
        { ParameterIDs::inputLevel,  "+INF",     -96.0f },
        { ParameterIDs::dryLevel,    "-6 dB",     -6.0f },
        { ParameterIDs::dryLevel,    "-12",      -96.0f },
        { ParameterIDs::wetLevel,    "abc",        0.0f },
        { ParameterIDs::wetLevel,    "100 dB",    12.0f },
        { ParameterIDs::wetLevel,    "nan",        0.0f },
        { ParameterIDs::rpin6,       "144.3 ms",  10.0f },
        { ParameterIDs::rpin6,       "144.3",     10.0f },
        { ParameterIDs::rpin6,       "35.4 ms",    0.5f },
        { ParameterIDs::rpin6,       "0",          0.5f },
        { ParameterIDs::rpin6,       "inf ms",   100.0f },
        { ParameterIDs::rpin6,       "-inf",       0.5f },
        { ParameterIDs::rpin6,       "1e9",      100.0f },
        { ParameterIDs::rpin6,       "nan ms",     0.5f },
        { ParameterIDs::feedbackHpf, "100Hz",    100.0f },
        { ParameterIDs::feedbackHpf, "abc",       10.0f },
        { ParameterIDs::feedbackHpf, "99.6 Hz",  100.0f },
        { ParameterIDs::feedbackHpf, "inf",      440.0f },
        { ParameterIDs::feedback,    "1.5",        1.5f },
        { ParameterIDs::feedback,    "-1",         0.0f },
        { ParameterIDs::feedback,    "inf",        2.0f },
        { ParameterIDs::feedback,    "nan",        0.0f },
        { ParameterIDs::c3,          "47 nF",     47.0f },
        { ParameterIDs::c3,          "0",         22.0f },
        { ParameterIDs::c6,          "250 nF",   200.0f },
        { ParameterIDs::c6,          "nan nF",    22.0f },
        { ParameterIDs::brightness,  "55 %",      55.0f },
        { ParameterIDs::brightness,  "150%",     100.0f },
        { ParameterIDs::brightness,  "abc",        0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (valueAfterTyping (c.id, c.text), c.expected, 1.0e-4f) << c.id << " '" << c.text << "'";
}

// No text a host can type leaves a parameter that is not a finite number.
TEST_F (ProcessorFixture, NoTypedTextGivesANonFiniteParameter)
{
    // 1e999 is too large for a double, so it tests overflow while reading as well as the
    // spelled-out forms.
    const char* texts[] = { "nan", "NaN", "-nan", "+NAN dB", "nan ms", "nan%", "inf", "-inf", "INF ms", "Infinity", "1e999", "-1e999" };

    // Walks the processor's own list, so a parameter added to the layout is covered without a
    // change here, and the choice and bool parameters are covered too.
    for (auto* p : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
        // ranged is dereferenced below, so a failed cast has to end the test here.
        ASSERT_NE (ranged, nullptr);
        const auto& range = ranged->getNormalisableRange();

        for (auto* text : texts)
        {
            // The pointer from toRawUTF8 is used within this one expression, so the String it
            // points into outlives the call.
            const float v = valueAfterTyping (ranged->getParameterID().toRawUTF8(), text);
            EXPECT_TRUE (std::isfinite (v)) << ranged->getParameterID() << " '" << text << "'";
            EXPECT_GE (v, range.start) << ranged->getParameterID() << " '" << text << "'";
            EXPECT_LE (v, range.end) << ranged->getParameterID() << " '" << text << "'";
            // The normalised value is what a host reads back, so it has to be finite as well as
            // the real one.
            EXPECT_TRUE (std::isfinite (ranged->getValue())) << ranged->getParameterID() << " '" << text << "'";
        }
    }
}

//==============================================================================
// Layout

TEST_F (ProcessorFixture, LayoutOrderIdsNamesDefaultsAndDefaultTexts)
{
    enum Kind { floatParam, choiceParam, boolParam };
    struct Expected { const char* id; const char* name; Kind kind; float defaultValue; const char* defaultText; };
    // Rows stand in the order in which the processor lists its parameters. The ids are written out
    // instead of taken from ParameterIDs, so a changed constant fails here; saved states find
    // their values by these strings. The default of the choice is its index, 4 for 16x, and a bool
    // counts as 0 or 1.
    const Expected expected[] = {
        { "INPUT_LEVEL",     "Input Level",     floatParam,  0.0f,   "0.0 dB" },
        { "DRY_LEVEL",       "Dry Level",       floatParam,  0.0f,   "0.0 dB" },
        { "WET_LEVEL",       "Wet Level",       floatParam,  0.0f,   "0.0 dB" },
        { "RPIN6",           "Delay Time",      floatParam, 10.0f,   "144.3 ms" },
        { "FEEDBACK_HPF",    "HPF",             floatParam, 10.0f,   "10 Hz" },
        { "FEEDBACK",        "Feedback",        floatParam,  0.0f,   "0.0000000" },
        { "OVERSAMPLE",      "Oversample",      choiceParam, 4.0f,   "16x" },
        { "C3",              "DSM",             floatParam, 100.0f,  "100.0 nF" },
        { "C6",              "Demod",           floatParam, 100.0f,  "100.0 nF" },
        { "BRIGHTNESS",      "Brightness",      floatParam,  0.0f,   "0%" },
        { "BOOST_ACTIVATED", "Boost Activated", boolParam,   0.0f,   "Off" },
        { "PASSTHROUGH",     "Passthrough",     boolParam,   0.0f,   "Off" },
    };

    const auto& params = processor.getParameters();
    // The loop indexes expected by i, so the sizes have to match first; with an extra parameter it
    // would read past the array.
    ASSERT_EQ (params.size(), (int) std::size (expected));

    for (int i = 0; i < params.size(); ++i)
    {
        const auto& e = expected[i];
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (params[i]);
        ASSERT_NE (p, nullptr) << i;

        EXPECT_EQ (p->getParameterID(), juce::String (e.id)) << i;
        EXPECT_EQ (p->getName (100), juce::String (e.name)) << e.id;
        EXPECT_EQ (p->getVersionHint(), 1) << e.id;
        // Units are part of the value text, as in 0.0 dB, so the label stays empty; a host that
        // prints both would otherwise show the unit twice.
        EXPECT_EQ (p->getLabel(), juce::String()) << e.id;
        EXPECT_TRUE (p->isAutomatable()) << e.id;
        EXPECT_FALSE (p->isMetaParameter()) << e.id;
        EXPECT_FALSE (p->isOrientationInverted()) << e.id;
        EXPECT_EQ (p->getCategory(), juce::AudioProcessorParameter::genericParameter) << e.id;

        // Comparing the bool with the result of the cast checks both ways: the expected class must
        // match and the other two must not.
        EXPECT_EQ (e.kind == floatParam,  dynamic_cast<juce::AudioParameterFloat*> (p) != nullptr) << e.id;
        EXPECT_EQ (e.kind == choiceParam, dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr) << e.id;
        EXPECT_EQ (e.kind == boolParam,   dynamic_cast<juce::AudioParameterBool*> (p) != nullptr) << e.id;

        EXPECT_FLOAT_EQ (rawValue (e.id), e.defaultValue) << e.id;
        // getDefaultValue() is normalised, so it is converted back first; for a level, 0.5 becomes
        // 0 dB.
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (p->getDefaultValue()), e.defaultValue) << e.id;
        EXPECT_EQ (p->getText (p->getDefaultValue(), 0), juce::String (e.defaultText)) << e.id;
        EXPECT_EQ (p->getCurrentValueAsText(), juce::String (e.defaultText)) << e.id;
    }

    // The default of 0 dB must report as the middle of the flat stretch, not as one of its edges,
    // 0.45 or 0.55.
    for (const auto* id : { ParameterIDs::inputLevel, ParameterIDs::dryLevel, ParameterIDs::wetLevel })
        EXPECT_EQ (parameter (id).getValue(), 0.5f) << id;

    auto* oversample = dynamic_cast<juce::AudioParameterChoice*> (&parameter (ParameterIDs::oversample));
    ASSERT_NE (oversample, nullptr);
    // Order matters as much as content: the value is an index, so an entry inserted in the middle
    // would change what a stored index means.
    EXPECT_EQ (oversample->choices, juce::StringArray ({ "1x", "2x", "4x", "8x", "16x", "32x" }));
    EXPECT_EQ (oversample->getIndex(), 4);
}

TEST_F (ProcessorFixture, PlainRangesHaveTheirEndsStepsAndSkews)
{
    struct Expected { const char* id; float start, end, interval, skew; };
    // Levels and feedback are absent because they go through their own maps. A skew below 1 gives
    // the low end more travel: for c3 at 0.5, 0.5 to the power 1 / 0.5 is 0.25, so the value is 22
    // + 178 * 0.25 = 66.5 and not the midpoint, 111.
    const Expected expected[] = {
        { ParameterIDs::rpin6,       0.5f, 100.0f, 0.01f, 0.4f },
        { ParameterIDs::feedbackHpf, 10.0f, 440.0f, 1.0f, 1.0f },
        { ParameterIDs::c3,          22.0f, 200.0f, 0.1f, 0.5f },
        { ParameterIDs::c6,          22.0f, 200.0f, 0.1f, 0.5f },
        { ParameterIDs::brightness,  0.0f, 100.0f, 1.0f, 1.0f },
    };

    for (const auto& e : expected)
    {
        const auto& range = parameter (e.id).getNormalisableRange();
        EXPECT_EQ (range.start, e.start) << e.id;
        EXPECT_EQ (range.end, e.end) << e.id;
        EXPECT_EQ (range.interval, e.interval) << e.id;
        EXPECT_EQ (range.skew, e.skew) << e.id;
        EXPECT_FALSE (range.symmetricSkew) << e.id;
    }

    // The three levels share one range and one pair of texts.
    for (const auto* id : { ParameterIDs::dryLevel, ParameterIDs::wetLevel })
        for (const float n : { 0.0f, 0.2f, 0.5f, 0.7f, 1.0f })
        {
            // The points touch each stretch of the map: 0 the flat bottom, 0.2 the lower ramp
            // (-7.5 dB), 0.5 the flat middle, 0.7 the upper ramp (4 dB) and 1 the range end.
            EXPECT_EQ (parameter (id).convertFrom0to1 (n), parameter (ParameterIDs::inputLevel).convertFrom0to1 (n)) << id;
            EXPECT_EQ (parameter (id).getText (n, 0), parameter (ParameterIDs::inputLevel).getText (n, 0)) << id;
        }
}
