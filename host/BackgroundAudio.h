#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>

// An audio thread of the host's own: it runs a signal (looped) through the
// instance block by block, paced to real time as a sound card would pace it,
// or as fast as it can. The caller prepares the instance first and keeps it
// alive until stop(). Between blocks an optional callback may act on the
// instance from the audio thread, as a DAW's automation does.
class BackgroundAudio : private juce::Thread
{
public:
    struct Settings
    {
        juce::AudioBuffer<float> signal;   // its channel count is the block's
        int blockSize = 512;
        double sampleRate = 48000.0;
        bool realTime = true;
        std::function<void (juce::int64 blockIndex)> beforeBlock;
    };

    BackgroundAudio (juce::AudioPluginInstance& instance, Settings settings);
    ~BackgroundAudio() override;

    void start();
    void stop();

    juce::int64 getBlocks() const noexcept          { return blocks.load(); }
    juce::int64 getNonFiniteSamples() const noexcept { return nonFinite.load(); }
    float getPeak() const noexcept                   { return peak.load(); }

private:
    void run() override;

    juce::AudioPluginInstance& instance;
    Settings settings;
    std::atomic<juce::int64> blocks { 0 }, nonFinite { 0 };
    std::atomic<float> peak { 0.0f };
};
