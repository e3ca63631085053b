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
    // processBlock on each model. Models prepared together and fed the same
    // blocks tick in step (same clock, ring position and dither) and run in
    // one pass; otherwise each runs alone.
    static void processStereo (PT2399DSMModel& left, PT2399DSMModel& right,
                               float* leftSamples, float* rightSamples, int n) noexcept;

    // The tick loop is built twice: for the baseline x86-64 instruction set
    // and for AVX2, picked at run time. Tests and benchmarks can hold it to
    // the baseline; the results are the same floats either way.
    static void forceBaselineKernel (bool force) noexcept;
    static bool isUsingAvx2Kernel() noexcept;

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

    // The dither of the coming ticks, drawn ahead: eight xorshift32 streams
    // side by side, each covering its own stretch of the one sequence (the
    // stretches joined by jump-ahead tables), so that drawing is not a serial
    // chain inside the tick loop. Holds the generator's whole state.
    struct Kernel;

    class DitherSource
    {
    public:
        static constexpr int streams = 8;
        static constexpr int span = 64;
        static constexpr int size = streams * span;

        void reset (uint32_t seed) noexcept;

        // The values not yet used; switches to the next buffer (finishing
        // it first if need be) when all are.
        int available() noexcept
        {
            if (next == size)
                nextBuffer();
            return size - next;
        }

        const float* current() const noexcept { return values[front] + next; }
        void consume (int count) noexcept      { next += count; }

        // One tick's value, for the tick-by-tick path.
        float take() noexcept
        {
            available();
            return values[front][next++];
        }

        // A quarter of a stretch (four values of each stream) of the next
        // buffer. The tick loop calls this once per run, so that the
        // generator's own serial chain overlaps the modulator's.
        void produceAhead() noexcept
        {
            if (produced < span)
                produce();
        }

    private:
        friend struct Kernel;

        void produce() noexcept;
        void nextBuffer() noexcept;

        // (Padded: the tick loop reads its values four at a time.)
        alignas (16) float values[2][size + 4] {};
        alignas (16) uint32_t lanes[streams] {};
        int front = 0;
        int next = size;
        int produced = 0;
    };

    friend struct Kernel;

private:
    // A second-order low-pass with the arithmetic of JUCE's IIR filter: its
    // coefficients are JUCE's, its state is kept here so that both
    // channels' filters can run side by side in one vector.
    struct LowPass
    {
        juce::dsp::IIR::Coefficients<float> coefficients;
        float state[2] {};

        void reset() noexcept { state[0] = state[1] = 0.0f; }
    };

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
    LowPass preFilter;
    float onePoleCoeff = 0.0f;
    float onePoleState = 0.0f;
    LowPass postFilter;
    float dcBlockerCoeff = 0.999f;
    float dcPrevIn = 0.0f;
    float dcPrevOut = 0.0f;
    float feedbackAmount = 0.0f;
    float feedbackSample = 0.0f;
    float prevDriven = 0.0f;
    // The xorshift32 dither generator (seeded with 0x12345678 at prepare)
    // and the ticks run since prepare, which tell whether two models draw
    // the same dither.
    DitherSource dither;
    uint64_t ticksSincePrepare = 0;
    // The post-filter's coefficients are rewritten in place, and only when
    // its cutoff or the rate has changed.
    float postFilterCutoff = -1.0f;
    double postFilterRate = -1.0;

    void updateHpfAlpha();
    static void setLowPass (LowPass& filter, double rate, float cutoffHz, float q);
};
