#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Dry at 0 dB and wet at the floor: the output is the input exactly,
    // so every display point is known in advance.
    void makeTransparent (ProcessorRig& rig)
    {
        rig.set ("DRY_LEVEL", 0.0f);
        rig.set ("WET_LEVEL", -96.0f);
    }

    // Sample k carries the value k / 65536, exact in float and, times the
    // display gain of 15, still exact and below the clamp up to k = 10922.
    float ramp (int k) { return (float) k / 65536.0f; }
    int indexOfPoint (float point) { return (int) std::lround ((double) point * 65536.0 / 15.0); }
}

TEST (WaveformFifo, EmptyFifoLeavesTheValueAlone)
{
    ProcessorRig rig;
    float value = 123.0f;
    EXPECT_FALSE (rig.processor->popWaveformSample (value));
    EXPECT_EQ (value, 123.0f);

    rig.prepare (48000.0, 256);
    EXPECT_FALSE (rig.processor->popWaveformSample (value));
    EXPECT_EQ (value, 123.0f);

    // prepareToPlay empties a FIFO that holds points.
    auto buffer = makeBuffer (2, 256, [] (int, int) { return 0.1f; });
    rig.process (buffer);
    rig.prepare (48000.0, 256);
    EXPECT_FALSE (rig.processor->popWaveformSample (value));
    EXPECT_EQ (value, 123.0f);
}

struct SpacingCase { double rate; int first; int shortest; int longest; double average; };

class DisplaySpacing : public ::testing::TestWithParam<SpacingCase> {};

TEST_P (DisplaySpacing, OnePointPerMillisecondInOrder)
{
    const auto c = GetParam();
    ProcessorRig rig;
    makeTransparent (rig);
    rig.prepare (c.rate, 333);

    // Odd block sizes: the count runs on from block to block.
    std::vector<int> indices;
    int k = 0;
    for (const int n : { 333, 1, 100, 333, 1500, 7, 333, 2000, 333 })
    {
        auto block = makeBuffer (2, n, [&] (int, int i) { return ramp (k + i + 1); });
        rig.process (block);
        k += n;
        for (const float p : rig.drain())
            indices.push_back (indexOfPoint (p) - 1); // the sample index the point came from
    }

    ASSERT_GE (indices.size(), 2u);
    EXPECT_EQ (indices.front(), c.first);
    for (size_t i = 1; i < indices.size(); ++i)
    {
        const int gap = indices[i] - indices[i - 1];
        ASSERT_GE (gap, c.shortest) << "point " << i;
        ASSERT_LE (gap, c.longest) << "point " << i;
    }
    const double average = (double) (indices.back() - indices.front()) / (double) (indices.size() - 1);
    EXPECT_NEAR (average, c.average, 0.02);
}

INSTANTIATE_TEST_SUITE_P (Rates, DisplaySpacing, ::testing::Values (SpacingCase { 48000.0, 47, 48, 48, 48.0 },
                                                                    SpacingCase { 44100.0, 44, 44, 45, 44.1 },
                                                                    SpacingCase { 96000.0, 95, 96, 96, 96.0 },
                                                                    SpacingCase { 2000.0,  1,  2,  2,  2.0 },
                                                                    SpacingCase { 999.0,   0,  1,  1,  1.0 },
                                                                    SpacingCase { 500.0,   0,  1,  1,  1.0 }));

TEST (WaveformFifo, FullFifoKeepsTheNewest2047OldestFirst)
{
    struct Case { int pushes; int firstKept; };
    for (const auto c : { Case { 2046, 1 }, Case { 2047, 1 }, Case { 2048, 2 }, Case { 2049, 3 }, Case { 5000, 2954 } })
    {
        ProcessorRig rig;
        makeTransparent (rig);
        rig.prepare (800.0, 256); // one point per sample

        auto buffer = makeBuffer (1, c.pushes, [] (int, int i) { return ramp (i + 1); });
        rig.processInBlocks (buffer, 256);

        const auto points = rig.drain();
        ASSERT_EQ ((int) points.size(), std::min (c.pushes, 2047)) << c.pushes;
        for (size_t i = 0; i < points.size(); ++i)
            ASSERT_EQ (indexOfPoint (points[i]), c.firstKept + (int) i) << c.pushes << " point " << i;

        // Nothing else comes out, and the FIFO works on afterwards.
        float v = -1.0f;
        EXPECT_FALSE (rig.processor->popWaveformSample (v));
        auto more = makeBuffer (1, 3, [] (int, int) { return ramp (7); });
        rig.process (more);
        EXPECT_EQ (rig.drain(), std::vector<float> (3, 7.0f * 15.0f / 65536.0f));
    }
}

