#pragma once

#include "engine/PT2399DSMModel.h"
#include "engine/PT2399Parameters.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>
#include <memory>

// The plug-in's audio-side object: owns the parameters and their saved
// state, the two channel models, the fixed compressor and the dry/wet mix,
// and leaves display points and a load figure for the editor.
class PT2399EffectDSMProcessor : public juce::AudioProcessor
{
public:
    static constexpr int waveformFifoSize = 2048;
    static constexpr int waveformFifoMask = waveformFifoSize - 1;

    PT2399EffectDSMProcessor();
    ~PT2399EffectDSMProcessor() override;

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    // Message thread: the oldest display point, or false when none is waiting.
    bool popWaveformSample (float& value);

    juce::AudioProcessorValueTreeState apvts;

private:
    std::array<std::unique_ptr<PT2399DSMModel>, 2> dsmModels;
    juce::dsp::Compressor<float> wetCompressor;
    int oversampleIndex = 4;
    double currentSampleRate = 48000.0;
    juce::AudioBuffer<float> dryBuffer;

    std::atomic<float>* inputLevelParam = nullptr;
    std::atomic<float>* dryLevelParam = nullptr;
    std::atomic<float>* wetLevelParam = nullptr;
    std::atomic<float>* rpin6Param = nullptr;
    std::atomic<float>* feedbackHpfParam = nullptr;
    std::atomic<float>* feedbackParam = nullptr;
    std::atomic<float>* c3Param = nullptr;
    std::atomic<float>* c6Param = nullptr;
    std::atomic<float>* brightnessParam = nullptr;
    std::atomic<float>* boostActivatedParam = nullptr;
    std::atomic<float>* passthroughParam = nullptr;
    std::atomic<float>* oversampleParam = nullptr;

public:
    std::atomic<float> cpuLoadPercent { 0.0f };

private:
    double blockDurationSeconds = 0.0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedInputGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedDryGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedWetGain;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedPassthrough;
    double samplesPerDisplayPoint = 1.0;
    double displayPhase = 0.0;
    // Atomic slots, so that a pop meeting a drop or a reset reads a whole
    // recent value rather than racing on plain memory.
    std::array<std::atomic<float>, waveformFifoSize> waveformFifo {};
    std::atomic<int> waveformWriteIndex { 0 };
    std::atomic<int> waveformReadIndex { 0 };

    // The largest block the dry buffer holds; longer blocks run in slices.
    int preparedBlockSize = 0;

    void processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int channels);
    void pushDisplayPoints (const juce::AudioBuffer<float>& buffer, int channels);
    void pushWaveformSample (float value);
    void rebuildModels (int newIndex);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PT2399EffectDSMProcessor)
};
