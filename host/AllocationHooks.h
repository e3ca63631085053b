#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The host replaces malloc and its relatives and pthread_mutex_lock and
// pthread_mutex_trylock with counting versions. A module loaded with dlopen
// resolves those names through the global scope, where the executable's own
// definitions come first, so the plug-in's allocations and locks are seen
// too. Counting per call is active only on a thread that asks for it (the
// audio thread, around the process call); the live-heap totals cover every
// thread all the time. Builds with a sanitizer keep the sanitizer's
// allocator, and then nothing is counted.
namespace AllocationHooks
{
    // False when the hooks are not compiled in (sanitizer builds).
    bool available() noexcept;

    // Allocation sizes in buckets: 0 for 0..8 bytes, then one bucket per
    // power of two up to the last, which holds everything larger.
    constexpr int numSizeBuckets = 24;
    int bucketForSize (size_t bytes) noexcept;
    size_t bucketUpperBound (int bucket) noexcept;

    struct Counts
    {
        int64_t allocations = 0;   // malloc, calloc, realloc, memalign, posix_memalign, aligned_alloc, valloc
        int64_t frees = 0;         // free of a non-null pointer (realloc counts as one allocation)
        int64_t locks = 0;         // pthread_mutex_lock and pthread_mutex_trylock
        int64_t bySize[numSizeBuckets] {};

        Counts operator- (const Counts& other) const noexcept;
        Counts operator+ (const Counts& other) const noexcept;
    };

    // What the counting threads have done so far (a snapshot).
    Counts countedSoFar() noexcept;

    // Counting on the calling thread while it lives.
    class ScopedCounting
    {
    public:
        ScopedCounting() noexcept;
        ~ScopedCounting() noexcept;

        ScopedCounting (const ScopedCounting&) = delete;
        ScopedCounting& operator= (const ScopedCounting&) = delete;

    private:
        bool wasCounting;
    };

    // Heap blocks and bytes allocated and not yet freed, all threads.
    struct LiveHeap
    {
        int64_t blocks = 0;
        int64_t bytes = 0;
    };

    LiveHeap liveHeap() noexcept;

    // Leak tracking: from startTracking() on, every allocation on any thread
    // is remembered with its call stack until it is freed; stopTracking()
    // hands back those still alive. Slow (a stack walk per allocation); for
    // a few editor openings, not for audio.
    constexpr int maxTrackedFrames = 24;

    struct TrackedBlock
    {
        size_t bytes = 0;
        int generation = 0;   // what setTrackingGeneration() last said when it was made
        int depth = 0;
        void* frames[maxTrackedFrames] {};
    };

    // False when tracking is not available (sanitizer builds) or memory for
    // the table could not be had.
    bool startTracking();

    // A number stored with every block tracked from now on (the caller's
    // round, say), so that the survivors can be told apart by when they
    // were made.
    void setTrackingGeneration (int generation) noexcept;

    // The blocks allocated since startTracking() and not freed; `dropped`
    // counts those that did not fit the table.
    std::vector<TrackedBlock> stopTracking (int64_t& dropped);
}
