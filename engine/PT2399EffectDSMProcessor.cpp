/*
 * Runs the audio block by block: input gain, one delay model per channel, a compressor on the wet
 * signal, then a dry/wet mix with a fade to the untouched input. The constructor builds the
 * models, prepareToPlay sizes and resets what the block path uses, and until then processBlock
 * returns with the buffer as it came. Parameters are read once per block through cached atomic
 * pointers; four of them go through ramps that advance per sample. The finished output is also
 * thinned into a ring of display points, filled by the audio side and emptied through
 * popWaveformSample, and a smoothed load figure is published beside it.
 */
#include "engine/PT2399EffectDSMProcessor.h"
#include "editor/PT2399EffectEditor.h"

#include <chrono>
#include <cmath>

namespace
{
    float gainFromDb (float dB) noexcept
    {
        // The 0.05 is 1/20, the amplitude form of decibels: -20 dB gives 0.1 and 6 dB about 1.995.
        // At or below the floor the gain is exactly 0, so the path is silent rather than very
        // quiet. NaN fails the comparison and also gives 0.
        return dB > minusInfinityDb ? std::pow (10.0f, dB * 0.05f) : 0.0f;
    }

    float passthroughTarget (float value) noexcept
    {
        return value >= 0.5f ? 1.0f : 0.0f;
    }

    // The choice index truncated; a value no choice can have (NaN, or out
    // of range) keeps the models as they are rather than converting badly.
    int oversampleIndexFrom (float value, int current) noexcept
    {
        // The test is written as a negated range so that NaN, which fails each comparison, takes
        // this branch too. The result is used as an array index, so it must stay below the table's
        // size.
        if (! (value >= 0.0f && value < (float) oversampleFactors.size()))
            return current;
        return (int) value;
    }
}

PT2399EffectDSMProcessor::PT2399EffectDSMProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      apvts (*this, nullptr, juce::Identifier ("PT2399DSM_PARAMS"), createParameterLayout())
{
    // The pointers belong to apvts and stay good as long as it lives. The IDs must match those in
    // createParameterLayout: an unknown ID gives a null pointer, and the pointers are loaded later
    // without a check.
    inputLevelParam     = apvts.getRawParameterValue (ParameterIDs::inputLevel);
    dryLevelParam       = apvts.getRawParameterValue (ParameterIDs::dryLevel);
    wetLevelParam       = apvts.getRawParameterValue (ParameterIDs::wetLevel);
    rpin6Param          = apvts.getRawParameterValue (ParameterIDs::rpin6);
    feedbackHpfParam    = apvts.getRawParameterValue (ParameterIDs::feedbackHpf);
    feedbackParam       = apvts.getRawParameterValue (ParameterIDs::feedback);
    c3Param             = apvts.getRawParameterValue (ParameterIDs::c3);
    c6Param             = apvts.getRawParameterValue (ParameterIDs::c6);
    brightnessParam     = apvts.getRawParameterValue (ParameterIDs::brightness);
    boostActivatedParam = apvts.getRawParameterValue (ParameterIDs::boostActivated);
    passthroughParam    = apvts.getRawParameterValue (ParameterIDs::passthrough);
    oversampleParam     = apvts.getRawParameterValue (ParameterIDs::oversample);

    for (auto& model : dsmModels)
        model = std::make_unique<PT2399DSMModel> (oversampleFactors[(size_t) oversampleIndex]);
}

PT2399EffectDSMProcessor::~PT2399EffectDSMProcessor() = default;

const juce::String PT2399EffectDSMProcessor::getName() const { return "MARROWLIGHT"; }
void PT2399EffectDSMProcessor::releaseResources() {}
// A fixed figure, not worked out from the delay or feedback settings.
double PT2399EffectDSMProcessor::getTailLengthSeconds() const { return 2.0; }
bool PT2399EffectDSMProcessor::acceptsMidi() const { return false; }
bool PT2399EffectDSMProcessor::producesMidi() const { return false; }
bool PT2399EffectDSMProcessor::hasEditor() const { return true; }

