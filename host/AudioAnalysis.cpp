/*
 * Reduces the samples of all channels to one peak, one RMS and a count of non-finite values, and
 * puts linear levels into words.
 */
#include "AudioAnalysis.h"

#include <cmath>
#include <cstdio>

LevelStats measureLevels (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    LevelStats stats;
    double sumOfSquares = 0.0;
    juce::int64 counted = 0;

    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* samples = buffer.getReadPointer (c);

        for (int i = 0; i < numSamples; ++i)
        {
            const auto value = (double) samples[i];

            if (! std::isfinite (value))
            {
                // Left out of peak and sum, since a single NaN or infinity would make the RMS
                // useless.
                ++stats.nonFinite;
                continue;
            }

            stats.peak = juce::jmax (stats.peak, std::abs (value));
            sumOfSquares += value * value;
            ++counted;
        }
    }

    // Averages over the finite samples; with none the RMS is 0, not 0 / 0.
    stats.rms = counted > 0 ? std::sqrt (sumOfSquares / (double) counted) : 0.0;
    return stats;
}

juce::String describeLevel (double linear)
{
    char text[96];

    if (linear > 0.0)
        std::snprintf (text, sizeof (text), "%.9g linear, %.2f dBFS", linear, 20.0 * std::log10 (linear));
    else
        std::snprintf (text, sizeof (text), "0 linear, -inf dBFS");

    return text;
}
