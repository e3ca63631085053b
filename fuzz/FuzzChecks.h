#pragma once

#include "engine/PT2399EffectDSMProcessor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// libFuzzer's entry points: each fuzzer defines the test; the shared
// initialisation (FuzzChecks.cpp) sets up JUCE.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

// Checks shared by the fuzz targets. A failed check prints what it saw and
// aborts, which libFuzzer records as a crash with the input that caused it.
namespace fuzzchecks
{
    // One entry per parameter, in the processor's parameter order.
    struct ParameterValue
    {
        juce::String id;
        float normalised = 0.0f;
        float raw = 0.0f;
    };

    using Snapshot = std::vector<ParameterValue>;

    Snapshot snapshot (PT2399EffectDSMProcessor& processor);

    // Every normalised value finite and in [0, 1], every raw value finite
    // and inside its parameter's range.
    void requireFiniteAndInRange (const Snapshot& values, PT2399EffectDSMProcessor& processor, const char* context);

    // Same raw and normalised values, bit for bit (NaN never equals).
    void requireUnchanged (const Snapshot& before, const Snapshot& after, const char* context);

    // Same values within a small fraction of the normalised travel.
    void requireClose (const Snapshot& expected, const Snapshot& actual, float tolerance, const char* context);

    // Moves every parameter away from its default, so that a state that
    // wrongly resets a parameter shows up as a change.
    void applyNonDefaultValues (PT2399EffectDSMProcessor& processor);

    // JUCE's message manager on this thread, for processors; never shut
    // down, because libFuzzer leaves through exit(), where JUCE's own
    // statics may already be gone.
    void initialiseJuce();

    [[noreturn]] void fail (const char* context, const juce::String& message);
}
