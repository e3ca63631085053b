#include "engine/PT2399DSMModel.h"
#include "reference/ModelWorkload.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    constexpr int allFactors[] = { 1, 2, 4, 8, 16, 32 };

    using Settings = ModelWorkload::Settings;

    // Feedback, brightness and boost off: the plainest delay.
    Settings plain (float rpin6 = 10.0f)
    {
        Settings s;
        s.rpin6 = rpin6;
        s.feedback = 0.0f;
        s.brightness = 0.0f;
        s.boost = false;
        return s;
    }

    std::unique_ptr<PT2399DSMModel> makeModel (int factor, double rate, const Settings& s)
    {
        auto m = std::make_unique<PT2399DSMModel> (factor);
        m->prepare (rate);
        ModelWorkload::applySettings (*m, s);
        return m;
    }

    std::vector<float> run (PT2399DSMModel& m, const std::vector<float>& input)
    {
        std::vector<float> out (input.size());
        for (size_t i = 0; i < input.size(); ++i)
            out[i] = m.processSample (input[i]);
        return out;
    }

    double nominalDelaySeconds (float rpin6)
    {
        return (double) (rpin6 * 11.46f + 29.7f) * 0.998229 / 1000.0;
    }

    // A short rectangular click, long enough to stand out of the
    // modulator's idle noise at 1x.
    constexpr double clickSeconds = 0.0005;

    std::vector<float> clickAt (size_t length, size_t position, double rate)
    {
        std::vector<float> x (length, 0.0f);
        const auto width = (size_t) std::lround (clickSeconds * rate);
        for (size_t i = 0; i < width && position + i < length; ++i)
            x[position + i] = 0.8f;
        return x;
    }

    struct Echo
    {
        size_t firstDifference; // first sample in which the click's bits come back
        size_t peak;            // largest deviation, smoothed over 1 ms
    };

    // The click's echo, found as the difference from the same model fed
    // silence: both models are deterministic, so the outputs agree bit
    // for bit until the click's bits return from the ring.
    Echo findEcho (int factor, double rate, const Settings& s, size_t clickPosition, size_t length)
    {
        auto withClick = makeModel (factor, rate, s);
        auto silent = makeModel (factor, rate, s);
        const auto a = run (*withClick, clickAt (length, clickPosition, rate));
        const auto b = run (*silent, std::vector<float> (length, 0.0f));

        Echo echo { length, length };
        std::vector<double> difference (length, 0.0);
        for (size_t i = 0; i < length; ++i)
        {
            difference[i] = (double) a[i] - (double) b[i];
            if (echo.firstDifference == length && a[i] != b[i])
                echo.firstDifference = i;
        }

        // The signed difference over 1 ms: the echo adds up, the shaped
        // high-frequency noise of the diverged modulators cancels.
        const auto window = (size_t) std::max (1.0, rate / 1000.0);
        double running = 0.0, best = -1.0;
        for (size_t i = 0; i < length; ++i)
        {
            running += difference[i];
            if (i >= window)
                running -= difference[i - window];
            if (i + 1 >= window && std::abs (running) > best)
            {
                best = std::abs (running);
                echo.peak = i + 1 - window / 2; // centre of the window
            }
        }
        return echo;
    }
}

//==============================================================================

struct DelayCase { float rpin6; double rate; };

class ModelDelay : public ::testing::TestWithParam<DelayCase> {};

