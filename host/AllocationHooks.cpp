/*
 * Replaces the process's malloc family, pthread lock calls and global operator new and delete,
 * doing the real work through libc and keeping figures on the side. A new block goes from its hook
 * to noteAllocated(), a freed one to noteFreeing(); both update the live totals and, while
 * tracking is on, the table of blocks with their stacks. Per-call counts are added just on threads
 * inside a ScopedCounting, through a thread-local flag. The totals are atomics, read by
 * countedSoFar() and liveHeap(); the table has a spin lock. startTracking() comes before
 * stopTracking(), which takes the table away and lists the survivors.
 */
#include "AllocationHooks.h"

#include <atomic>

#if defined (__SANITIZE_ADDRESS__) || defined (__SANITIZE_THREAD__)
 #define MARROWLIGHT_HOST_HOOKS 0
#elif defined (__has_feature)
 #if __has_feature (address_sanitizer) || __has_feature (thread_sanitizer) || __has_feature (memory_sanitizer)
  #define MARROWLIGHT_HOST_HOOKS 0
 #endif
#endif

#ifndef MARROWLIGHT_HOST_HOOKS
 #define MARROWLIGHT_HOST_HOOKS 1
#endif

#if MARROWLIGHT_HOST_HOOKS
 #include <dlfcn.h>
 #include <execinfo.h>
 #include <malloc.h>
 #include <pthread.h>
 #include <cerrno>
 #include <cstdlib>
 #include <cstring>
 #include <new>
#endif

namespace
{
    struct Totals
    {
        std::atomic<int64_t> allocations { 0 }, frees { 0 }, locks { 0 };
        std::atomic<int64_t> bySize[AllocationHooks::numSizeBuckets] {};
        std::atomic<int64_t> liveBlocks { 0 }, liveBytes { 0 };
    };

    // Plain storage with constant initialisation: the hooks run before any
    // constructor of this file and after every destructor.
    Totals totals;

    // Initial-exec TLS of the executable: reading it allocates nothing.
    thread_local bool countingHere = false;
}

namespace AllocationHooks
{
    bool available() noexcept
    {
        return MARROWLIGHT_HOST_HOOKS != 0;
    }

    // Doubles the bound from 8 until the size fits. For 100 bytes the bounds 8, 16, 32 and 64 are
    // too small, giving bucket 4, whose bound is 128. The bucket limit ends the loop for huge
    // sizes, so the result is a valid index into bySize.
    int bucketForSize (size_t bytes) noexcept
    {
        int bucket = 0;

        for (size_t bound = 8; bytes > bound && bucket < numSizeBuckets - 1; bound <<= 1)
            ++bucket;

        return bucket;
    }

    // Inclusive, and the counterpart of bucketForSize(): bucket 4 gives 8 << 4 = 128. The last
    // bucket has no bound and gives SIZE_MAX. Expects a bucket of 0 or more.
    size_t bucketUpperBound (int bucket) noexcept
    {
        return bucket >= numSizeBuckets - 1 ? SIZE_MAX : ((size_t) 8 << bucket);
    }

    Counts Counts::operator- (const Counts& other) const noexcept
    {
        Counts result;
        result.allocations = allocations - other.allocations;
        result.frees = frees - other.frees;
        result.locks = locks - other.locks;

        for (int i = 0; i < numSizeBuckets; ++i)
            result.bySize[i] = bySize[i] - other.bySize[i];

        return result;
    }

    Counts Counts::operator+ (const Counts& other) const noexcept
    {
        Counts result;
        result.allocations = allocations + other.allocations;
        result.frees = frees + other.frees;
        result.locks = locks + other.locks;

        for (int i = 0; i < numSizeBuckets; ++i)
            result.bySize[i] = bySize[i] + other.bySize[i];

        return result;
    }

    Counts countedSoFar() noexcept
    {
        Counts counts;
        counts.allocations = totals.allocations.load (std::memory_order_acquire);
        counts.frees = totals.frees.load (std::memory_order_acquire);
        counts.locks = totals.locks.load (std::memory_order_acquire);

        for (int i = 0; i < numSizeBuckets; ++i)
            counts.bySize[i] = totals.bySize[i].load (std::memory_order_acquire);

        return counts;
    }

    ScopedCounting::ScopedCounting() noexcept
        : wasCounting (countingHere)
    {
        countingHere = true;
    }

    ScopedCounting::~ScopedCounting() noexcept
    {
        // Puts back the earlier state rather than false, so that the end of a nested scope leaves
        // the outer one counting. The flag is thread-local, so the object must be destroyed on the
        // thread that made it.
        countingHere = wasCounting;
    }

    LiveHeap liveHeap() noexcept
    {
        return { totals.liveBlocks.load (std::memory_order_acquire), totals.liveBytes.load (std::memory_order_acquire) };
    }
}

