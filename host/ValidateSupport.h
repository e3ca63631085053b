#pragma once

#include "PluginLoader.h"
#include "PluginParameters.h"

#include <functional>
#include <memory>
#include <vector>

// What validate's checks share: a fresh instance in a layout, audio run
// through it block by block with its figures, and the verdict of a check.
namespace validate
{
    // A runaway (an unstable filter, a feedback loop gone wild) passes this
    // within milliseconds; the chain itself cannot reach it from full-scale
    // input with every level at +12 dB (about 16 at most: 4 dry, 4 wet
    // after the compressor, the model's own output a few units).
    constexpr float peakBound = 64.0f;

    // The outcome of one check: it passes unless fail() was called; the
    // notes are printed after its name.
    struct Outcome
    {
        bool passed = true;
        juce::StringArray notes, failures;

        void note (const juce::String& text) { notes.add (text); }
        void fail (const juce::String& text) { passed = false; failures.add (text); }
        void expect (bool condition, const juce::String& text) { if (! condition) fail (text); }
    };

    struct Check
    {
        juce::String name;
        std::function<void (Outcome&)> run;
    };

    // The bundle loaded once; every check makes its own instances from it.
    struct Context
    {
        LoadedPlugin& plugin;
    };

    // An instance with its parameter map, in mono or stereo, prepared.
    struct Instance
    {
        std::unique_ptr<juce::AudioPluginInstance> processor;
        std::unique_ptr<ParameterMap> map;

        juce::AudioPluginInstance& operator*() const { return *processor; }
        juce::AudioPluginInstance* operator->() const { return processor.get(); }

        juce::AudioProcessorParameter& parameter (const juce::String& id) const;

        // The wrapper's bypass (the one parameter outside the saved state).
        juce::AudioProcessorParameter* bypass() const;

        // Normalised, through the hosted parameter (reaches the plug-in
        // with the next block, or with the next state call).
        void set (const juce::String& id, float normalised) const;
    };

    Instance makeInstance (LoadedPlugin& plugin, int channels, double sampleRate, int blockSize, bool prepare = true);

    // Normalised OVERSAMPLE for a choice index 0..5 ("1x" to "32x").
    float oversampleValue (int index);

    // Deterministic input signals, the same on every channel unless noted.
    enum class Signal { sineAndNoise, fullScaleNoise, dc, silence, click };
    juce::AudioBuffer<float> makeSignal (Signal signal, int channels, double sampleRate, double seconds, juce::Random& random);

    struct RunFigures
    {
        juce::int64 samples = 0, nonFinite = 0, blocks = 0;
        float peak = 0.0f;
        double sumSquares = 0.0;

        double rms() const { return samples > 0 ? std::sqrt (sumSquares / (double) samples) : 0.0; }
        bool finite() const { return nonFinite == 0; }
        juce::String describe() const;
    };

    // Block sizes: fixed, or drawn at random from 0 up to the largest.
    struct Blocks
    {
        int largest = 512;
        juce::Random* random = nullptr;   // null: always `largest`

        int next() const;
    };

    // Runs the input through the instance; the output replaces it in place.
    // beforeBlock (optional) runs before every block with its index and
    // first sample.
    RunFigures run (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, const Blocks& blocks,
                    const std::function<void (int block, int start)>& beforeBlock = {});

    // Figures of a stretch of a buffer.
    RunFigures measure (const juce::AudioBuffer<float>& audio, int start, int length);

    // Adds the usual verdict on a run: finite and within peakBound.
    void expectSane (Outcome& outcome, const RunFigures& figures, const juce::String& what = "output");

    // Largest sample difference between two buffers of the same shape
    // (infinity when their shapes differ).
    float largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b);

    // Random normalised values for the twelve parameters of the saved state
    // (the bypass is left alone), through the hosted parameters; switches
    // and choices on one of their steps.
    void setRandomParameters (const Instance& instance, juce::Random& random);
}
