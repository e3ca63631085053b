// The waveform FIFO with its two real sides at once: a writer thread
// running processBlock as fast as it can and a reader popping, as the
// editor's timer does. Built as a program of its own so that a
// ThreadSanitizer build can run just this.

#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
    constexpr double rate = 800.0; // below 1000 Hz: one point per sample
    constexpr int blockSize = 16;
    constexpr int pattern = 65536; // sample values repeat with this period

    // Sample s carries ((s mod 65536) + 1) / 2^20: exact in float, and its
    // display point (× 15) exact and inside the ±2.5 clamp.
    float sampleValue (int64_t s) { return (float) ((s % pattern) + 1) / 1048576.0f; }

    // The pattern position of a point, or -1 if no sample could give it.
    int patternPosition (float point)
    {
        const auto k = (int) std::lround ((double) point * 1048576.0 / 15.0) - 1;
        if (k < 0 || k >= pattern || sampleValue (k) * 2.5f * 6.0f != point)
            return -1;
        return k;
    }

    // The sequence number of a point at a pattern position, popped while
    // the writer had produced between `before` and `after` points: it must
    // be one of the newest 2047 (plus a block in flight on either side),
    // which fixes it. -1 if no such point exists; `undecidable` when the
    // reader was held up so long that the window spans a whole period.
    constexpr int64_t undecidable = -2;

    int64_t sequenceOf (int position, int64_t before, int64_t after)
    {
        const int64_t oldest = std::max<int64_t> (0, before - 2047 - blockSize);
        const int64_t newest = after + blockSize;
        if (newest - oldest >= pattern)
            return undecidable;
        const int64_t sequence = oldest + ((position - oldest % pattern) + pattern) % pattern;
        return sequence < newest ? sequence : -1;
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

    // A failed assertion returns from the test body; the writer must still
    // be joined first.
    struct JoinOnExit
    {
        std::thread& thread;
        ~JoinOnExit() { if (thread.joinable()) thread.join(); }
    };

    void prepareTransparent (ProcessorRig& rig)
    {
        rig.set ("DRY_LEVEL", 0.0f);
        rig.set ("WET_LEVEL", -96.0f);
        rig.set ("OVERSAMPLE", 0.0f); // 1x and the longest delay: the
        rig.set ("RPIN6", 100.0f);    // slowest clock keeps the writer fast
        rig.prepare (rate, blockSize);
    }

    struct ReadResult
    {
        int64_t pops = 0;
        int64_t lastSequence = -1;
    };

    // Pops as the editor's timer does until the writer has finished and
    // the FIFO is empty; every point must be in range, one that a sample
    // gave, among the newest, and later than the one before.
    ReadResult readWhileWriting (ProcessorRig& rig, Writer& writer, bool fallBehindNowAndThen)
    {
        ReadResult result;
        for (;;)
        {
            const bool finished = writer.done.load (std::memory_order_acquire);
            const int64_t before = writer.produced.load (std::memory_order_acquire);
            float point = 0.0f;
            if (! rig.processor->popWaveformSample (point))
            {
                if (finished)
                    return result;
                continue;
            }
            const int64_t after = writer.produced.load (std::memory_order_acquire);
            ++result.pops;
            (void) rig.processor->cpuLoadPercent.load();

            const int position = patternPosition (point);
            const int64_t sequence = position >= 0 ? sequenceOf (position, before, after) : -1;
            if (sequence == undecidable && point >= -2.5f && point <= 2.5f)
                continue;
            if (point < -2.5f || point > 2.5f || position < 0 || sequence < 0 || sequence <= result.lastSequence)
            {
                ADD_FAILURE() << "pop " << result.pops << ": point " << point << ", pattern position " << position
                              << ", sequence " << sequence << " after " << result.lastSequence
                              << " (writer between " << before << " and " << after << ")";
                return result;
            }
            result.lastSequence = sequence;

            // Falling behind by more than the FIFO holds makes the writer
            // drop points while the reader pops.
            if (fallBehindNowAndThen && result.pops % 1500 == 0)
                while (! writer.done.load (std::memory_order_acquire)
                       && writer.produced.load (std::memory_order_acquire) < after + 3000)
                    std::this_thread::yield();
        }
    }
}

TEST (FifoConcurrency, ReaderSeesEveryPointInOrderWhileTheWriterRuns)
{
    ProcessorRig rig;
    prepareTransparent (rig);
    Writer writer { rig, 20000, 0 };

    std::thread audio ([&] { writer.run(); });
    const JoinOnExit joiner { audio };
    const auto result = readWhileWriting (rig, writer, true);
    audio.join();

    // The newest point arrived, and the FIFO overflowed on the way.
    EXPECT_EQ (result.lastSequence, writer.produced.load() - 1);
    EXPECT_GT (result.pops, 2047);
    EXPECT_LT (result.pops, writer.produced.load());
    EXPECT_TRUE (std::isfinite (rig.processor->cpuLoadPercent.load()));
}

// prepareToPlay empties the FIFO while the editor may be popping: what
// comes out is still recent and in order.
TEST (FifoConcurrency, PopsOverlappingResetsStaySane)
{
    ProcessorRig rig;
    prepareTransparent (rig);
    Writer writer { rig, 20000, 1 };

    std::thread audio ([&] { writer.run(); });
    const JoinOnExit joiner { audio };
    const auto result = readWhileWriting (rig, writer, false);
    audio.join();

    EXPECT_EQ (result.lastSequence, writer.produced.load() - 1);
    EXPECT_GT (result.pops, 0);
    float v = 0.0f;
    EXPECT_FALSE (rig.processor->popWaveformSample (v));
}
