#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Level figures over every channel of a stretch of audio.
struct LevelStats
{
    double peak = 0.0;       // largest magnitude, linear
    double rms = 0.0;        // over all channels and samples, linear
    juce::int64 nonFinite = 0;
};

LevelStats measureLevels (const juce::AudioBuffer<float>& buffer, int numSamples);

// "0.5 linear, -6.02 dBFS"; silence reads "-inf dBFS".
juce::String describeLevel (double linear);
