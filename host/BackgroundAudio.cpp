/*
 * Feeds a looped signal through a plug-in instance on a thread of its own, from start() to stop().
 * Each pass fills a block, calls beforeBlock if set, processes in place and folds the result into
 * atomic counters that other threads may read meanwhile.
 */
#include "BackgroundAudio.h"

#include <cmath>

BackgroundAudio::BackgroundAudio (juce::AudioPluginInstance& instanceToRun, Settings settingsToUse)
    : juce::Thread ("marrowlight-host audio"),
      instance (instanceToRun),
      settings (std::move (settingsToUse))
{
}

BackgroundAudio::~BackgroundAudio()
{
    stop();
}

void BackgroundAudio::start()
{
    startThread (juce::Thread::Priority::high);
}

void BackgroundAudio::stop()
{
    // Gives run(), which checks threadShouldExit() once per block, up to ten seconds to finish.
    stopThread (10000);
}

void BackgroundAudio::run()
{
    const auto channels = settings.signal.getNumChannels();
    const auto length = settings.signal.getNumSamples();
    const auto blockSize = settings.blockSize;
    juce::AudioBuffer<float> block (channels, blockSize);
    juce::MidiBuffer midi;
    int position = 0;

    const auto blockMs = 1000.0 * (double) blockSize / settings.sampleRate;
    const auto startMs = juce::Time::getMillisecondCounterHiRes();

    for (juce::int64 index = 0; ! threadShouldExit(); ++index)
    {
        for (int i = 0; i < blockSize; ++i)
        {
            for (int c = 0; c < channels; ++c)
                block.setSample (c, i, length > 0 ? settings.signal.getSample (c, position) : 0.0f);

            // Wraps inside a block too: with 1000 samples and blocks of 512, the second block
            // starts at 512 and leaves position at 24.
            position = length > 0 ? (position + 1) % length : 0;
        }

        if (settings.beforeBlock)
            settings.beforeBlock (index);

        midi.clear();
        instance.processBlock (block, midi);

        float blockPeak = 0.0f;
        juce::int64 bad = 0;

        for (int c = 0; c < channels; ++c)
        {
            for (int i = 0; i < blockSize; ++i)
            {
                const auto sample = block.getSample (c, i);

                if (! std::isfinite (sample))
                    ++bad;
                else
                    blockPeak = juce::jmax (blockPeak, std::abs (sample));
            }
        }

        nonFinite += bad;

        // Load and store needn't be one atomic step, as this thread is the sole writer.
        if (blockPeak > peak.load())
            peak = blockPeak;

        ++blocks;

        // A sound card asks for the next block when this one has played.
        if (settings.realTime)
        {
            // Counted from the start, so rounding doesn't add up: at 512 samples and 48000 Hz the
            // third block is due at 32 ms.
            const auto due = startMs + blockMs * (double) (index + 1);
            const auto wait = due - juce::Time::getMillisecondCounterHiRes();

            if (wait > 1.0)
                juce::Thread::wait ((int) wait);
        }
    }
}