TEST_P (ModelDelay, EchoArrivesAfterTheNominalDelayAtEveryFactor)
{
    const auto [rpin6, rate] = GetParam();
    auto s = plain (rpin6);
    s.boost = true; // the gentler drive lets more of the click through

    const double delay = nominalDelaySeconds (rpin6);
    const size_t clickPosition = (size_t) (0.02 * rate);
    const size_t length = clickPosition + (size_t) ((delay + 0.05) * rate);
    const double delaySamples = delay * rate;

    std::vector<Echo> echoes;
    std::vector<double> ticksPerSample;
    for (const int factor : allFactors)
    {
        const auto echo = findEcho (factor, rate, s, clickPosition, length);
        echoes.push_back (echo);
        ticksPerSample.push_back (makeModel (factor, rate, s)->getClockHz() / rate);

        // The ring is exactly one delay long: nothing of the click can
        // come back earlier, and its first bits come back at once.
        const double arrival = (double) echo.firstDifference - (double) clickPosition;
        EXPECT_GE (arrival, delaySamples - 1.0) << "factor " << factor;
        EXPECT_NEAR (arrival / rate, delay, 0.001) << "factor " << factor;

        // Below about 1.5 ticks per sample (1x at long delays) the echo
        // of a click drowns in the modulator's noise; its peak is only
        // looked for where it can be seen.
        if (ticksPerSample.back() >= 1.5)
        {
            const double peak = ((double) echo.peak - (double) clickPosition) / rate - clickSeconds / 2;
            EXPECT_NEAR (peak, delay, 0.001) << "factor " << factor;
        }
    }

    // The same place at every factor, within a few samples (and, for
    // the first changed bit, a few ticks of the slowest clocks).
    const auto& reference = echoes.back();
    for (size_t i = 0; i < echoes.size(); ++i)
    {
        EXPECT_NEAR ((double) echoes[i].firstDifference, (double) reference.firstDifference, 3.0 + 12.0 / ticksPerSample[i])
            << "factor " << allFactors[i];
        if (ticksPerSample[i] >= 1.5)
        {
            EXPECT_NEAR ((double) echoes[i].peak, (double) reference.peak, 8.0) << "factor " << allFactors[i];
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Delays, ModelDelay, ::testing::Values (DelayCase { 0.5f, 48000.0 },
                                                                  DelayCase { 10.0f, 48000.0 },
                                                                  DelayCase { 60.0f, 48000.0 },
                                                                  DelayCase { 90.0f, 48000.0 },
                                                                  DelayCase { 10.0f, 44100.0 }));

//==============================================================================

namespace
{
    double mean (const std::vector<float>& x, size_t from, size_t to)
    {
        double sum = 0.0;
        for (size_t i = from; i < to; ++i)
            sum += x[i];
        return sum / (double) (to - from);
    }
}

// The largest output the case allows on silence (0.0056: -45 dBFS), or 0
// where the modulator's own idle noise is loud (the slow clocks).
struct FirstPassCase { int factor; float rpin6; float quietPeak; };

class ModelFirstPass : public ::testing::TestWithParam<FirstPassCase> {};

// After prepare the ring holds the alternating bits that the modulator
// settles to in silence, which read back as silence: no step at the start,
// and none one delay later when the bits written since prepare come back.
// A ring of 0 bits would read back as -0.7, a step of about -1 at the
// output at once and the step back one delay later.
TEST_P (ModelFirstPass, SilenceStaysSilentAcrossTheFirstDelays)
{
    const auto [factor, rpin6, quietPeak] = GetParam();
    constexpr double rate = 48000.0;
    auto m = makeModel (factor, rate, plain (rpin6));

    const auto d = (size_t) std::lround (nominalDelaySeconds (rpin6) * rate);
    const auto out = run (*m, std::vector<float> (2 * d + 2000, 0.0f));

    for (const float v : out)
        ASSERT_TRUE (std::isfinite (v));

    // A step would move the level by 0.7 x 1.45 for tens of milliseconds.
    EXPECT_NEAR (mean (out, 0, 480), 0.0, 0.01);
    EXPECT_NEAR (mean (out, d - 480, d), 0.0, 0.01);
    EXPECT_NEAR (mean (out, d, d + 480), 0.0, 0.01);

    if (quietPeak > 0.0f)
    {
        float peak = 0.0f;
        for (const float v : out)
            peak = std::max (peak, std::abs (v));
        EXPECT_LT (peak, quietPeak);
    }
}

INSTANTIATE_TEST_SUITE_P (Factors, ModelFirstPass, ::testing::Values (FirstPassCase { 1, 10.0f, 0.0f },
                                                                      FirstPassCase { 16, 10.0f, 0.0056f },
                                                                      FirstPassCase { 32, 0.5f, 0.0056f },
                                                                      FirstPassCase { 16, 100.0f, 0.0f },
                                                                      // below one tick per sample
                                                                      FirstPassCase { 1, 90.0f, 0.0f }));

TEST (Model, FewerThanOneTickPerSampleStillRuns)
{
    // At 1x the clock falls below 48 kHz from RPIN6 77.54 up.
    constexpr double rate = 48000.0;
    for (const float rpin6 : { 77.6f, 90.0f, 100.0f })
    {
        auto s = plain (rpin6);
        s.feedback = 0.8f;
        auto m = makeModel (1, rate, s);
        const double ticksPerSample = m->getClockHz() / rate;
        ASSERT_LT (ticksPerSample, 1.0) << rpin6;

        size_t withoutTick = 0, samples = 0;
        int position = m->getBitPosition();
        for (size_t i = 0; i < (size_t) rate; ++i, ++samples)
        {
            const float x = 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 220.0 * (double) i / rate);
            const float y = m->processSample (x);
            ASSERT_TRUE (std::isfinite (y)) << rpin6 << " sample " << i;
            ASSERT_LT (std::abs (y), 3.0f) << rpin6 << " sample " << i;

            const int next = m->getBitPosition();
            const int advance = (next - position + m->getBitCount()) % m->getBitCount();
            ASSERT_LE (advance, 1);
            withoutTick += advance == 0 ? 1 : 0;
            position = next;
        }

        EXPECT_NEAR ((double) withoutTick / (double) samples, 1.0 - ticksPerSample, 0.001) << rpin6;
    }
}

TEST (Model, RingPositionWrapsToZero)
{
    struct Case { int factor; float rpin6; };
    for (const auto c : { Case { 1, 90.0f }, Case { 4, 10.0f } })
    {
        constexpr double rate = 48000.0;
        auto m = makeModel (c.factor, rate, plain (c.rpin6));
        const int bitCount = m->getBitCount();
        ASSERT_EQ (bitCount, c.factor * 44000);
        ASSERT_EQ (m->getRingWords(), (size_t) bitCount / 32);
        EXPECT_EQ (m->getBitPosition(), 0);

        int wraps = 0, position = 0;
        while (wraps < 2)
        {
            m->processSample (0.1f);
            const int next = m->getBitPosition();
            ASSERT_GE (next, 0);
            ASSERT_LT (next, bitCount);
            ASSERT_GE (m->getTickPhase(), 0.0);
            ASSERT_LT (m->getTickPhase(), 1.0);

            if (next < position)
            {
                ++wraps;
                // With at most one tick per sample the wrap is seen exactly.
                if (c.factor == 1)
                {
                    EXPECT_EQ (position, bitCount - 1);
                    EXPECT_EQ (next, 0);
                }
            }
            position = next;
        }
    }
}

namespace
{
    uint32_t xorshift (uint32_t s)
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }

    uint32_t undoShiftLeftXor (uint32_t y, int k)
    {
        uint32_t x = y;
        for (int i = 0; i < 32 / k + 1; ++i)
            x = y ^ (x << k);
        return x;
    }

    uint32_t undoShiftRightXor (uint32_t y, int k)
    {
        uint32_t x = y;
        for (int i = 0; i < 32 / k + 1; ++i)
            x = y ^ (x >> k);
        return x;
    }

    // The state whose next xorshift32 draw is the given value.
    uint32_t stateBefore (uint32_t drawn)
    {
        return undoShiftLeftXor (undoShiftRightXor (undoShiftLeftXor (drawn, 5), 17), 13);
    }
}