juce::AudioProcessorEditor* PT2399EffectDSMProcessor::createEditor()
{
    return new PT2399EffectEditor (*this);
}

int PT2399EffectDSMProcessor::getNumPrograms() { return 1; }
int PT2399EffectDSMProcessor::getCurrentProgram() { return 0; }
void PT2399EffectDSMProcessor::setCurrentProgram (int) {}

// VST3 requires every program of a list to have a name; the single
// program is "Default".
const juce::String PT2399EffectDSMProcessor::getProgramName (int index)
{
    return index == 0 ? juce::String ("Default") : juce::String();
}

void PT2399EffectDSMProcessor::changeProgramName (int, const juce::String&) {}

bool PT2399EffectDSMProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Channels are handled in place, one model each, so input and output must have the same
    // layout. Two is the limit because there are two models and two dry channels.
    if (input != output)
        return false;

    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo();
}

void PT2399EffectDSMProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    currentSampleRate = sampleRate;

    for (auto& model : dsmModels)
        model->prepare (sampleRate);

    // Prepared for two channels even when the layout is mono. The time constants depend on the
    // sample rate, so prepare comes before the settings.
    wetCompressor.prepare ({ sampleRate, (juce::uint32) juce::jmax (0, samplesPerBlock), 2 });
    wetCompressor.setThreshold (-18.0f);
    wetCompressor.setRatio (4.0f);
    wetCompressor.setAttack (8.0f);
    wetCompressor.setRelease (220.0f);
    wetCompressor.reset();

    const float gi = gainFromDb (inputLevelParam->load());
    const float gd = gainFromDb (dryLevelParam->load());
    const float gw = gainFromDb (wetLevelParam->load());
    const float pt = passthroughTarget (passthroughParam->load());

    // The ramps start at the present parameter values, so playback does not open with a fade.
    // reset sets the ramp length, 9600 steps for 0.2 s at 48 kHz, and later target changes glide
    // over it.
    smoothedInputGain.reset (sampleRate, 0.2);
    smoothedInputGain.setCurrentAndTargetValue (gi);
    smoothedDryGain.reset (sampleRate, 0.2);
    smoothedDryGain.setCurrentAndTargetValue (gd);
    smoothedWetGain.reset (sampleRate, 0.2);
    smoothedWetGain.setCurrentAndTargetValue (gw);
    smoothedPassthrough.reset (sampleRate, 0.1);
    smoothedPassthrough.setCurrentAndTargetValue (pt);

    // At least 1, because 0 marks the unprepared state and this is also the step of the slice
    // loop, which would not advance with 0.
    preparedBlockSize = juce::jmax (1, samplesPerBlock);
    dryBuffer.setSize (2, preparedBlockSize);

    displayPhase = 0.0;
    // Gives 1000 points per second: 48 samples per point at 48 kHz, 44.1 at 44.1 kHz. The floor of
    // 1 keeps the subtracting loop in pushDisplayPoints finite.
    samplesPerDisplayPoint = juce::jmax (sampleRate * 0.02 / 20.0, 1.0);
    // Emptied by moving the read index up to the write index rather than
    // setting both to 0: a pop that overlaps this then finds a point that
    // was waiting or an empty FIFO, never a slot not written since.
    waveformReadIndex.store (waveformWriteIndex.load (std::memory_order_relaxed), std::memory_order_release);
    blockDurationSeconds = samplesPerBlock / sampleRate;
}

// Replaces both models, so the sound held in their delay rings and their filter state are dropped.
// The index is stored first because the loop reads it. The new models hold default settings until
// processBlock applies the current ones.
void PT2399EffectDSMProcessor::rebuildModels (int newIndex)
{
    oversampleIndex = newIndex;

    for (auto& model : dsmModels)
    {
        model = std::make_unique<PT2399DSMModel> (oversampleFactors[(size_t) oversampleIndex]);
        model->prepare (currentSampleRate);
    }
}

