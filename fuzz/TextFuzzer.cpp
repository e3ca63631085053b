#include "fuzz/FuzzChecks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Feeds arbitrary text to every parameter's text reader, as a host passes
// on what a user typed, and to the engine's own readers.
//
// Checked for every parameter: the normalised value read is finite and in
// [0, 1]; set on the parameter it leaves a finite value inside the range;
// the parameter's text of that value (full and shortened) reads back to a
// finite normalised value. The engine's readers never return NaN.

namespace
{
    // Valid UTF-8 is taken as such; anything else byte by byte, so that
    // every input becomes some text without leaning on the UTF-8 decoder's
    // handling of broken sequences (hosts hand over UTF-16 text).
    juce::String textFromBytes (const uint8_t* data, size_t size)
    {
        const auto* chars = reinterpret_cast<const char*> (data);

        if (juce::CharPointer_UTF8::isValidString (chars, (int) size))
            return juce::String::fromUTF8 (chars, (int) size);

        juce::String text;
        text.preallocateBytes (size * 2);

        for (size_t i = 0; i < size; ++i)
            if (data[i] != 0)
                text += juce::String::charToString ((juce::juce_wchar) data[i]);

        return text;
    }

    void requireNormalised (float value, const juce::String& id, const char* context)
    {
        if (! std::isfinite (value) || value < 0.0f || value > 1.0f)
            fuzzchecks::fail (context, id + " gives normalised " + juce::String (value, 9));
    }

    void requireNotNaN (float value, const char* reader)
    {
        if (std::isnan (value))
            fuzzchecks::fail (reader, "returned NaN");
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > 4096)
        return -1;

    // The readers are pure; one processor serves every input (kept to the
    // end, like the initialiser).
    static auto& processor = *new PT2399EffectDSMProcessor();

    const auto text = textFromBytes (data, size);

    requireNotNaN (levelValueFromString (text), "levelValueFromString");
    requireNotNaN (delayTimeValueFromString (text), "delayTimeValueFromString");
    requireNotNaN (hpfValueFromString (text), "hpfValueFromString");
    requireNotNaN (capacitanceValueFromString (text), "capacitanceValueFromString");
    requireNotNaN (brightnessValueFromString (text), "brightnessValueFromString");

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        const auto id = ranged->getParameterID();

        const float normalised = ranged->getValueForText (text);
        requireNormalised (normalised, id, "getValueForText");

        ranged->setValueNotifyingHost (normalised);

        for (const int maximumLength : { 0, 4 })
        {
            const auto shown = ranged->getText (ranged->getValue(), maximumLength);
            requireNormalised (ranged->getValueForText (shown), id, "getValueForText of the parameter's own text");
        }
    }

    fuzzchecks::requireFiniteAndInRange (fuzzchecks::snapshot (processor), processor, "after setting the values read");
    return 0;
}
