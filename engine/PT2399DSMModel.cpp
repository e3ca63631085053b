#include "engine/PT2399DSMModel.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

#include <immintrin.h>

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

PT2399DSMModel::PT2399DSMModel (int factor)
    : oversampleFactor (factor)
{
}

PT2399DSMModel::~PT2399DSMModel() = default;

float PT2399DSMModel::limitCutoffForRate (float cutoffHz, double rate) noexcept
{
    if (rate < 28000.0)
        return std::min (cutoffHz, (float) (rate * 0.45));
    return cutoffHz;
}

void PT2399DSMModel::prepare (double newSampleRate)
{
    sampleRate = newSampleRate;
    setLowPass (preFilter, sampleRate, limitCutoffForRate (toneCutoffHz, sampleRate), 0.9f);
    onePoleCoeff = 1.0f - std::exp (-twoPi * toneCutoffHz / (float) sampleRate);
    bitCount = oversampleFactor * 44000;
    dcBlockerCoeff = 1.0f - 62.831856f / (float) sampleRate;
    // Alternating bits, tick after tick: what the modulator settles to in
    // silence. A ring of 0 bits would read back as a full-scale step for
    // one delay after every prepare, and the step back one delay later.
    bitRing.assign ((size_t) (bitCount + 31) / 32, 0x55555555u);
    bitPos = 0;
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
    dither.reset (0x12345678u);
    ticksSincePrepare = 0;
}

void PT2399DSMModel::setBrightness (float brightness)
{
    const float b = clampSetting (brightness, 0.0f, 1.0f);
    toneCutoffHz = std::pow (2.0f, b) * 7000.0f;
    demodCutoffScale = std::pow (1.1363636f, b) * 220000.0f;
    updatePostFilter();
    updateDemodCoefficient();
}

void PT2399DSMModel::setBoostActivated (bool activated)
{
    boostOff = ! activated;
    updateDelay();
}

void PT2399DSMModel::setFeedbackHpf (float hz)
{
    feedbackHpfHz = clampSetting (hz, 10.0f, 440.0f);
    updateHpfAlpha();
}

void PT2399DSMModel::updateHpfAlpha()
{
    if (sampleRate <= 0.0)
    {
        hpfAlpha = 1.0f;
        return;
    }

    const float rc = 1.0f / (twoPi * feedbackHpfHz);
    hpfAlpha = rc / (rc + 1.0f / (float) sampleRate);
}

void PT2399DSMModel::setRpin6 (float kOhm)
{
    rpin6KOhm = clampSetting (kOhm, 0.5f, 100.0f);
    updateDelay();
    updateDemodCoefficient();
}

void PT2399DSMModel::setFeedback (float amount)
{
    feedbackAmount = clampSetting (amount, 0.0f, 2.0f);
}

void PT2399DSMModel::setC3 (float nF)
{
    c3Nf = clampSetting (nF, 22.0f, 150.0f);
    dsmGain = 100.0f / c3Nf;
}

void PT2399DSMModel::setC6 (float nF)
{
    c6Nf = clampSetting (nF, 22.0f, 150.0f);
    updateDemodCoefficient();
}

void PT2399DSMModel::updateDelay()
{
    const float ms = rpin6KOhm * 11.46f + 29.7f;
    dsmClockHz = 683.21 / (double) ms * 1000000.0 / 15.5 * (double) oversampleFactor;
    const float d = (ms - 31.0f) / 315.0f;
    inputGain = 0.68f - 0.08f * d;
    makeupGain = 1.0f / std::max (inputGain, 0.06f);
    drive = boostOff ? 2.0f * d + 1.0f : 0.9f * d + 0.5f;
    updatePostFilter();
}

void PT2399DSMModel::setLowPass (LowPass& filter, double rate, float cutoffHz, float q)
{
    // The same numbers makeLowPass would put into a new object, written into
    // the filter's own coefficient object: its array keeps its storage, so
    // nothing is allocated.
    filter.coefficients = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (rate, cutoffHz, q);
}

void PT2399DSMModel::updatePostFilter()
{
    const float cutoff = limitCutoffForRate (toneCutoffHz, sampleRate);

    if (cutoff == postFilterCutoff && sampleRate == postFilterRate)
        return;

    postFilterCutoff = cutoff;
    postFilterRate = sampleRate;
    setLowPass (postFilter, sampleRate, cutoff, 0.707f);
}

void PT2399DSMModel::updateDemodCoefficient()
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