void PT2399EffectDSMProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Flushes denormal floats to zero until the function returns, since decaying feedback and
    // filter tails could otherwise slow the arithmetic badly.
    juce::ScopedNoDenormals noDenormals;
    const auto startTime = std::chrono::steady_clock::now();

    // Nothing is ready before the first prepareToPlay (the bit rings are
    // empty): the block leaves as it came.
    if (preparedBlockSize == 0)
        return;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);

    smoothedInputGain.setTargetValue (gainFromDb (inputLevelParam->load()));
    smoothedDryGain.setTargetValue (gainFromDb (dryLevelParam->load()));
    smoothedWetGain.setTargetValue (gainFromDb (wetLevelParam->load()));
    smoothedPassthrough.setTargetValue (passthroughTarget (passthroughParam->load()));

    const float rpin6 = rpin6Param->load();
    const float feedbackHpf = feedbackHpfParam->load();
    const float feedback = feedbackParam->load();
    const float c3 = c3Param->load();
    const float c6 = c6Param->load();
    const float brightness = juce::jlimit (0.0f, 1.0f, brightnessParam->load() * 0.01f);
    const bool boost = boostActivatedParam->load() >= 0.5f;
    const int index = oversampleIndexFrom (oversampleParam->load(), oversampleIndex);

    // Done before the setters below, so that fresh models get this block's settings before any
    // audio passes through them.
    if (index != oversampleIndex)
        rebuildModels (index);

    for (int c = 0; c < channels; ++c)
    {
        auto& model = *dsmModels[(size_t) c];
        model.setBrightness (brightness);
        model.setBoostActivated (boost);
        model.setFeedbackHpf (feedbackHpf);
        model.setRpin6 (rpin6);
        model.setFeedback (feedback);
        model.setC3 (c3);
        model.setC6 (c6);
    }

    // The dry copy holds one prepared block; a longer block from a host
    // that breaks its promise runs in slices, sample for sample the same.
    for (int start = 0; start < n; start += preparedBlockSize)
        processSlice (buffer, start, juce::jmin (preparedBlockSize, n - start), channels);

    // The buffer now holds the final mix, so the display shows the output. The channel test also
    // guards the division by the channel count.
    if (n > 0 && channels > 0)
        pushDisplayPoints (buffer, channels);

    const auto endTime = std::chrono::steady_clock::now();

    if (blockDurationSeconds > 0.0)
    {
        const double seconds = (double) std::chrono::duration_cast<std::chrono::nanoseconds> (endTime - startTime).count() / 1.0e9;
        const auto load = (float) (seconds / blockDurationSeconds * 100.0);
        // A running average giving the newest block a tenth of the weight: a load of 50 after a
        // figure of 20 gives 5 + 18 = 23.
        cpuLoadPercent.store (load * 0.1f + cpuLoadPercent.load() * 0.9f);
    }
}

