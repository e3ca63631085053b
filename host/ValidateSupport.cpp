/*
 * Builds plug-in instances and test signals for the checks, runs the signals through a plug-in and
 * measures what comes out. makeInstance pairs a processor with the map of its parameters, through
 * which values are then set. run feeds a buffer to a prepared instance block by block, overwriting
 * it with the output, and has measure sum the result up as RunFigures, which expectSane judges.
 * Random choices draw on a generator the caller passes in, so a fixed seed repeats a signal or
 * parameter set.
 */
#include "ValidateSupport.h"
#include "HostError.h"
#include "HostSession.h"

#include <cmath>
#include <limits>

namespace validate
{
    juce::AudioProcessorParameter& Instance::parameter (const juce::String& id) const
    {
        return *map->find (id).parameter;
    }

    // The bypass is the map entry with an empty id; null when the map has no such entry.
    juce::AudioProcessorParameter* Instance::bypass() const
    {
        for (const auto& entry : map->getEntries())
            if (entry.id.isEmpty())
                return entry.parameter;

        return nullptr;
    }

    void Instance::set (const juce::String& id, float normalised) const
    {
        parameter (id).setValueNotifyingHost (normalised);
    }

    Instance makeInstance (LoadedPlugin& plugin, int channels, double sampleRate, int blockSize, bool prepare)
    {
        Instance instance;
        instance.processor = plugin.createInstance (sampleRate, blockSize);
        // The map's entries point at this processor's parameters, so both travel together in the
        // Instance.
        instance.map = std::make_unique<ParameterMap> (*instance.processor);
        useLayout (*instance.processor, channels);

        // An unprepared instance serves for parameter and state work; audio needs prepare, after
        // the layout is set.
        if (prepare)
        {
            instance.processor->setNonRealtime (false);
            instance.processor->prepareToPlay (sampleRate, blockSize);
        }

        return instance;
    }

    // Spreads indices 0 to 5 evenly over the normalised range: 3 gives 0.6.
    float oversampleValue (int index)
    {
        return (float) index / 5.0f;
    }

    juce::AudioBuffer<float> makeSignal (Signal signal, int channels, double sampleRate, double seconds, juce::Random& random)
    {
        const auto length = (int) std::lround (seconds * sampleRate);
        juce::AudioBuffer<float> audio (channels, length);
        audio.clear();

        for (int i = 0; i < length; ++i)
        {
            float value = 0.0f;

            switch (signal)
            {
                case Signal::sineAndNoise:
                    value = 0.25f * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * (double) i / sampleRate)
                          + 0.05f * (2.0f * random.nextFloat() - 1.0f);
                    break;
                case Signal::fullScaleNoise: value = 2.0f * random.nextFloat() - 1.0f; break;
                case Signal::dc:             value = 1.0f; break;
                // One sample 10 ms in, index 480 at 48 kHz; a signal that ends sooner stays
                // silent.
                case Signal::click:          value = i == (int) (0.01 * sampleRate) ? 1.0f : 0.0f; break;
                case Signal::silence:        break;
            }

            for (int c = 0; c < channels; ++c)
                audio.setSample (c, i, value);
        }

        return audio;
    }

    juce::String RunFigures::describe() const
    {
        return "peak " + formatNormalised (peak) + ", rms " + juce::String (rms(), 4) + ", " + juce::String (blocks) + " blocks"
             + (nonFinite > 0 ? ", " + juce::String (nonFinite) + " non-finite samples" : juce::String());
    }

    // With a generator the size is 0 to largest inclusive, so empty blocks occur too. Without one
    // it is always largest, which must then be above zero or run would never advance.
    int Blocks::next() const
    {
        return random != nullptr ? random->nextInt (largest + 1) : largest;
    }

    RunFigures measure (const juce::AudioBuffer<float>& audio, int start, int length)
    {
        RunFigures figures;

        for (int c = 0; c < audio.getNumChannels(); ++c)
        {
            for (int i = start; i < start + length; ++i)
            {
                const auto sample = audio.getSample (c, i);

                // Left out of peak and sum, which one NaN or infinity would spoil, but still part
                // of the sample count below.
                if (! std::isfinite (sample))
                {
                    ++figures.nonFinite;
                    continue;
                }

                figures.peak = juce::jmax (figures.peak, std::abs (sample));
                figures.sumSquares += (double) sample * (double) sample;
            }
        }

        figures.samples = (juce::int64) length * audio.getNumChannels();
        return figures;
    }

    RunFigures run (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, const Blocks& blocks,
                    const std::function<void (int, int)>& beforeBlock)
    {
        juce::MidiBuffer midi;
        int block = 0;

        for (int start = 0; start < audio.getNumSamples(); ++block)
        {
            // The last block is cut to what remains: 1000 samples in blocks of 512 run as 512 and
            // 488.
            const auto length = juce::jmin (blocks.next(), audio.getNumSamples() - start);

            if (beforeBlock)
                beforeBlock (block, start);

            // The view shares the buffer's memory, so the plug-in works in place and measure later
            // reads its output.
            juce::AudioBuffer<float> view (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
            // The plug-in may leave events in the buffer, which must not reach the next block.
            midi.clear();
            instance.processBlock (view, midi);
            start += length;
        }

        auto figures = measure (audio, 0, audio.getNumSamples());
        figures.blocks = block;
        return figures;
    }

    void expectSane (Outcome& outcome, const RunFigures& figures, const juce::String& what)
    {
        outcome.expect (figures.finite(), what + ": " + juce::String (figures.nonFinite) + " non-finite samples");
        outcome.expect (figures.peak <= peakBound, what + ": peak " + formatNormalised (figures.peak) + " beyond " + formatNormalised (peakBound));
    }

    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        // Infinity for mismatched shapes exceeds any finite tolerance a caller compares with.
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return std::numeric_limits<float>::infinity();

        float largest = 0.0f;

        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
            {
                const auto difference = std::abs (a.getSample (c, i) - b.getSample (c, i));
                // A NaN would compare false in jmax and vanish, so it becomes infinity, which then
                // stays the largest. Two equal infinities also end up here, as their difference is
                // NaN.
                largest = std::isnan (difference) ? std::numeric_limits<float>::infinity() : juce::jmax (largest, difference);
            }

        return largest;
    }

    void setRandomParameters (const Instance& instance, juce::Random& random)
    {
        for (const auto& entry : instance.map->getEntries())
        {
            if (entry.id.isEmpty())
                continue;

            // A switch or choice gets one of its own steps, so that the host's
            // side and the plug-in's hold the same value.
            auto value = random.nextFloat();
            const auto steps = entry.parameter->getNumSteps();

            // With 4 steps, 0.4 scales to 1.2, rounds to step 1 and becomes 1/3. Requiring more
            // than one step avoids a division by zero.
            if (entry.parameter->isDiscrete() && steps > 1)
                value = (float) juce::roundToInt (value * (float) (steps - 1)) / (float) (steps - 1);

            entry.parameter->setValueNotifyingHost (value);
        }
    }
}
