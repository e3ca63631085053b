/*
 * Converts parameters between the 0 to 1 position a host works with, their real values and the
 * texts shown or typed for them. The level and feedback curves are built from segments and come in
 * pairs, one function for each direction, so a breakpoint moved in one must move in its partner.
 * createParameterLayout ties the functions to ranges and text attributes, and the framework calls
 * them from there. The functions keep no state between calls.
 */
#include "engine/PT2399Parameters.h"
#include "engine/PT2399EffectDSMProcessor.h"

#include <cmath>

float levelFrom0To1 (float, float, float n)
{
    // !(n >= 0) also sends NaN to silence, so no host value can make a level non-finite.
    if (! (n >= 0.0f))
        return minusInfinityDb;

    const float m = n > 1.0f ? 1.0f : n;

    // The lowest 5% of the travel is silence; just above it the level starts near -12 dB.
    if (m <= 0.05f)
        return minusInfinityDb;
    // 0.25 gives 0.2 / 0.4 * 12 - 12 = -6 dB.
    if (m <= 0.45f)
        return (m - 0.05f) / 0.4f * 12.0f - 12.0f;
    // A flat stretch around the centre: positions above 0.45 and up to 0.55 give exactly 0 dB.
    if (m <= 0.55f)
        return 0.0f;
    return (m - 0.55f) / 0.45f * 12.0f;
}

float levelTo0To1 (float, float, float v)
{
    // The negated test catches NaN as well as values below the floor.
    if (! (v >= -96.0f))
        return 0.0f;

    const float w = v > 12.0f ? 12.0f : v;

    if (w <= -95.95f)
        return 0.0f;
    if (w <= -12.0f)
        return 0.05f;
    if (w < 0.0f)
        return (w + 12.0f) / 12.0f * 0.4f + 0.05f;
    // The whole flat stretch means 0 dB, so its middle stands for it; the last line would give its
    // upper edge, 0.55.
    if (w == 0.0f)
        return 0.5f;
    return w / 12.0f * 0.45f + 0.55f;
}

float feedbackFrom0To1 (float, float, float n)
{
    const float b = ! (n >= 0.0f) ? 0.0f : (n > 1.0f ? 1.0f : n);

    // Straight line from 1 at 0.66 to 2 at the top; it meets the exponential below, which also
    // reaches 1 at 0.66.
    if (b > 0.66f)
        return (b - 0.66f) * 2.9411767f + 1.0f;

    // Subtracting 1 and dividing by e^2 - 1 pins the curve to 0 and 1 at its ends. Halfway, 0.33
    // gives (e - 1) / (e^2 - 1), about 0.27.
    return (std::exp (b / 0.66f * 2.0f) - 1.0f) / (std::exp (2.0f) - 1.0f);
}

float feedbackTo0To1 (float, float, float v)
{
    const float b = ! (v >= 0.0f) ? 0.0f : (v > 2.0f ? 2.0f : v);

    if (b > 1.0f)
        return (b - 1.0f) * 0.33999997f + 0.66f;

    // Undoes the exponential: 0.269 gives log (6.389 * 0.269 + 1), about 1, and then 1 * 0.5 *
    // 0.66 = 0.33.
    return std::log ((std::exp (2.0f) - 1.0f) * b + 1.0f) * 0.5f * 0.66f;
}

juce::String levelStringFromValue (float value, int)
{
    if (value <= minusInfinityDb)
        return "-inf dB";
    return juce::String (value, 1) + " dB";
}

juce::String delayTimeStringFromValue (float value, int)
{
    // The parameter holds a resistance but shows a delay: 10 kOhm reads as 10 * 11.46 + 29.7 =
    // 144.3 ms.
    return juce::String (delayMsFromRpin6 (value), 1) + " ms";
}

juce::String hpfStringFromValue (float value, int)
{
    // The range steps in whole hertz, so its values need no decimals.
    return juce::String (value, 0) + " Hz";
}

juce::String capacitanceStringFromValue (float value, int)
{
    return juce::String (value, 1) + " nF";
}

juce::String brightnessStringFromValue (float value, int)
{
    return juce::String (value, 0) + "%";
}

namespace
{
    // Strips the unit characters from the end and reads the leading number.
    // The framework's reader turns "nan" into NaN, which no range clamps;
    // such text reads as 0, like any other text without a number.
    float readNumber (const juce::String& text, const char* unitCharacters)
    {
        // The unit is a set of characters, not a suffix: " dB" strips trailing spaces, d and B in
        // whatever order they come.
        const auto number = text.trimCharactersAtEnd (unitCharacters).getFloatValue();
        return std::isnan (number) ? 0.0f : number;
    }
}