float PT2399DSMModel::drawDither (uint32_t& state) noexcept
{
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


//==============================================================================
// The tick loop.
//
// Per tick the modulator's bit depends on the previous bit through the first
// integrator's input. Both possible inputs (previous bit 1 and 0) are made
// ahead, both candidate integrator updates are computed side by side, and
// the previous bit only picks one afterwards, so that the bit is not on the
// serial chain. Both channels sit in the lanes of one vector (their clock,
// ring position and dither are the same); the ring is read and written a
// word at a time. Every value is computed with the same operations in the
// same order as the plain model, so every float is the same.

namespace
{
    using Float4 = float __attribute__ ((vector_size (16)));
    using Int4 = int32_t __attribute__ ((vector_size (16)));
    using Uint4 = uint32_t __attribute__ ((vector_size (16)));

    using Float8 = float __attribute__ ((vector_size (32)));
    using Double4 = double __attribute__ ((vector_size (32)));
    using Double2 = double __attribute__ ((vector_size (16)));

    inline Float4 splat (float v) noexcept { return Float4 { v, v, v, v }; }

    // Two floats into lanes 0 and 1, zeros above.
    inline Float4 loadPair (const float* p) noexcept
    {
        return (Float4) _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (p));
    }

    // std::clamp (v, 0, 1) for values that are neither NaN nor -0 (a tick's
    // position, 1 - left / ticksPerSample, never is).
    inline Float4 clampUnit (Float4 v) noexcept
    {
        return (Float4) _mm_min_ps (_mm_max_ps ((__m128) v, _mm_setzero_ps()), _mm_set1_ps (1.0f));
    }

    // One xorshift32 draw, in place, of one state or of several side by side
    // (by reference: the AVX2 build's 32-byte states never pass by value).
    template <typename State>
    constexpr void xorshiftInPlace (State& s) noexcept
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
    }

    constexpr uint32_t xorshift (uint32_t s) noexcept
    {
        xorshiftInPlace (s);
        return s;
    }

    // The generator is linear over GF(2): a jump of n draws is a 32x32 bit
    // matrix, kept as four tables of 256 entries (one per state byte).
    using JumpTable = std::array<std::array<uint32_t, 256>, 4>;

    constexpr JumpTable makeJumpTable (int draws)
    {
        std::array<uint32_t, 32> columns {};
        for (int bit = 0; bit < 32; ++bit)
        {
            uint32_t s = 1u << bit;
            for (int i = 0; i < draws; ++i)
                s = xorshift (s);
            columns[(size_t) bit] = s;
        }

        JumpTable table {};
        for (size_t byte = 0; byte < 4; ++byte)
            for (uint32_t v = 0; v < 256; ++v)
                for (uint32_t bit = 0; bit < 8; ++bit)
                    if ((v >> bit) & 1u)
                        table[byte][v] ^= columns[byte * 8 + bit];
        return table;
    }

    inline uint32_t jump (const JumpTable& t, uint32_t s) noexcept
    {
        return t[0][s & 0xffu] ^ t[1][(s >> 8) & 0xffu] ^ t[2][(s >> 16) & 0xffu] ^ t[3][s >> 24];
    }

    using Dither = PT2399DSMModel::DitherSource;

    // Two draws per tick: one stream's stretch, and the seven stretches that
    // the other streams cover while one is used.
    constexpr JumpTable jumpOneSpan = makeJumpTable (2 * Dither::span);
    constexpr JumpTable jumpOtherSpans = makeJumpTable (2 * Dither::span * (Dither::streams - 1));

    // drawDither's ((o * 2^-31 + m * 2^-31) * 0.5) * 0.02 in two operations
    // with the same result: scaling by powers of two is exact here (no value
    // comes near the subnormals), so only the sum o + m and the product with
    // 0.02 round, as they do there.
    constexpr float ditherScale = 0.02f * 2.3283064365386962890625e-10f; // 0.02 * 2^-32

    // Ticks per sample below which the tick loop takes its tick-by-tick
    // path (measured: from about two ticks per sample up, the ahead pass
    // gains).
    constexpr double fewTicksPerSample = 2.0;

    // Under flush-to-zero a tiny negative second-integrator sum becomes -0
    // once multiplied by 0.999, and -0 gives the bit 1. The bit is taken from
    // the sum before that multiply, against the most negative sum that still
    // flushes (0 when nothing flushes), found once by trying.
    float flushThreshold() noexcept
    {
        static const float threshold = []
        {
            volatile float gain = 0.999f;
            float s = -std::numeric_limits<float>::min();
            float last = 0.0f;

            for (int i = 0; i < (1 << 20); ++i)
            {
                const volatile float product = s * gain;
                if (product < 0.0f)
                    break;
                last = s;
                s = std::nextafter (s, -1.0f);
            }
            return last;
        }();
        return threshold;
    }

    float signThreshold() noexcept
    {
        constexpr unsigned flushToZero = 0x8000;
        return (_mm_getcsr() & flushToZero) != 0 ? flushThreshold() : 0.0f;
    }

    // A word's bits moved to the even bit positions of a 64-bit word.
    inline uint64_t spreadBits (uint32_t word) noexcept
    {
        uint64_t x = word;
        x = (x | (x << 16)) & 0x0000ffff0000ffffull;
        x = (x | (x << 8)) & 0x00ff00ff00ff00ffull;
        x = (x | (x << 4)) & 0x0f0f0f0f0f0f0f0full;
        x = (x | (x << 2)) & 0x3333333333333333ull;
        x = (x | (x << 1)) & 0x5555555555555555ull;
        return x;
    }

    // The even or odd bits of a word, packed down.
    inline uint32_t takeEvenBits (uint64_t x) noexcept
    {
        x &= 0x5555555555555555ull;
        x = (x | (x >> 1)) & 0x3333333333333333ull;
        x = (x | (x >> 2)) & 0x0f0f0f0f0f0f0f0full;
        x = (x | (x >> 4)) & 0x00ff00ff00ff00ffull;
        x = (x | (x >> 8)) & 0x0000ffff0000ffffull;
        x = (x | (x >> 16)) & 0x00000000ffffffffull;
        return (uint32_t) x;
    }

    std::atomic<bool> baselineForced { false };
}

