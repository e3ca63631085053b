#include "TestSignals.h"

#include <cmath>
#include <vector>

namespace
{
    void fillClick (std::vector<double>& samples, double sampleRate)
    {
        const auto at = (size_t) std::llround (0.1 * sampleRate);

        if (at < samples.size())
            samples[at] = 0.5;
    }

    void fillSine (std::vector<double>& samples, double sampleRate)
    {
        const auto amplitude = std::pow (10.0, -12.0 / 20.0);

        for (size_t i = 0; i < samples.size(); ++i)
            samples[i] = amplitude * std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / sampleRate);
    }

    // Karplus-Strong: a burst of noise circulating in a delay line one
    // period long, averaged with its neighbour on every pass, so that the
    // highs die first as on a plucked string.
    void addPluckedNote (std::vector<double>& samples, double sampleRate, double frequency, double start, int seed)
    {
        const auto period = juce::jmax (2, (int) std::lround (sampleRate / frequency));
        const auto first = (size_t) std::llround (start * sampleRate);

        if (first >= samples.size())
            return;

        juce::Random random (seed);
        std::vector<double> line ((size_t) period);
        double previous = 0.0;

        // A softened pick: the noise through a one-pole low-pass.
        for (auto& value : line)
        {
            previous = 0.5 * previous + 0.5 * (2.0 * random.nextDouble() - 1.0);
            value = previous;
        }

        const double decay = 0.996;
        size_t position = 0;

        for (size_t i = first; i < samples.size(); ++i)
        {
            const auto next = (position + 1) % line.size();
            const auto out = line[position];
            line[position] = decay * 0.5 * (line[position] + line[next]);
            position = next;
            samples[i] += out;
        }
    }

    void fillPluck (std::vector<double>& samples, double sampleRate)
    {
        // A falling and rising A-minor phrase on the lower strings.
        const struct { double frequency, start; } notes[] = {
            { 110.00, 0.00 }, { 164.81, 0.25 }, { 220.00, 0.50 }, { 261.63, 0.75 },
            { 329.63, 1.00 }, { 220.00, 1.40 }, { 146.83, 1.55 },
        };

        int seed = 1;

        for (const auto& note : notes)
            addPluckedNote (samples, sampleRate, note.frequency, note.start, seed++);

        double peak = 0.0;

        for (auto value : samples)
            peak = juce::jmax (peak, std::abs (value));

        if (peak > 0.0)
            for (auto& value : samples)
                value *= 0.5 / peak;

        // The strings are still ringing where the phrase ends: a 50 ms
        // raised-cosine fade keeps the cut from clicking.
        const auto fade = juce::jmin (samples.size(), (size_t) std::llround (0.05 * sampleRate));

        for (size_t k = 0; k < fade; ++k)
            samples[samples.size() - fade + k] *= 0.5 * (1.0 + std::cos (juce::MathConstants<double>::pi * (double) (k + 1) / (double) fade));
    }
}

double defaultSignalSeconds (const juce::String& name)
{
    return name == "pluck" ? 2.0 : 1.0;
}

juce::AudioBuffer<float> makeTestSignal (const juce::String& name, double sampleRate, double seconds, int channels)
{
    std::vector<double> samples ((size_t) std::llround (seconds * sampleRate), 0.0);

    // "silence" stays all zeros.
    if (name == "click")
        fillClick (samples, sampleRate);
    else if (name == "sine")
        fillSine (samples, sampleRate);
    else if (name == "pluck")
        fillPluck (samples, sampleRate);

    juce::AudioBuffer<float> buffer (channels, (int) samples.size());

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, (float) samples[(size_t) i]);

    return buffer;
}
