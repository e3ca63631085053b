#pragma once

#include <juce_dsp/juce_dsp.h>

#include <cstdint>
#include <vector>

// One channel of the PT2399 delay line: pre-filter, tanh drive, a clocked
// second-order 1-bit delta-sigma modulator whose bits circulate in a ring
// as long as the delay, and the demodulator, post-filter, DC blocker and
// feedback high-pass behind it. Plain numbers in and out; no host, no
// parameters, no buffers.
class PT2399DSMModel
{
public:
    explicit PT2399DSMModel (int oversampleFactor);
    ~PT2399DSMModel();

    PT2399DSMModel (const PT2399DSMModel&) = delete;
    PT2399DSMModel& operator= (const PT2399DSMModel&) = delete;

    void prepare (double sampleRate);

    // Per block, in this order.
    void setBrightness (float brightness);
    void setBoostActivated (bool activated);
    void setFeedbackHpf (float hz);
    void setRpin6 (float kOhm);
    void setFeedback (float amount);
    void setC3 (float nF);
    void setC6 (float nF);

    void updateDelay();
    void updatePostFilter();
    void updateDemodCoefficient();

    float processSample (float x);

    // n samples in place; the same floats as n calls of processSample.
    void processBlock (float* samples, int n) noexcept;

    // Both channels' models over their blocks in place; the same floats as
    // processBlock on each model.
    static void processStereo (PT2399DSMModel& left, PT2399DSMModel& right,
                               float* leftSamples, float* rightSamples, int n) noexcept;

    // Read-only views for tests and tools.
    int getOversampleFactor() const noexcept   { return oversampleFactor; }
    int getBitCount() const noexcept           { return bitCount; }
    int getBitPosition() const noexcept        { return bitPos; }
    double getClockHz() const noexcept         { return dsmClockHz; }
    double getTickPhase() const noexcept       { return tickPhase; }
    float getDsmGain() const noexcept          { return dsmGain; }
    float getDemodCoefficient() const noexcept { return demodCoeff; }
    float getDrive() const noexcept            { return drive; }
    float getInputGain() const noexcept        { return inputGain; }
    float getMakeupGain() const noexcept       { return makeupGain; }
    float getHpfAlpha() const noexcept         { return hpfAlpha; }
    float getFeedbackSample() const noexcept   { return feedbackSample; }
    float getIntegrator2() const noexcept      { return integrator2; }
    int getLastBit() const noexcept            { return lastBit; }
    std::size_t getRingWords() const noexcept  { return bitRing.size(); }

    // The dither draw of one tick: the xorshift32 pair and the triangular
    // value they make. Exposed so that its range can be checked alone.
    static float drawDither (uint32_t& state) noexcept;

    // Low-pass cutoffs are kept below Nyquist at sample rates where the
    // nominal cutoffs would pass it (below 28 kHz); above that, unchanged.
    static float limitCutoffForRate (float cutoffHz, double sampleRate) noexcept;

private:
    int oversampleFactor;
    double sampleRate = 48000.0;
    float toneCutoffHz = 7000.0f;
    float demodCutoffScale = 220000.0f;
    float inputGain = 0.6f;
    float makeupGain = 1.6666666f;
    float drive = 1.5f;
    bool boostOff = false;
    float outputGain = 1.45f;
    float feedbackHpfHz = 10.0f;
    float hpfAlpha = 1.0f;
    float hpfPrevIn = 0.0f;
    float hpfPrevOut = 0.0f;
    float rpin6KOhm = 10.0f;
    double dsmClockHz = 2443872.0;
    double tickPhase = 0.0;
    float integrator1 = 0.0f;
    float integrator2 = 0.0f;
    float dsmGain = 1.0f;
    int lastBit = 0;
    float c3Nf = 100.0f;
    float c6Nf = 100.0f;
    std::vector<uint32_t> bitRing;
    int bitCount = 0;
    int bitPos = 0;
    float demod1 = 0.0f;
    float demodCoeff = 0.01f;
    juce::dsp::IIR::Filter<float> preFilter;
    float onePoleCoeff = 0.0f;
    float onePoleState = 0.0f;
    juce::dsp::IIR::Filter<float> postFilter;
    float dcBlockerCoeff = 0.999f;
    float dcPrevIn = 0.0f;
    float dcPrevOut = 0.0f;
    float feedbackAmount = 0.0f;
    float feedbackSample = 0.0f;
    float prevDriven = 0.0f;
    uint32_t rngState = 0x12345678u;

    void updateHpfAlpha();
};