#if ! MARROWLIGHT_HOST_HOOKS
bool AllocationHooks::startTracking() { return false; }
void AllocationHooks::setTrackingGeneration (int) noexcept {}
std::vector<AllocationHooks::TrackedBlock> AllocationHooks::stopTracking (int64_t& dropped) { dropped = 0; return {}; }
#endif

#if MARROWLIGHT_HOST_HOOKS

extern "C"
{
    // glibc's own entry points to the allocator. Looking up the next malloc with dlsym instead
    // could allocate during the lookup and come straight back into the hook.
    void* __libc_malloc (size_t);
    void* __libc_calloc (size_t, size_t);
    void* __libc_realloc (void*, size_t);
    void* __libc_memalign (size_t, size_t);
    void* __libc_valloc (size_t);
    void* __libc_pvalloc (size_t);
    void __libc_free (void*);
}

namespace
{
    // The tracking table: open addressing on the block's address, slots
    // reused after a free. Guarded by a spin lock of its own, since a mutex
    // would call back into the lock hooks.
    struct TrackingSlot
    {
        void* block;   // null: empty; tombstone: freed
        AllocationHooks::TrackedBlock info;
    };

    // 262144 slots. The count must stay a power of two, since slotFor() and the probing loops wrap
    // with a mask of trackingSlots - 1.
    constexpr size_t trackingSlots = (size_t) 1 << 18;
    void* const tombstone = reinterpret_cast<void*> (uintptr_t (1));

    std::atomic<bool> tracking { false };
    std::atomic<int> trackingGeneration { 0 };
    std::atomic_flag trackingLock = ATOMIC_FLAG_INIT;
    TrackingSlot* trackingTable = nullptr;
    int64_t trackingDropped = 0;
    thread_local bool insideTracking = false;

    // Mixes higher address bits into the lower ones before masking. Alignment leaves the lowest
    // bits of block addresses zero, so masking the raw address would crowd the blocks into a
    // fraction of the slots.
    size_t slotFor (void* block) noexcept
    {
        auto key = (uintptr_t) block;
        key ^= key >> 17;
        key *= 0xed5ad4bbu;
        key ^= key >> 11;
        return (size_t) key & (trackingSlots - 1);
    }

    // Flag first, lock second, and the reverse on the way out, so that an allocation made under
    // the lock turns back instead of spinning on it. Not to be nested: the inner guard would wait
    // for ever on the outer one's lock.
    struct TrackingGuard
    {
        TrackingGuard() noexcept
        {
            insideTracking = true;

            while (trackingLock.test_and_set (std::memory_order_acquire)) {}
        }

        ~TrackingGuard() noexcept
        {
            trackingLock.clear (std::memory_order_release);
            insideTracking = false;
        }
    };

    void trackAllocation (void* block, size_t bytes) noexcept
    {
        if (! tracking.load (std::memory_order_acquire) || insideTracking)
            return;

        // The stack is walked outside the table's lock: the walk may itself
        // allocate the first time, which insideTracking keeps out.
        AllocationHooks::TrackedBlock info;
        insideTracking = true;
        info.bytes = bytes;
        info.generation = trackingGeneration.load (std::memory_order_relaxed);
        info.depth = backtrace (info.frames, AllocationHooks::maxTrackedFrames);
        insideTracking = false;

        const TrackingGuard guard;

        if (trackingTable == nullptr)
            return;

        for (size_t probe = 0, slot = slotFor (block); probe < trackingSlots; ++probe, slot = (slot + 1) & (trackingSlots - 1))
        {
            auto& entry = trackingTable[slot];

            if (entry.block == nullptr || entry.block == tombstone)
            {
                entry.block = block;
                entry.info = info;
                return;
            }
        }

        ++trackingDropped;
    }

    void trackFree (void* block) noexcept
    {
        if (! tracking.load (std::memory_order_acquire) || insideTracking)
            return;

        const TrackingGuard guard;

        if (trackingTable == nullptr)
            return;

        for (size_t probe = 0, slot = slotFor (block); probe < trackingSlots; ++probe, slot = (slot + 1) & (trackingSlots - 1))
        {
            auto& entry = trackingTable[slot];

            // A slot never used ends the search, as an insertion would have stopped there. The
            // block may, for example, have been allocated before tracking began.
            if (entry.block == nullptr)
                return;

            if (entry.block == block)
            {
                // Setting null here would cut the chain: a block that had been pushed past this
                // slot by a collision could no longer be found.
                entry.block = tombstone;
                return;
            }
        }
    }