void PT2399DSMModel::DitherSource::reset (uint32_t seed) noexcept
{
    lanes[0] = seed;
    for (size_t i = 1; i < (size_t) streams; ++i)
        lanes[i] = jump (jumpOneSpan, lanes[i - 1]);
    front = 0;
    next = size;
    produced = 0;
}

inline void PT2399DSMModel::DitherSource::produce() noexcept
{
    float* const out = values[front ^ 1];
    Uint4 s[2];
    std::memcpy (s, lanes, sizeof (s));

    for (size_t half = 0; half < 2; ++half)
    {
        Float4 d[4];
        for (size_t k = 0; k < 4; ++k)
        {
            Uint4 m = s[half];
            xorshiftInPlace (m);
            Uint4 o = m;
            xorshiftInPlace (o);
            s[half] = o;
            d[k] = (__builtin_convertvector ((Int4) o, Float4) + __builtin_convertvector ((Int4) m, Float4)) * ditherScale;
        }

        // Four ticks of four streams, turned so that each stream's four
        // consecutive values land together in its stretch.
        const Float4 t0 = __builtin_shufflevector (d[0], d[1], 0, 4, 1, 5);
        const Float4 t1 = __builtin_shufflevector (d[2], d[3], 0, 4, 1, 5);
        const Float4 t2 = __builtin_shufflevector (d[0], d[1], 2, 6, 3, 7);
        const Float4 t3 = __builtin_shufflevector (d[2], d[3], 2, 6, 3, 7);
        const Float4 rows[4] { __builtin_shufflevector (t0, t1, 0, 1, 4, 5), __builtin_shufflevector (t0, t1, 2, 3, 6, 7),
                               __builtin_shufflevector (t2, t3, 0, 1, 4, 5), __builtin_shufflevector (t2, t3, 2, 3, 6, 7) };

        for (size_t k = 0; k < 4; ++k)
            std::memcpy (out + (half * 4 + k) * (size_t) span + (size_t) produced, &rows[k], sizeof (Float4));
    }

    std::memcpy (lanes, s, sizeof (s));
    produced += 4;

    // The buffer is whole: each stream moves on past the other seven's stretches.
    if (produced == span)
        for (auto& lane : lanes)
            lane = jump (jumpOtherSpans, lane);
}

void PT2399DSMModel::DitherSource::nextBuffer() noexcept
{
    while (produced < span)
        produce();
    front ^= 1;
    next = 0;
    produced = 0;
}

struct PT2399DSMModel::Kernel
{
    // The stages around the ticks, for both channels side by side: lanes 0
    // and 1 hold the channels (the same channel twice for mono), lanes 2 and
    // 3 repeat them. Each lane runs the plain model's operations in its
    // order; the filters run JUCE's IIR arithmetic.
    struct SampleStages
    {
        static Float4 quad (float l, float r) noexcept { return Float4 { l, r, l, r }; }

        template <typename Get>
        static Float4 quadOf (const PT2399DSMModel& a, const PT2399DSMModel& b, Get get) noexcept
        {
            return quad (get (a), get (b));
        }

