// The waveform FIFO with its two real sides at once: a writer thread
// running processBlock as fast as it can and a reader popping, as the
// editor's timer does. Built as a program of its own so that a
// ThreadSanitizer build can run just this.

#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

namespace
{
    constexpr double rate = 800.0; // below 1000 Hz: one point per sample
    constexpr int blockSize = 16;
    constexpr int pattern = 8192;  // sample values repeat with this period

    // Sample s carries ((s mod 8192) + 1) / 65536: exact in float, and its
    // display point (× 15) exact and inside the ±2.5 clamp.
    float sampleValue (int64_t s) { return (float) ((s % pattern) + 1) / 65536.0f; }

    // The pattern position of a point, or -1 if no sample could give it.
    int patternPosition (float point)
    {
        const auto k = (int) std::lround ((double) point * 65536.0 / 15.0) - 1;
        if (k < 0 || k >= pattern || sampleValue (k) * 2.5f * 6.0f != point)
            return -1;
        return k;
    }

    struct Writer
    {
        ProcessorRig& rig;
        int blocks;
        int preparePeriod; // 0: never re-prepared
        std::atomic<int64_t> produced { 0 };
        std::atomic<bool> done { false };

        void run()
        {
            juce::AudioBuffer<float> block (2, blockSize);
            int64_t s = 0;
            for (int b = 0; b < blocks; ++b)
            {
                if (preparePeriod > 0 && b > 0 && b % preparePeriod == 0)
                    rig.prepare (rate, blockSize);

                for (int i = 0; i < blockSize; ++i)
                    for (int c = 0; c < 2; ++c)
                        block.setSample (c, i, sampleValue (s + i));
                rig.process (block);
                s += blockSize;
                produced.store (s, std::memory_order_release);
            }
            done.store (true, std::memory_order_release);
        }
    };

    void prepareTransparent (ProcessorRig& rig)
    {
        rig.set ("DRY_LEVEL", 0.0f);
        rig.set ("WET_LEVEL", -96.0f);
        rig.set ("OVERSAMPLE", 0.0f); // 1x and the longest delay: the
        rig.set ("RPIN6", 100.0f);    // slowest clock keeps the writer fast
        rig.prepare (rate, blockSize);
    }
}

TEST (FifoConcurrency, ReaderSeesEveryPointInOrderWhileTheWriterRuns)
{
    ProcessorRig rig;
    prepareTransparent (rig);
    Writer writer { rig, 20000, 0 };

    std::thread audio ([&] { writer.run(); });

    int64_t lastSequence = -1, pops = 0;
    bool writerFinished = false;
    for (;;)
    {
        writerFinished = writer.done.load (std::memory_order_acquire);
        const int64_t before = writer.produced.load (std::memory_order_acquire);
        float point = 0.0f;
        if (! rig.processor->popWaveformSample (point))
        {
            if (writerFinished)
                break;
            std::this_thread::yield();
            continue;
        }
        const int64_t after = writer.produced.load (std::memory_order_acquire);
        ++pops;

        ASSERT_GE (point, -2.5f);
        ASSERT_LE (point, 2.5f);
        const int position = patternPosition (point);
        ASSERT_GE (position, 0) << "a point no sample gave: " << point;

        // The point must be one of the newest 2047 (plus a block in
        // flight on either side), which fixes its sequence number.
        const int64_t oldest = std::max<int64_t> (0, before - 2047 - blockSize);
        const int64_t newest = after + blockSize;
        ASSERT_LT (newest - oldest, pattern);
        int64_t sequence = oldest + ((position - oldest % pattern) + pattern) % pattern;
        ASSERT_LT (sequence, newest) << "point from the future";

        // Oldest first, each point at most once.
        ASSERT_GT (sequence, lastSequence);
        lastSequence = sequence;

        // Now and then fall behind, so that the writer drops points while
        // the reader pops.
        if (pops % 1500 == 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (3));
    }

    audio.join();

    // The newest point arrived, and cpuLoadPercent was kept finite.
    EXPECT_EQ (lastSequence, writer.produced.load() - 1);
    EXPECT_GT (pops, 2047);
    EXPECT_TRUE (std::isfinite (rig.processor->cpuLoadPercent.load()));
}

TEST (FifoConcurrency, PopsOverlappingResetsStaySane)
{
    ProcessorRig rig;
    prepareTransparent (rig);
    Writer writer { rig, 20000, 97 };

    std::thread audio ([&] { writer.run(); });

    int64_t pops = 0;
    for (;;)
    {
        const bool finished = writer.done.load (std::memory_order_acquire);
        float point = 0.0f;
        if (rig.processor->popWaveformSample (point))
        {
            ++pops;
            ASSERT_GE (point, -2.5f);
            ASSERT_LE (point, 2.5f);
            ASSERT_GE (patternPosition (point), 0) << point;
            (void) rig.processor->cpuLoadPercent.load();
        }
        else if (finished)
        {
            break;
        }
    }

    audio.join();
    EXPECT_GT (pops, 0);

    float v = 0.0f;
    EXPECT_FALSE (rig.processor->popWaveformSample (v));
}