TEST (Model, DitherStaysInItsHalfOpenRange)
{
    // A long run from the model's seed.
    uint32_t state = 0x12345678u;
    float lowest = 1.0f, highest = -1.0f;
    double sum = 0.0;
    constexpr int draws = 2000000;
    for (int i = 0; i < draws; ++i)
    {
        const float d = PT2399DSMModel::drawDither (state);
        ASSERT_GE (d, -0.02f);
        ASSERT_LT (d, 0.02f);
        lowest = std::min (lowest, d);
        highest = std::max (highest, d);
        sum += d;
    }
    EXPECT_LT (lowest, -0.019f);
    EXPECT_GT (highest, 0.019f);
    EXPECT_NEAR (sum / draws, 0.0, 1.0e-4);

    // The top of the range needs both draws of a pair near their maximum.
    // xorshift32 reaches every non-zero value, so every first draw within
    // 2048 of the largest value is tried; below that the sum of the pair
    // stays under 2 whatever the second draw.
    for (uint32_t first = 0x7ffff800u; first <= 0x7fffffffu; ++first)
    {
        ASSERT_EQ (xorshift (stateBefore (first)), first);
        uint32_t s = stateBefore (first);
        const float d = PT2399DSMModel::drawDither (s);
        ASSERT_LT (d, 0.02f) << "first draw " << first;
        ASSERT_GE (d, -0.02f) << "first draw " << first;
    }

    // And the bottom: the most negative pair, if it occurs, gives -0.02.
    for (uint32_t first = 0x80000000u; first <= 0x800007ffu; ++first)
    {
        uint32_t s = stateBefore (first);
        const float d = PT2399DSMModel::drawDither (s);
        ASSERT_GE (d, -0.02f) << "first draw " << first;
    }
}

namespace
{
    std::vector<float> testSignal (size_t length, double rate)
    {
        ModelWorkload::Signal signal (0x5eed1234u, rate);
        std::vector<float> x (length);
        signal.fill (x.data(), (int) length);
        return x;
    }

    bool bitIdentical (const std::vector<float>& a, const std::vector<float>& b)
    {
        return a.size() == b.size() && std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
    }
}