        struct Filter
        {
            Float4 c[5];
            Float4 s1, s2;

            void load (const LowPass& l, const LowPass& r) noexcept
            {
                const float* const cl = l.coefficients.getRawCoefficients();
                const float* const cr = r.coefficients.getRawCoefficients();
                for (size_t i = 0; i < 5; ++i)
                    c[i] = quad (cl[i], cr[i]);
                s1 = quad (l.state[0], r.state[0]);
                s2 = quad (l.state[1], r.state[1]);
            }

            void store (LowPass& f, int lane) const noexcept
            {
                f.state[0] = s1[lane];
                f.state[1] = s2[lane];
            }

            Float4 process (Float4 x) noexcept
            {
                const Float4 out = c[0] * x + s1;
                s1 = c[1] * x - c[3] * out + s2;
                s2 = c[2] * x - c[4] * out;
                return out;
            }
        };

        Filter pre, post;
        Float4 feedbackAmount, onePoleCoeff, onePoleState, drive;
        Float4 dcCoeff, dcPrevIn, dcPrevOut, makeupGain, hpfAlpha, hpfPrevIn, hpfPrevOut, feedback, outputGain;

        SampleStages (const PT2399DSMModel& a, const PT2399DSMModel& b) noexcept
        {
            pre.load (a.preFilter, b.preFilter);
            post.load (a.postFilter, b.postFilter);
            feedbackAmount = quadOf (a, b, [] (auto& m) { return m.feedbackAmount; });
            onePoleCoeff = quadOf (a, b, [] (auto& m) { return m.onePoleCoeff; });
            onePoleState = quadOf (a, b, [] (auto& m) { return m.onePoleState; });
            drive = quadOf (a, b, [] (auto& m) { return std::max (m.drive, 0.001f); });
            dcCoeff = quadOf (a, b, [] (auto& m) { return m.dcBlockerCoeff; });
            dcPrevIn = quadOf (a, b, [] (auto& m) { return m.dcPrevIn; });
            dcPrevOut = quadOf (a, b, [] (auto& m) { return m.dcPrevOut; });
            makeupGain = quadOf (a, b, [] (auto& m) { return m.makeupGain; });
            hpfAlpha = quadOf (a, b, [] (auto& m) { return m.hpfAlpha; });
            hpfPrevIn = quadOf (a, b, [] (auto& m) { return m.hpfPrevIn; });
            hpfPrevOut = quadOf (a, b, [] (auto& m) { return m.hpfPrevOut; });
            feedback = quadOf (a, b, [] (auto& m) { return m.feedbackSample; });
            outputGain = quadOf (a, b, [] (auto& m) { return m.outputGain; });
        }

        void store (PT2399DSMModel& m, int lane) const noexcept
        {
            pre.store (m.preFilter, lane);
            post.store (m.postFilter, lane);
            m.onePoleState = onePoleState[lane];
            m.dcPrevIn = dcPrevIn[lane];
            m.dcPrevOut = dcPrevOut[lane];
            m.hpfPrevIn = hpfPrevIn[lane];
            m.hpfPrevOut = hpfPrevOut[lane];
            m.feedbackSample = feedback[lane];
        }

        // Steps 1 to 3 of a sample: input and feedback through the
        // pre-filter, the one-pole smoothing and the drive.
        template <int channels>
        Float4 driveStage (Float4 x) noexcept
        {
            const Float4 a = pre.process (x + feedbackAmount * feedback);
            onePoleState = onePoleState + (a - onePoleState) * onePoleCoeff;
            const Float4 t = onePoleState * drive;
            const float l = std::tanh (t[0]);
            const float r = channels == 2 ? std::tanh (t[1]) : l;
            return quad (l, r) / drive;
        }

        // What follows the ticks: post-filter, DC blocker, feedback high-pass.
        Float4 outputStage (Float4 w) noexcept
        {
            const Float4 p = post.process (w);
            const Float4 out = dcCoeff * dcPrevOut + (p - dcPrevIn);
            dcPrevIn = p;
            dcPrevOut = out;
            const Float4 h = out * makeupGain;
            feedback = (h + hpfPrevOut - hpfPrevIn) * hpfAlpha;
            hpfPrevIn = h;
            hpfPrevOut = feedback;
            return out * outputGain;
        }
    };