void PT2399EffectDSMProcessor::processSlice (juce::AudioBuffer<float>& buffer, int start, int length, int channels)
{
    // The output pointers are offset by the slice start, while the dry copy starts at 0 for each
    // slice. A missing channel's pointer stays null and the loops below do not reach it.
    float* const out[2] = { channels > 0 ? buffer.getWritePointer (0, start) : nullptr,
                            channels > 1 ? buffer.getWritePointer (1, start) : nullptr };
    float* const dry[2] = { dryBuffer.getWritePointer (0), dryBuffer.getWritePointer (1) };

    for (int i = 0; i < length; ++i)
    {
        // Drawn once per sample frame, outside the channel loop, so both channels share one gain
        // and the ramp keeps its length in stereo.
        const float g = smoothedInputGain.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            // The dry value is saved before the in-place gain overwrites it, so the input level
            // affects only the wet path.
            dry[c][i] = out[c][i];
            out[c][i] = g * out[c][i];
        }
    }

    // Each channel through its own model; two channels in one pass, which
    // gives the same floats as running them one after the other.
    if (channels == 2)
        PT2399DSMModel::processStereo (*dsmModels[0], *dsmModels[1], out[0], out[1], length);
    else if (channels == 1)
        dsmModels[0]->processBlock (out[0], length);

    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            out[c][i] = wetCompressor.processSample (c, out[c][i]);

    for (int i = 0; i < length; ++i)
    {
        const float gd = smoothedDryGain.getNextValue();
        const float gw = smoothedWetGain.getNextValue();
        const float pt = smoothedPassthrough.getNextValue();

        for (int c = 0; c < channels; ++c)
        {
            const float dryValue = dry[c][i];
            const float wet = out[c][i];
            const float mix = dryValue * gd + gw * wet;
            // With pt at 0 this is the mix, at 1 the input at unity, whatever the dry level. Dry
            // 0.5, wet 0.2, gd 1 and gw 0.5 make a mix of 0.6; halfway through the fade the output
            // is 0.55. The models run throughout, so echoes carry on beneath a passthrough.
            out[c][i] = (dryValue - mix) * pt + mix;
        }
    }
}

void PT2399EffectDSMProcessor::pushDisplayPoints (const juce::AudioBuffer<float>& buffer, int channels)
{
    const int n = buffer.getNumSamples();

    for (int i = 0; i < n; ++i)
    {
        float sum = 0.0f;
        for (int c = 0; c < channels; ++c)
            sum += buffer.getSample (c, i);

        const float mean = sum / (float) channels;
        displayPhase += 1.0;

        // The remainder is kept, also across blocks, so fractional spacing does not drift: at 44.1
        // samples per point the first two points fall on samples 45 and 89.
        while (displayPhase >= samplesPerDisplayPoint)
        {
            displayPhase -= samplesPerDisplayPoint;
            // The factor of 15 reaches the limit at a mean of about 0.167; a mean of 0.1 gives
            // 1.5.
            pushWaveformSample (juce::jlimit (-2.5f, 2.5f, mean * 2.5f * 6.0f));
        }
    }
}

void PT2399EffectDSMProcessor::pushWaveformSample (float value)
{
    const int w = waveformWriteIndex.load (std::memory_order_relaxed);
    int r = waveformReadIndex.load (std::memory_order_acquire);
    // The mask wraps 2048 to 0 and needs a power-of-two size. Equal indices mean empty, so one
    // slot stays unused and the ring holds 2047 points.
    const int next = (w + 1) & waveformFifoMask;

    // Full: drop the oldest point. If the reader got there first, the
    // exchange fails and there is room already.
    if (next == r)
        waveformReadIndex.compare_exchange_strong (r, (r + 1) & waveformFifoMask, std::memory_order_acq_rel, std::memory_order_acquire);

    waveformFifo[(size_t) w].store (value, std::memory_order_relaxed);
    // Published after the value is stored; the release pairs with the acquire in
    // popWaveformSample, so a reader that sees the new index also sees the value.
    waveformWriteIndex.store (next, std::memory_order_release);
}

bool PT2399EffectDSMProcessor::popWaveformSample (float& value)
{
    int r = waveformReadIndex.load (std::memory_order_relaxed);

    for (;;)
    {
        const int w = waveformWriteIndex.load (std::memory_order_acquire);

        if (r == w)
            return false;

        // Read before the slot is claimed, because once the read index has moved the writer may
        // reuse the slot. The copy reaches the caller only if the claim succeeds.
        const float candidate = waveformFifo[(size_t) r].load (std::memory_order_relaxed);

        // Claim the slot; a drop or a reset that moved the read index
        // meanwhile makes us retry from where it now stands.
        if (waveformReadIndex.compare_exchange_weak (r, (r + 1) & waveformFifoMask, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
            value = candidate;
            return true;
        }
    }
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PT2399EffectDSMProcessor();
}