    void noteAllocated (void* block, size_t requested) noexcept
    {
        if (block == nullptr)
            return;

        trackAllocation (block, requested);

        totals.liveBlocks.fetch_add (1, std::memory_order_relaxed);
        // Usable size, not the requested one, because noteFreeing() has just the pointer and must
        // subtract the same amount. The buckets below use the requested size.
        totals.liveBytes.fetch_add ((int64_t) malloc_usable_size (block), std::memory_order_relaxed);

        if (countingHere)
        {
            totals.allocations.fetch_add (1, std::memory_order_relaxed);
            totals.bySize[AllocationHooks::bucketForSize (requested)].fetch_add (1, std::memory_order_relaxed);
        }
    }

    // Must run before the block goes back to libc. Afterwards its usable size can't be read, and
    // another thread could be given the same address and have its new table entry removed by
    // trackFree().
    void noteFreeing (void* block) noexcept
    {
        if (block == nullptr)
            return;

        trackFree (block);

        totals.liveBlocks.fetch_sub (1, std::memory_order_relaxed);
        totals.liveBytes.fetch_sub ((int64_t) malloc_usable_size (block), std::memory_order_relaxed);

        if (countingHere)
            totals.frees.fetch_add (1, std::memory_order_relaxed);
    }

    // Called before the real lock function, so it counts attempts: a trylock that fails counts
    // too, and read and write locks add to the same total as mutexes.
    void noteLock() noexcept
    {
        if (countingHere)
            totals.locks.fetch_add (1, std::memory_order_relaxed);
    }