    // DitherSource::produce with all eight streams in one 32-byte vector
    // (the AVX2 build).
    static inline __attribute__ ((always_inline)) void produceWide (Dither& source) noexcept
    {
        using Uint8 = uint32_t __attribute__ ((vector_size (32)));
        using Int8 = int32_t __attribute__ ((vector_size (32)));
        float* const out = source.values[source.front ^ 1];
        Uint8 s;
        std::memcpy (&s, source.lanes, sizeof (s));

        Float8 d[4];
        for (size_t k = 0; k < 4; ++k)
        {
            Uint8 m = s;
            xorshiftInPlace (m);
            Uint8 o = m;
            xorshiftInPlace (o);
            s = o;
            d[k] = (__builtin_convertvector ((Int8) o, Float8) + __builtin_convertvector ((Int8) m, Float8)) * ditherScale;
        }

        // Turned so that each stream's four values land together: rows of
        // streams (0, 4), (1, 5), (2, 6), (3, 7).
        const Float8 t0 = __builtin_shufflevector (d[0], d[1], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 t1 = __builtin_shufflevector (d[2], d[3], 0, 8, 1, 9, 4, 12, 5, 13);
        const Float8 t2 = __builtin_shufflevector (d[0], d[1], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 t3 = __builtin_shufflevector (d[2], d[3], 2, 10, 3, 11, 6, 14, 7, 15);
        const Float8 rows[4] { __builtin_shufflevector (t0, t1, 0, 1, 8, 9, 4, 5, 12, 13),
                               __builtin_shufflevector (t0, t1, 2, 3, 10, 11, 6, 7, 14, 15),
                               __builtin_shufflevector (t2, t3, 0, 1, 8, 9, 4, 5, 12, 13),
                               __builtin_shufflevector (t2, t3, 2, 3, 10, 11, 6, 7, 14, 15) };

        for (size_t k = 0; k < 4; ++k)
        {
            std::memcpy (out + k * (size_t) Dither::span + (size_t) source.produced, &rows[k], sizeof (Float4));
            std::memcpy (out + (k + 4) * (size_t) Dither::span + (size_t) source.produced,
                         reinterpret_cast<const float*> (&rows[k]) + 4, sizeof (Float4));
        }

        std::memcpy (source.lanes, &s, sizeof (s));
        source.produced += 4;

        if (source.produced == Dither::span)
            for (auto& lane : source.lanes)
                lane = jump (jumpOtherSpans, lane);
    }

    // One block for one or two channels. Lanes 0 and 1 hold the channels
    // (the same channel twice for mono), lanes 2 and 3 repeat them.
    // a where the mask is all ones, b where it is all zeros.
    template <bool avx>
    static inline __attribute__ ((always_inline)) Float4 select (Int4 mask, Float4 a, Float4 b) noexcept
    {
        if constexpr (avx)
        {
            // One blend by the mask's sign bit (the AVX build only; the
            // compiler would test the mask against zero first).
            Float4 r;
            asm ("vblendvps %3, %1, %2, %0" : "=x" (r) : "x" (a), "x" (b), "x" (mask));
            return r;
        }
        else
            return (Float4) _mm_or_ps (_mm_and_ps ((__m128) mask, (__m128) a), _mm_andnot_ps ((__m128) mask, (__m128) b));
    }

    // The first integrator's input for previous bit 1 and for 0, from the
    // tick's scaled input and its dither, as the plain model forms it.
    template <typename Vector>
    static inline __attribute__ ((always_inline)) void integratorInputs (const Vector& scaled, const Vector& dith, const Vector& gain,
                                                                          Vector& ifOne, Vector& ifZero) noexcept
    {
        ifOne = ((dith + (scaled - 0.7f)) * 0.8f) * gain;
        ifZero = ((dith + (scaled - -0.7f)) * 0.8f) * gain;
    }

    // One modulator tick from its first-integrator inputs for previous bit
    // 1 and 0: both candidate updates; the previous bit's mask picks the
    // sum, whose sign test gives the next mask.
    template <bool avx>
    static inline __attribute__ ((always_inline)) void tick (Float4 ifOne, Float4 ifZero, Float4& integ1, Float4& integ2,
                                                              Int4& bits, Float4 threshold) noexcept
    {
        const Float4 i1IfOne = (ifOne + integ1) * 0.9995f;
        const Float4 i1IfZero = (ifZero + integ1) * 0.9995f;
        const Float4 sumIfOne = i1IfOne * 0.4f + integ2;
        const Float4 sumIfZero = i1IfZero * 0.4f + integ2;
        const Float4 sum2 = select<avx> (bits, sumIfOne, sumIfZero);
        integ1 = select<avx> (bits, i1IfOne, i1IfZero);
        integ2 = sum2 * 0.999f;
        bits = sum2 >= threshold;
    }

    template <int channels, bool avx, bool fewTicks>
    static inline __attribute__ ((always_inline)) void run (PT2399DSMModel* const* models, float* const* io, int n) noexcept
    {
        PT2399DSMModel& a = *models[0];
        PT2399DSMModel& b = *models[channels - 1];

        const double ticksPerSample = a.dsmClockHz / a.sampleRate;
        double tickPhase = a.tickPhase;
        int bitPos = a.bitPos;
        const int bitCount = a.bitCount;
        uint64_t ticksRun = 0;
        uint32_t* const ringA = a.bitRing.data();
        uint32_t* const ringB = b.bitRing.data();

        // The chain's vectors hold the two channels in lanes 0 and 1 (the
        // same channel twice for mono); lanes 2 and 3 stay exactly zero.
        auto pair = [] (float l, float r) { return Float4 { l, r, 0.0f, 0.0f }; };
        Float4 integ1 = pair (a.integrator1, b.integrator1);
        Float4 integ2 = pair (a.integrator2, b.integrator2);
        Float4 demod = pair (a.demod1, b.demod1);
        Int4 bits = Int4 { -a.lastBit, -b.lastBit, 0, 0 };
        const Float4 inputGain4 { a.inputGain, b.inputGain, a.inputGain, b.inputGain };
        const Float4 dsmGain4 { a.dsmGain, b.dsmGain, a.dsmGain, b.dsmGain };
        const Float4 demodCoeff = pair (a.demodCoeff, b.demodCoeff);
        const Float4 dsmGainPair = pair (a.dsmGain, b.dsmGain);
        const Float4 threshold = splat (signThreshold());
        Float4 prevDriven = SampleStages::quad (a.prevDriven, b.prevDriven);
        SampleStages stages (a, b);

        // The levels of the bits written a ring ago, +0.7 or -0.7, indexed
        // by the left bit plus twice the right bit.
        alignas (16) static constexpr float levelTable[4][4] { { -0.7f, -0.7f, 0.0f, 0.0f }, { 0.7f, -0.7f, 0.0f, 0.0f },
                                                                { -0.7f, 0.7f, 0.0f, 0.0f }, { 0.7f, 0.7f, 0.0f, 0.0f } };

        // A run's first-integrator inputs for previous bit 1 and 0, two
        // floats (left, right) per tick, made ahead four ticks at a time.
        alignas (32) float inputsIfOne[2 * 32];
        alignas (32) float inputsIfZero[2 * 32];

        for (int s = 0; s < n; ++s)
        {
            const Float4 driven = stages.driveStage<channels> (SampleStages::quad (io[0][s], io[channels - 1][s]));

            const double phase = tickPhase + ticksPerSample;
            // The plain loop subtracts 1 while the phase is at least 1; each
            // subtraction is exact, so the count is the whole part.
            const int ticks = phase >= 1.0 ? (int) phase : 0;

            const Float4 from4 = prevDriven;
            const Float4 step4 = driven - prevDriven;
            Float4 sum = splat (0.0f);

            if constexpr (fewTicks)
            {
                // Tick by tick, each bit read and written in place: at so few
                // ticks per sample the work done ahead for a run of ticks and
                // the ring word's bits spread and packed cost more than they
                // save. Lanes 2 and 3 of the inputs come out as zeros (the
                // gain is 0 there).
                const Float4 fromPair = __builtin_shufflevector (from4, splat (0.0f), 0, 1, 4, 4);
                const Float4 stepPair = __builtin_shufflevector (step4, splat (0.0f), 0, 1, 4, 4);

                for (int k = 1; k <= ticks; ++k)
                {
                    const double left = phase - (double) k;
                    const Float4 frac = splat (std::clamp ((float) (1.0 - left / ticksPerSample), 0.0f, 1.0f));
                    const Float4 scaled = (fromPair + stepPair * frac) * inputGain4;
                    const Float4 dith = splat (a.dither.take());
                    Float4 ifOne, ifZero;
                    integratorInputs (scaled, dith, dsmGainPair, ifOne, ifZero);

                    tick<avx> (ifOne, ifZero, integ1, integ2, bits, threshold);

                    uint32_t& wordA = ringA[bitPos >> 5];
                    uint32_t& wordB = ringB[bitPos >> 5];
                    const int shift = bitPos & 31;
                    const uint32_t oldA = wordA, oldB = wordB;
                    const uint32_t newPair = (uint32_t) _mm_movemask_ps ((__m128) bits);
                    wordA = (oldA & ~(1u << shift)) | ((newPair & 1u) << shift);
                    if (channels == 2)
                        wordB = (oldB & ~(1u << shift)) | (((newPair >> 1) & 1u) << shift);

                    if (++bitPos == bitCount)
                        bitPos = 0;

                    Float4 level;
                    std::memcpy (&level, levelTable[((oldA >> shift) & 1u) | (((oldB >> shift) & 1u) << 1)], sizeof (level));
                    demod = demod + (level - demod) * demodCoeff;
                    sum = sum + demod;
                }
            }
            else
            {
                for (int done = 0; done < ticks;)
                {
                    const int shift = bitPos & 31;
                    const int run = std::min ({ ticks - done, 32 - shift, a.dither.available() });
                    const float* const dither = a.dither.current();

                    const int word = bitPos >> 5;
                    const uint32_t runMask = (run == 32 ? ~0u : ((1u << run) - 1u)) << shift;

                    uint64_t oldPairs = spreadBits (ringA[word] >> shift) | (spreadBits (ringB[word] >> shift) << 1);
                    uint64_t written = 0;

                    if constexpr (avx)
                    {
                        if (a.dither.produced < Dither::span)
                            produceWide (a.dither);
                    }
                    else
                    {
                        a.dither.produceAhead();
                    }

                    // Everything that does not depend on the previous bit, ahead of
                    // the serial chain, four ticks at a time (a group may run past
                    // the run's end: those values are not used). Where each tick
                    // falls between the previous sample and this one, the input
                    // interpolated there, and the first integrator's input for
                    // either previous bit.
                    if constexpr (avx)
                    {
                        const Float8 from8 = __builtin_shufflevector (from4, from4, 0, 1, 2, 3, 0, 1, 2, 3);
                        const Float8 step8 = __builtin_shufflevector (step4, step4, 0, 1, 2, 3, 0, 1, 2, 3);
                        const Float8 inputGain8 = __builtin_shufflevector (inputGain4, inputGain4, 0, 1, 2, 3, 0, 1, 2, 3);
                        const Float8 dsmGain8 = __builtin_shufflevector (dsmGain4, dsmGain4, 0, 1, 2, 3, 0, 1, 2, 3);
                        Double4 tickNumbers = Double4 { 1.0, 2.0, 3.0, 4.0 } + (double) done;
                        for (int r = 0; r < run; r += 4)
                        {
                            const Double4 left = phase - tickNumbers;
                            tickNumbers += 4.0;
                            const Float4 f = clampUnit (__builtin_convertvector (1.0 - left / ticksPerSample, Float4));
                            const Float4 d = (Float4) _mm_loadu_ps (dither + r);
                            const Float8 frac = __builtin_shufflevector (f, f, 0, 0, 1, 1, 2, 2, 3, 3);
                            const Float8 dith = __builtin_shufflevector (d, d, 0, 0, 1, 1, 2, 2, 3, 3);

                            const Float8 u = from8 + step8 * frac;
                            const Float8 scaled = u * inputGain8;
                            Float8 ifOne, ifZero;
                            integratorInputs (scaled, dith, dsmGain8, ifOne, ifZero);
                            std::memcpy (inputsIfOne + 2 * r, &ifOne, sizeof (ifOne));
                            std::memcpy (inputsIfZero + 2 * r, &ifZero, sizeof (ifZero));
                        }
                    }
                    else
                    {
                        Double2 tickNumbers = Double2 { 1.0, 2.0 } + (double) done;
                        for (int r = 0; r < run; r += 2)
                        {
                            const Double2 left = phase - tickNumbers;
                            tickNumbers += 2.0;
                            const Float4 f = clampUnit ((Float4) _mm_cvtpd_ps ((__m128d) (1.0 - left / ticksPerSample)));
                            const Float4 frac = (Float4) _mm_unpacklo_ps ((__m128) f, (__m128) f);
                            const Float4 d = loadPair (dither + r);
                            const Float4 dith = (Float4) _mm_unpacklo_ps ((__m128) d, (__m128) d);

                            const Float4 u = from4 + step4 * frac;
                            const Float4 scaled = u * inputGain4;
                            Float4 ifOne, ifZero;
                            integratorInputs (scaled, dith, dsmGain4, ifOne, ifZero);
                            std::memcpy (inputsIfOne + 2 * r, &ifOne, sizeof (ifOne));
                            std::memcpy (inputsIfZero + 2 * r, &ifZero, sizeof (ifZero));
                        }
                    }

                    for (int r = 0; r < run; ++r)
                    {
                        tick<avx> (loadPair (inputsIfOne + 2 * r), loadPair (inputsIfZero + 2 * r), integ1, integ2, bits, threshold);
                        written |= (uint64_t) (_mm_movemask_ps ((__m128) bits) & 3) << (2 * r);

                        Float4 level;
                        std::memcpy (&level, levelTable[oldPairs & 3u], sizeof (level));
                        oldPairs >>= 2;
                        demod = demod + (level - demod) * demodCoeff;
                        sum = sum + demod;
                    }

                    ringA[word] = (ringA[word] & ~runMask) | (takeEvenBits (written) << shift);
                    if (channels == 2)
                        ringB[word] = (ringB[word] & ~runMask) | (takeEvenBits (written >> 1) << shift);

                    bitPos += run;
                    if (bitPos == bitCount)
                        bitPos = 0;

                    a.dither.consume (run);
                    done += run;
                }
            }

            tickPhase = phase - (double) ticks;
            ticksRun += (uint64_t) ticks;

            const Float4 w = ticks > 0 ? sum / splat ((float) ticks) : demod;
            const Float4 out = stages.outputStage (__builtin_shufflevector (w, w, 0, 1, 0, 1));
            io[0][s] = out[0];
            if (channels == 2)
                io[1][s] = out[1];

            prevDriven = driven;
        }

        for (int c = 0; c < channels; ++c)
        {
            auto& m = *models[c];
            m.tickPhase = tickPhase;
            m.bitPos = bitPos;
            m.ticksSincePrepare += ticksRun;
            m.integrator1 = integ1[c];
            m.integrator2 = integ2[c];
            m.lastBit = bits[c] != 0 ? 1 : 0;
            m.demod1 = demod[c];
            m.prevDriven = prevDriven[c];
            stages.store (m, c);
        }

        if (channels == 2)
            b.dither = a.dither;
    }

    static bool fewTicks (const PT2399DSMModel& m) noexcept
    {
        return m.dsmClockHz / m.sampleRate < fewTicksPerSample;
    }

    template <int channels>
    static void runBaseline (PT2399DSMModel* const* models, float* const* io, int n) noexcept
    {
        if (fewTicks (*models[0]))
            run<channels, false, true> (models, io, n);
        else
            run<channels, false, false> (models, io, n);
    }

    template <int channels>
    __attribute__ ((target ("avx2"))) static void runAvx2 (PT2399DSMModel* const* models, float* const* io, int n) noexcept
    {
        if (fewTicks (*models[0]))
            run<channels, true, true> (models, io, n);
        else
            run<channels, true, false> (models, io, n);
    }

    static bool useAvx2() noexcept
    {
        static const bool supported = __builtin_cpu_supports ("avx2") != 0;
        return supported && ! baselineForced.load (std::memory_order_relaxed);
    }

    template <int channels>
    static void dispatch (PT2399DSMModel* const* models, float* const* io, int n) noexcept
    {
        if (useAvx2())
            runAvx2<channels> (models, io, n);
        else
            runBaseline<channels> (models, io, n);
    }
};

void PT2399DSMModel::forceBaselineKernel (bool force) noexcept
{
    baselineForced.store (force, std::memory_order_relaxed);
}

bool PT2399DSMModel::isUsingAvx2Kernel() noexcept
{
    return Kernel::useAvx2();
}

float PT2399DSMModel::processSample (float x)
{
    PT2399DSMModel* const models[1] { this };
    float* const io[1] { &x };
    Kernel::dispatch<1> (models, io, 1);
    return x;
}

void PT2399DSMModel::processBlock (float* samples, int n) noexcept
{
    PT2399DSMModel* const models[1] { this };
    float* const io[1] { samples };
    Kernel::dispatch<1> (models, io, n);
}

void PT2399DSMModel::processStereo (PT2399DSMModel& left, PT2399DSMModel& right,
                                    float* leftSamples, float* rightSamples, int n) noexcept
{
    const bool inStep = left.oversampleFactor == right.oversampleFactor
                     && left.bitCount == right.bitCount
                     && left.sampleRate == right.sampleRate
                     && left.dsmClockHz == right.dsmClockHz
                     && left.tickPhase == right.tickPhase
                     && left.bitPos == right.bitPos
                     && left.ticksSincePrepare == right.ticksSincePrepare;

    if (! inStep)
    {
        left.processBlock (leftSamples, n);
        right.processBlock (rightSamples, n);
        return;
    }

    PT2399DSMModel* const models[2] { &left, &right };
    float* const io[2] { leftSamples, rightSamples };
    Kernel::dispatch<2> (models, io, n);
}