TEST (Model, CapacitorsPast150nFActAs150nF)
{
    constexpr double rate = 48000.0;
    auto base = plain (3.0f);
    base.feedback = 0.9f;
    base.brightness = 0.3f;
    base.boost = true;
    const auto input = testSignal ((size_t) (0.4 * rate), rate);

    struct Case { float c3, c6, c3Same, c6Same; };
    const Case cases[] = {
        { 200.0f, 100.0f, 150.0f, 100.0f },
        { 100.0f, 200.0f, 100.0f, 150.0f },
        { 200.0f, 200.0f, 150.0f, 150.0f },
        { 175.3f, 1000.0f, 150.0f, 150.0f },
        { 5.0f,   10.0f,   22.0f,  22.0f },  // and below 22 nF as 22 nF
    };

    for (const auto& c : cases)
    {
        auto sa = base, sb = base;
        sa.c3 = c.c3;     sa.c6 = c.c6;
        sb.c3 = c.c3Same; sb.c6 = c.c6Same;
        auto a = makeModel (4, rate, sa);
        auto b = makeModel (4, rate, sb);
        EXPECT_TRUE (bitIdentical (run (*a, input), run (*b, input))) << c.c3 << " / " << c.c6;
    }

    // Just inside the clamp the capacitors do change the sound.
    for (const auto* which : { "C3", "C6" })
    {
        auto sa = base, sb = base;
        (std::string (which) == "C3" ? sa.c3 : sa.c6) = 150.0f;
        (std::string (which) == "C3" ? sb.c3 : sb.c6) = 149.0f;
        auto a = makeModel (4, rate, sa);
        auto b = makeModel (4, rate, sb);
        EXPECT_FALSE (bitIdentical (run (*a, input), run (*b, input))) << which;
    }
}

TEST (Model, ZeroFeedbackIgnoresTheFeedbackSample)
{
    // The feedback high-pass shapes only the feedback sample: with the
    // feedback at 0 its cutoff must not reach the output.
    constexpr double rate = 48000.0;
    const auto input = testSignal ((size_t) (0.3 * rate), rate);

    for (const float feedback : { 0.0f, 0.5f })
    {
        auto low = plain (0.5f), high = plain (0.5f);
        low.feedback = high.feedback = feedback;
        low.feedbackHpf = 10.0f;
        high.feedbackHpf = 440.0f;

        auto a = makeModel (2, rate, low);
        auto b = makeModel (2, rate, high);
        const auto outA = run (*a, input);
        const auto outB = run (*b, input);

        ASSERT_NE (a->getFeedbackSample(), b->getFeedbackSample()) << "the two feedback paths differ";
        EXPECT_EQ (bitIdentical (outA, outB), feedback == 0.0f) << "feedback " << feedback;
    }
}

struct LowRateCase { double rate; float brightness; int factor; };

class ModelLowRate : public ::testing::TestWithParam<LowRateCase> {};

TEST_P (ModelLowRate, OutputStaysFiniteAndBounded)
{
    const auto [rate, brightness, factor] = GetParam();
    auto s = plain (1.0f);
    s.brightness = brightness;
    s.feedback = 1.5f;
    s.feedbackHpf = 10.0f;
    auto m = makeModel (factor, rate, s);

    // Loud input: a full-scale tone near the top of the band and noise.
    uint32_t noise = 0x2545f491u;
    float peak = 0.0f;
    for (size_t i = 0; i < (size_t) (2.0 * rate); ++i)
    {
        noise = xorshift (noise);
        const float x = (float) (0.9 * std::sin (2.0 * 3.14159265358979 * 0.4 * (double) i)
                                 + 0.3 * ((double) (int32_t) noise / 2147483648.0));
        const float y = m->processSample (x);
        ASSERT_TRUE (std::isfinite (y)) << "sample " << i;
        peak = std::max (peak, std::abs (y));
    }

    // Bounded by the demodulator's ±0.7 through a DC blocker (at most
    // twice that) and the output gain: 2.03.
    EXPECT_LT (peak, 2.1f);
    EXPECT_GT (peak, 0.05f) << "the model is not silent";
}

INSTANTIATE_TEST_SUITE_P (Rates, ModelLowRate, ::testing::Values (LowRateCase { 22050.0, 1.0f, 4 },
                                                                  LowRateCase { 22050.0, 0.0f, 16 },
                                                                  LowRateCase { 8000.0, 1.0f, 4 },
                                                                  LowRateCase { 8000.0, 0.0f, 1 },
                                                                  LowRateCase { 44100.0, 1.0f, 4 }));

TEST (Model, DelayHoldsAtLowSampleRates)
{
    for (const double rate : { 22050.0, 8000.0 })
    {
        auto s = plain (10.0f);
        s.brightness = 1.0f;
        s.boost = true;
        const double delay = nominalDelaySeconds (s.rpin6);
        const size_t click = (size_t) (0.02 * rate);
        const auto echo = findEcho (16, rate, s, click, click + (size_t) ((delay + 0.05) * rate));
        EXPECT_NEAR (((double) echo.firstDifference - (double) click) / rate, delay, 0.001) << rate;
    }
}