TEST (WaveformFifo, PointIsTheChannelMeanTimesFifteenClamped)
{
    struct Case { std::vector<float> channels; float expected; };
    const Case cases[] = {
        { { 1.0f, 1.0f },     2.5f },
        { { -1.0f, -1.0f },  -2.5f },
        { { 0.5f, 0.0f },     2.5f },  // 3.75 clamped
        { { 0.1f, 0.1f },     1.5f },
        { { 1.0f, -0.8f },    1.5f },
        { { 0.4f, -0.4f },    0.0f },  // opposite phase
        { { 0.1f },           1.5f },  // mono: channel 0 alone
        { { -0.02f },        -0.3f },
        { { 0.1f, 0.1f, 2.0f, -2.0f }, 1.5f }, // channels past the second do not count
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        makeTransparent (rig);
        rig.prepare (48000.0, 480);
        auto buffer = makeBuffer ((int) c.channels.size(), 480, [&] (int ch, int) { return c.channels[(size_t) ch]; });
        rig.process (buffer);

        const auto points = rig.drain();
        ASSERT_EQ (points.size(), 10u);
        for (const float p : points)
            EXPECT_NEAR (p, c.expected, 1.0e-6f) << c.channels.size() << " channels, first " << c.channels[0];
    }
}

TEST (WaveformFifo, OppositePhaseStereoGivesZero)
{
    ProcessorRig rig;
    makeTransparent (rig);
    rig.prepare (48000.0, 512);
    const auto tone = programme (1, 48000, 48000.0, 0.9f);
    auto buffer = makeBuffer (2, 48000, [&] (int c, int i) { return c == 0 ? tone.getSample (0, i) : -tone.getSample (0, i); });
    rig.processInBlocks (buffer, 512);

    const auto points = rig.drain();
    ASSERT_EQ (points.size(), 1000u);
    for (const float p : points)
        ASSERT_EQ (p, 0.0f);
}

//==============================================================================

TEST (CpuLoad, SmoothedValueStaysFiniteAndMovesTowardTheMeasuredLoad)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    auto& load = rig.processor->cpuLoadPercent;

    // From 0 it can only rise (a load is never negative).
    auto buffer = programme (2, 512, 48000.0);
    rig.process (buffer);
    const float first = load.load();
    EXPECT_TRUE (std::isfinite (first));
    EXPECT_GE (first, 0.0f);

    // From far above any real load, each block keeps nine tenths of the old
    // value and adds a tenth of the new measurement.
    load.store (1.0e6f);
    rig.process (buffer);
    const float next = load.load();
    EXPECT_GE (next, 0.9e6f);
    EXPECT_LT (next, 1.0e6f);

    for (int i = 0; i < 60; ++i)
    {
        const float before = load.load();
        rig.process (buffer);
        const float after = load.load();
        ASSERT_TRUE (std::isfinite (after));
        ASSERT_GE (after, 0.9f * before);
    }
    EXPECT_LT (load.load(), 1.0e6f * std::pow (0.9f, 50.0f));

    // prepareToPlay keeps the value.
    load.store (42.0f);
    rig.prepare (44100.0, 256);
    EXPECT_EQ (load.load(), 42.0f);
}

TEST (CpuLoad, NoBudgetLeavesTheValueAsItIs)
{
    // A largest block of 0 samples gives no budget to divide by.
    ProcessorRig rig;
    rig.prepare (48000.0, 0);
    rig.processor->cpuLoadPercent.store (5.0f);

    auto buffer = programme (2, 64, 48000.0);
    rig.process (buffer);
    EXPECT_EQ (rig.processor->cpuLoadPercent.load(), 5.0f);
    for (int i = 0; i < 64; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}
