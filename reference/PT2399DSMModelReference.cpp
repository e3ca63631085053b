/*
 * Delays a signal as single bits: each sample is low-passed, saturated and fed to a delta-sigma
 * modulator, whose bits go round a ring and are demodulated when they come back. The ring's length
 * is fixed, so the clock worked out in updateDelay sets the delay. The setters clamp their value
 * and refresh the coefficients that depend on it, for processSample to use with the state it
 * carries between calls. prepare has to run before processSample, since it sizes the ring and sets
 * the sample rate.
 */
#include "reference/PT2399DSMModelReference.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Below lo gives lo, otherwise min (hi, value): NaN ends at hi.
    float clampSetting (float value, float lo, float hi) noexcept
    {
        if (value < lo)
            return lo;
        return std::min (hi, value);
    }

    constexpr float twoPi = 6.2831853071795864769f;
}

PT2399DSMModelReference::PT2399DSMModelReference (int factor)
    : oversampleFactor (factor)
{
}

PT2399DSMModelReference::~PT2399DSMModelReference() = default;

float PT2399DSMModelReference::limitCutoffForRate (float cutoffHz, double rate) noexcept
{
    // Brightness takes the cutoff up to 14000 Hz, half of 28000, so lower rates need a limit: at
    // 22050 Hz it is 9922.5 Hz.
    if (rate < 28000.0)
        return std::min (cutoffHz, (float) (rate * 0.45));
    return cutoffHz;
}

void PT2399DSMModelReference::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    preFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, limitCutoffForRate (toneCutoffHz, sampleRate), 0.9f);
    onePoleCoeff = 1.0f - std::exp (-twoPi * toneCutoffHz / (float) sampleRate);
    bitCount = oversampleFactor * 44000;
    dcBlockerCoeff = 1.0f - 62.831856f / (float) sampleRate;
    // Alternating bits, tick after tick: what the modulator settles to in
    // silence. A ring of 0 bits would read back as a full-scale step for
    // one delay after every prepare, and the step back one delay later.
    bitRing.assign ((size_t) (bitCount + 31) / 32, 0x55555555u);
    bitPos = 0;
    // updateDelay goes first because updateDemodCoefficient divides by the clock it sets; it also
    // rebuilds the post filter for the new rate.
    updateDelay();
    updateDemodCoefficient();
    updateHpfAlpha();
    integrator1 = 0.0f;
    integrator2 = 0.0f;
    tickPhase = 0.0;
    lastBit = 0;
    demod1 = 0.0f;
    preFilter.reset();
    postFilter.reset();
    onePoleState = 0.0f;
    dcPrevIn = 0.0f;
    dcPrevOut = 0.0f;
    feedbackSample = 0.0f;
    prevDriven = 0.0f;
    hpfPrevIn = 0.0f;
    hpfPrevOut = 0.0f;
    rngState = 0x12345678u;
}

void PT2399DSMModelReference::setBrightness (float brightness)
{
    const float b = clampSetting (brightness, 0.0f, 1.0f);
    toneCutoffHz = std::pow (2.0f, b) * 7000.0f;
    demodCutoffScale = std::pow (1.1363636f, b) * 220000.0f;
    updatePostFilter();
    updateDemodCoefficient();
}

void PT2399DSMModelReference::setBoostActivated (bool activated)
{
    boostOff = ! activated;
    updateDelay();
}

void PT2399DSMModelReference::setFeedbackHpf (float hz)
{
    feedbackHpfHz = clampSetting (hz, 10.0f, 440.0f);
    updateHpfAlpha();
}

void PT2399DSMModelReference::updateHpfAlpha()
{
    if (sampleRate <= 0.0)
    {
        hpfAlpha = 1.0f;
        return;
    }

    const float rc = 1.0f / (twoPi * feedbackHpfHz);
    hpfAlpha = rc / (rc + 1.0f / (float) sampleRate);
}

void PT2399DSMModelReference::setRpin6 (float kOhm)
{
    rpin6KOhm = clampSetting (kOhm, 0.5f, 100.0f);
    updateDelay();
    updateDemodCoefficient();
}

void PT2399DSMModelReference::setFeedback (float amount)
{
    feedbackAmount = clampSetting (amount, 0.0f, 2.0f);
}

void PT2399DSMModelReference::setC3 (float nF)
{
    c3Nf = clampSetting (nF, 22.0f, 150.0f);
    dsmGain = 100.0f / c3Nf;
}

void PT2399DSMModelReference::setC6 (float nF)
{
    c6Nf = clampSetting (nF, 22.0f, 150.0f);
    updateDemodCoefficient();
}