    // Finds the definition that comes after this one in the search order and keeps it. Two threads
    // arriving together both look it up and store the same pointer, so no lock is needed.
    template <typename Function>
    Function nextDefinition (std::atomic<Function>& cache, const char* name) noexcept
    {
        auto function = cache.load (std::memory_order_acquire);

        if (function == nullptr)
        {
            function = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (function, std::memory_order_release);
        }

        return function;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwlockFunction = int (*) (pthread_rwlock_t*);

    std::atomic<MutexFunction> realMutexLock { nullptr }, realMutexTrylock { nullptr };
    std::atomic<RwlockFunction> realRdlock { nullptr }, realWrlock { nullptr };

    // Resolved before main, so that the first lock on the audio thread does
    // not call into the dynamic linker.
    [[maybe_unused]] __attribute__ ((constructor (101))) void resolveLockFunctions()
    {
        nextDefinition (realMutexLock, "pthread_mutex_lock");
        nextDefinition (realMutexTrylock, "pthread_mutex_trylock");
        nextDefinition (realRdlock, "pthread_rwlock_rdlock");
        nextDefinition (realWrlock, "pthread_rwlock_wrlock");
    }
}

extern "C"
{
    void* malloc (size_t size)
    {
        auto* block = __libc_malloc (size);
        noteAllocated (block, size);
        return block;
    }

    void* calloc (size_t count, size_t size)
    {
        auto* block = __libc_calloc (count, size);
        // If count * size overflows, calloc has returned null and noteAllocated() leaves before
        // using the wrapped number.
        noteAllocated (block, count * size);
        return block;
    }

    void* realloc (void* old, size_t size)
    {
        // The old block's size must be read before realloc releases it.
        const auto oldBytes = old != nullptr ? (int64_t) malloc_usable_size (old) : 0;
        auto* block = __libc_realloc (old, size);

        // With a size of 0 a null result is no failure: glibc has then freed the old block, and
        // the code below takes it off the books.
        if (block == nullptr && size != 0)
            return nullptr; // the old block is untouched

        if (old != nullptr)
        {
            // The old entry has to go before the new one is added, because a block resized in
            // place keeps its address. noteFreeing() isn't used: it would read the size of a
            // released block and count a free.
            trackFree (old);
            totals.liveBlocks.fetch_sub (1, std::memory_order_relaxed);
            totals.liveBytes.fetch_sub (oldBytes, std::memory_order_relaxed);
        }

        noteAllocated (block, size);
        return block;
    }

    void free (void* block)
    {
        noteFreeing (block);
        __libc_free (block);
    }

    void* memalign (size_t alignment, size_t size)
    {
        auto* block = __libc_memalign (alignment, size);
        noteAllocated (block, size);
        return block;
    }

    void* aligned_alloc (size_t alignment, size_t size)
    {
        return memalign (alignment, size);
    }

    int posix_memalign (void** result, size_t alignment, size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* block = memalign (alignment, size);

        if (block == nullptr)
            return ENOMEM;

        *result = block;
        return 0;
    }

    void* valloc (size_t size)
    {
        auto* block = __libc_valloc (size);
        noteAllocated (block, size);
        return block;
    }

    void* pvalloc (size_t size)
    {
        auto* block = __libc_pvalloc (size);
        noteAllocated (block, size);
        return block;
    }

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        noteLock();
        return nextDefinition (realMutexLock, "pthread_mutex_lock") (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex)
    {
        noteLock();
        return nextDefinition (realMutexTrylock, "pthread_mutex_trylock") (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition (realRdlock, "pthread_rwlock_rdlock") (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
    {
        noteLock();
        return nextDefinition (realWrlock, "pthread_rwlock_wrlock") (lock);
    }
}

bool AllocationHooks::startTracking()
{
    // One walk first, so that the unwinder is loaded before it is needed.
    void* frames[4];
    backtrace (frames, 4);

    // Taken straight from libc, so that the table itself is in neither the live totals nor the
    // tracking. Zeroed memory makes each slot empty. With 64-bit pointers a slot is 216 bytes, so
    // the table takes 54 MiB.
    auto* table = static_cast<TrackingSlot*> (__libc_calloc (trackingSlots, sizeof (TrackingSlot)));

    if (table == nullptr)
        return false;

    {
        const TrackingGuard guard;
        trackingTable = table;
        trackingDropped = 0;
    }

    tracking.store (true, std::memory_order_release);
    return true;
}

void AllocationHooks::setTrackingGeneration (int generation) noexcept
{
    trackingGeneration.store (generation, std::memory_order_relaxed);
}

std::vector<AllocationHooks::TrackedBlock> AllocationHooks::stopTracking (int64_t& dropped)
{
    // Off first, so that new calls turn away early. A thread already past that check either
    // finishes under the lock before the table is taken or finds a null table.
    tracking.store (false, std::memory_order_release);
    TrackingSlot* table = nullptr;

    {
        const TrackingGuard guard;
        table = trackingTable;
        trackingTable = nullptr;
        dropped = trackingDropped;
    }

    std::vector<TrackedBlock> alive;

    if (table != nullptr)
    {
        for (size_t slot = 0; slot < trackingSlots; ++slot)
            if (table[slot].block != nullptr && table[slot].block != tombstone)
                alive.push_back (table[slot].info);

        __libc_free (table);
    }

    return alive;
}

// The global operators go through the counting malloc and free above, so
// that a C++ allocation is counted once, whoever's operator new runs.
namespace
{
    // What operator new must do when the allocation fails: the new-handler
    // gets its chance, or bad_alloc is thrown.
    template <typename Allocate>
    void* allocateOrThrow (Allocate&& allocate)
    {
        // A handler that returns is expected to have freed some memory, so the allocation is tried
        // again; a handler may also throw or end the process. With no handler the loop ends in
        // bad_alloc.
        for (;;)
        {
            if (auto* block = allocate())
                return block;

            if (auto handler = std::get_new_handler())
                handler();
            else
                throw std::bad_alloc();
        }
    }

    void* allocateOrThrow (size_t size)
    {
        // operator new must give a non-null pointer even for 0 bytes, while malloc (0) may return
        // null, which the loop would take for failure. Hence at least 1 byte.
        return allocateOrThrow ([size] { return malloc (size == 0 ? 1 : size); });
    }

    void* allocateAlignedOrThrow (size_t size, std::align_val_t alignment)
    {
        const auto align = (size_t) alignment > sizeof (void*) ? (size_t) alignment : sizeof (void*);
        return allocateOrThrow ([size, align] { return memalign (align, size == 0 ? 1 : size); });
    }
}

void* operator new (size_t size)                                              { return allocateOrThrow (size); }
void* operator new[] (size_t size)                                            { return allocateOrThrow (size); }
void* operator new (size_t size, const std::nothrow_t&) noexcept              { return malloc (size == 0 ? 1 : size); }
void* operator new[] (size_t size, const std::nothrow_t&) noexcept            { return malloc (size == 0 ? 1 : size); }
void* operator new (size_t size, std::align_val_t alignment)                  { return allocateAlignedOrThrow (size, alignment); }
void* operator new[] (size_t size, std::align_val_t alignment)                { return allocateAlignedOrThrow (size, alignment); }
// These forms all end in the free hook, aligned ones too, since glibc's free takes memalign's
// blocks. Size and alignment aren't needed: malloc_usable_size() gives the size.
void operator delete (void* block) noexcept                                   { free (block); }
void operator delete[] (void* block) noexcept                                 { free (block); }
void operator delete (void* block, size_t) noexcept                           { free (block); }
void operator delete[] (void* block, size_t) noexcept                         { free (block); }
void operator delete (void* block, const std::nothrow_t&) noexcept            { free (block); }
void operator delete[] (void* block, const std::nothrow_t&) noexcept          { free (block); }
void operator delete (void* block, std::align_val_t) noexcept                 { free (block); }
void operator delete[] (void* block, std::align_val_t) noexcept               { free (block); }
void operator delete (void* block, size_t, std::align_val_t) noexcept         { free (block); }
void operator delete[] (void* block, size_t, std::align_val_t) noexcept       { free (block); }

#endif