float levelValueFromString (const juce::String& text)
{
    // Must come before the number reader, which would not turn "-inf dB" into the floor value.
    if (text.containsIgnoreCase ("inf"))
        return minusInfinityDb;
    return readNumber (text, " dB");
}

float delayTimeValueFromString (const juce::String& text)
{
    return rpin6FromDelayMs (readNumber (text, " ms"));
}

float hpfValueFromString (const juce::String& text)         { return readNumber (text, " Hz"); }
float capacitanceValueFromString (const juce::String& text) { return readNumber (text, " nF"); }
float brightnessValueFromString (const juce::String& text)  { return readNumber (text, "%"); }

juce::AudioProcessorValueTreeState::ParameterLayout PT2399EffectDSMProcessor::createParameterLayout()
{
    using Range = juce::NormalisableRange<float>;
    using FloatAttributes = juce::AudioParameterFloatAttributes;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    const auto withTexts = [] (juce::String (*toText) (float, int), float (*fromText) (const juce::String&))
    {
        // The label stays empty because the texts already end in their unit.
        return FloatAttributes().withLabel ({})
                                .withCategory (juce::AudioProcessorParameter::genericParameter)
                                .withStringFromValueFunction (toText)
                                .withValueFromStringFunction (fromText);
    };

    const Range levelRange (-96.0f, 12.0f, levelFrom0To1, levelTo0To1);
    const Range feedbackRange (0.0f, 2.0f, feedbackFrom0To1, feedbackTo0To1);

    const auto addFloat = [&layout] (const char* id, const char* name, Range range, float defaultValue, FloatAttributes attributes)
    {
        // The 1 is the framework's version hint for the parameter, not part of its ID.
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id, 1 }, name, range, defaultValue, attributes));
    };

    addFloat (ParameterIDs::inputLevel, "Input Level", levelRange, 0.0f, withTexts (levelStringFromValue, levelValueFromString));
    addFloat (ParameterIDs::dryLevel,   "Dry Level",   levelRange, 0.0f, withTexts (levelStringFromValue, levelValueFromString));
    addFloat (ParameterIDs::wetLevel,   "Wet Level",   levelRange, 0.0f, withTexts (levelStringFromValue, levelValueFromString));
    // The skew of 0.4 gives short delays more of the travel: the midpoint is 0.5 + 99.5 * 0.5^2.5,
    // about 18.1 kOhm or 237 ms.
    addFloat (ParameterIDs::rpin6, "Delay Time", Range (0.5f, 100.0f, 0.01f, 0.4f), 10.0f,
              withTexts (delayTimeStringFromValue, delayTimeValueFromString));
    addFloat (ParameterIDs::feedbackHpf, "HPF", Range (10.0f, 440.0f, 1.0f, 1.0f), 10.0f,
              withTexts (hpfStringFromValue, hpfValueFromString));
    addFloat (ParameterIDs::feedback, "Feedback", feedbackRange, 0.0f, FloatAttributes());

    // The parameter's value is the index into this list, so order and length must match
    // oversampleFactors. The default index 4 is "16x".
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ParameterIDs::oversample, 1 }, "Oversample",
                                                              juce::StringArray { "1x", "2x", "4x", "8x", "16x", "32x" }, 4,
                                                              juce::AudioParameterChoiceAttributes()));

    // With a skew of 0.5 the midpoint is 22 + 178 * 0.25 = 66.5 nF.
    addFloat (ParameterIDs::c3, "DSM", Range (22.0f, 200.0f, 0.1f, 0.5f), 100.0f,
              withTexts (capacitanceStringFromValue, capacitanceValueFromString));
    addFloat (ParameterIDs::c6, "Demod", Range (22.0f, 200.0f, 0.1f, 0.5f), 100.0f,
              withTexts (capacitanceStringFromValue, capacitanceValueFromString));
    addFloat (ParameterIDs::brightness, "Brightness", Range (0.0f, 100.0f, 1.0f, 1.0f), 0.0f,
              withTexts (brightnessStringFromValue, brightnessValueFromString));

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIDs::boostActivated, 1 }, "Boost Activated",
                                                            false, juce::AudioParameterBoolAttributes()));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ParameterIDs::passthrough, 1 }, "Passthrough",
                                                            false, juce::AudioParameterBoolAttributes()));
    return layout;
}