void PT2399DSMModelReference::updateDelay()
{
    const float ms = rpin6KOhm * 11.46f + 29.7f;
    // The factor scales both this clock and the ring, so it cancels out of the delay. With 10 kOhm
    // ms is 144.3, and at factor 1 the clock is about 305461 Hz, which passes 44000 bits in
    // 0.14404 s.
    dsmClockHz = 683.21 / (double) ms * 1000000.0 / 15.5 * (double) oversampleFactor;
    const float d = (ms - 31.0f) / 315.0f;
    inputGain = 0.68f - 0.08f * d;
    makeupGain = 1.0f / std::max (inputGain, 0.06f);
    // The tanh stage levels off at 1 / drive: at 144.3 ms d is 0.36, so drive is 0.82 with boost
    // and 1.72 without, and the ceilings are near 1.21 and 0.58.
    drive = boostOff ? 2.0f * d + 1.0f : 0.9f * d + 0.5f;
    updatePostFilter();
}

void PT2399DSMModelReference::updatePostFilter()
{
    postFilter.coefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (sampleRate, limitCutoffForRate (toneCutoffHz, sampleRate), 0.707f);
}

void PT2399DSMModelReference::updateDemodCoefficient()
{
    if (dsmClockHz > 0.0)
    {
        const float fc = demodCutoffScale / c6Nf;
        demodCoeff = 1.0f - (float) std::exp (-2.0 * juce::MathConstants<double>::pi * (double) fc / dsmClockHz);
    }
    else
    {
        demodCoeff = 1.0f;
    }
}

float PT2399DSMModelReference::drawDither (uint32_t& state) noexcept
{
    // Two xorshift steps give two values from -1 to 1, whose mean scaled by 0.02 is triangular
    // dither. A non-zero state never turns into zero, where the generator would stick.
    uint32_t m = state;
    m ^= m << 13;
    m ^= m >> 17;
    m ^= m << 5;
    uint32_t o = m;
    o ^= o << 13;
    o ^= o >> 17;
    o ^= o << 5;
    state = o;
    constexpr float scale = 4.656612873077392578125e-10f; // 2^-31
    return ((float) (int32_t) o * scale + (float) (int32_t) m * scale) * 0.5f * 0.02f;
}

float PT2399DSMModelReference::processSample (float x)
{
    const float a = preFilter.processSample (x + feedbackAmount * feedbackSample);
    onePoleState += (a - onePoleState) * onePoleCoeff;

    const float dd = std::max (drive, 0.001f);
    const float y = std::tanh (onePoleState * dd) / dd;

    const double ticksPerSample = dsmClockHz / sampleRate;
    tickPhase += ticksPerSample;

    float sum = 0.0f;
    int ticks = 0;

    while (tickPhase >= 1.0)
    {
        tickPhase -= 1.0;
        // Places the tick between the previous driven sample and this one. From phase 0 with 6.36
        // ticks per sample, the first tick lands at 0.157 and the sixth at 0.943; the 0.36 left
        // over carries into the next sample.
        const float frac = std::clamp ((float) (1.0 - tickPhase / ticksPerSample), 0.0f, 1.0f);
        const float u = prevDriven + (y - prevDriven) * frac;
        const float fb = lastBit == 1 ? 0.7f : -0.7f;
        const float dither = drawDither (rngState);

        integrator1 = ((dither + (u * inputGain - fb)) * 0.8f * dsmGain + integrator1) * 0.9995f;
        integrator2 = (integrator1 * 0.4f + integrator2) * 0.999f;
        lastBit = integrator2 >= 0.0f ? 1 : 0;

        uint32_t& word = bitRing[(size_t) (bitPos >> 5)];
        const uint32_t mask = 1u << (bitPos & 31);
        // Read before the new bit takes its place, so the old one is exactly bitCount ticks old.
        const bool old = (word & mask) != 0;
        word = lastBit != 0 ? (word | mask) : (word & ~mask);

        if (++bitPos == bitCount)
            bitPos = 0;

        const float level = old ? 0.7f : -0.7f;
        demod1 += (level - demod1) * demodCoeff;
        sum += demod1;
        ++ticks;
    }

    prevDriven = y;

    // A slow clock can leave a sample without a tick: factor 1 at 100 kOhm runs at about 37491 Hz,
    // 0.78 ticks per sample at 48000 Hz. The demodulator then holds its value.
    const float w = ticks > 0 ? sum / (float) ticks : demod1;
    const float p = postFilter.processSample (w);

    const float out = dcBlockerCoeff * dcPrevOut + (p - dcPrevIn);
    dcPrevIn = p;
    dcPrevOut = out;

    const float h = out * makeupGain;
    // High-passed and kept for the next call, so feedback arrives one sample later than the ring
    // alone would give. The makeup gain acts only in this loop, not on the returned sample.
    feedbackSample = (h + hpfPrevOut - hpfPrevIn) * hpfAlpha;
    hpfPrevIn = h;
    hpfPrevOut = feedbackSample;

    return out * outputGain;
}
