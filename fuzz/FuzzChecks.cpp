/*
 * Takes snapshots of a processor's parameters, compares them, and aborts the process at the first
 * mismatch. A test moves the parameters off their defaults, takes a snapshot, does its work, takes
 * another and passes both to a check. Snapshots are paired by position, so both must come from
 * processors with the same parameter layout. JUCE has to be initialised before a processor is
 * made.
 */
#include "fuzz/FuzzChecks.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

namespace fuzzchecks
{
    void fail (const char* context, const juce::String& message)
    {
        // Goes to stderr, which is not buffered, so the message is out before abort ends the
        // process without flushing streams.
        std::fprintf (stderr, "\n*** %s: %s\n", context, message.toRawUTF8());
        std::abort();
    }

    void initialiseJuce()
    {
        // The static is built on the first call only, so further calls do nothing; being a plain
        // pointer, it has no destructor to run at exit.
        static auto* juceInitialiser = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (juceInitialiser);
    }

    Snapshot snapshot (PT2399EffectDSMProcessor& processor)
    {
        Snapshot values;

        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);

            if (ranged == nullptr)
                fail ("snapshot", "a parameter that is not a RangedAudioParameter");

            const auto id = ranged->getParameterID();
            // Records both the parameter's own position and the value the tree state publishes, so
            // that a check sees either of them go wrong.
            values.push_back ({ id, ranged->getValue(), processor.apvts.getRawParameterValue (id)->load() });
        }

        return values;
    }

    void requireFiniteAndInRange (const Snapshot& values, PT2399EffectDSMProcessor& processor, const char* context)
    {
        for (const auto& value : values)
        {
            const auto& range = processor.apvts.getParameter (value.id)->getNormalisableRange();

            // NaN passes both comparisons as false, so the finite test is what catches it.
            if (! std::isfinite (value.normalised) || value.normalised < 0.0f || value.normalised > 1.0f)
                fail (context, value.id + " has normalised value " + juce::String (value.normalised, 9));

            if (! std::isfinite (value.raw) || value.raw < range.start || value.raw > range.end)
                fail (context, value.id + " has value " + juce::String (value.raw, 9) + ", range "
                                   + juce::String (range.start) + " to " + juce::String (range.end));
        }
    }

    void requireUnchanged (const Snapshot& before, const Snapshot& after, const char* context)
    {
        if (before.size() != after.size())
            fail (context, "the number of parameters changed");

        for (size_t i = 0; i < before.size(); ++i)
        {
            // Comparing bytes also tells 0.0 from -0.0, which == would call equal.
            const bool same = std::memcmp (&before[i].raw, &after[i].raw, sizeof (float)) == 0
                           && std::memcmp (&before[i].normalised, &after[i].normalised, sizeof (float)) == 0;

            if (! same)
                fail (context, before[i].id + " changed from " + juce::String (before[i].raw, 9)
                                   + " to " + juce::String (after[i].raw, 9));
        }
    }

    void requireClose (const Snapshot& expected, const Snapshot& actual, float tolerance, const char* context)
    {
        if (expected.size() != actual.size())
            fail (context, "the number of parameters changed");

        // The tolerance applies to the position, so it scales with each range: 1.0e-5 of the HPF
        // travel is about 0.004 Hz. The negated <= makes NaN fail.
        for (size_t i = 0; i < expected.size(); ++i)
            if (! (std::abs (expected[i].normalised - actual[i].normalised) <= tolerance))
                fail (context, expected[i].id + " is " + juce::String (actual[i].raw, 9)
                                   + " (normalised " + juce::String (actual[i].normalised, 9) + "), expected "
                                   + juce::String (expected[i].raw, 9) + " (normalised "
                                   + juce::String (expected[i].normalised, 9) + ")");
    }

    void applyNonDefaultValues (PT2399EffectDSMProcessor& processor)
    {
        // Real values, not positions; OVERSAMPLE 2 is the choice index for "4x". A new parameter
        // needs an entry here, or it stays at its default and a wrong reset goes unnoticed.
        static const std::map<juce::String, float> values {
            { "INPUT_LEVEL", -6.0f }, { "DRY_LEVEL", 3.5f }, { "WET_LEVEL", -96.0f },
            { "RPIN6", 42.17f }, { "FEEDBACK_HPF", 123.0f }, { "FEEDBACK", 1.25f },
            { "OVERSAMPLE", 2.0f }, { "C3", 47.0f }, { "C6", 180.5f },
            { "BRIGHTNESS", 55.0f }, { "BOOST_ACTIVATED", 1.0f }, { "PASSTHROUGH", 1.0f },
        };

        for (const auto& [id, value] : values)
        {
            auto* parameter = processor.apvts.getParameter (id);

            if (parameter == nullptr)
                fail ("applyNonDefaultValues", "no parameter " + id);

            // The setter takes a position, so the value is converted first: -6 dB becomes 0.25.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        }
    }
}

// libFuzzer calls this once before the first input, so JUCE is ready when the test makes its first
// processor.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzzchecks::initialiseJuce();
    return 0;
}
