/*
 * Replaces the program's global allocation functions with versions that count calls, then uses the
 * count to check that the audio processor's processBlock makes no heap allocations. The
 * replacements serve the whole test binary, but they count only while a per-thread flag is up. The
 * fixture builds and prepares a processor for each test, and its countBlock fills the buffer,
 * clears the counter, raises the flag for one processBlock call and reads the total. Parameter
 * changes and buffer resizing happen outside that window, so their own allocations do not reach
 * the result.
 */
#include "engine/PT2399EffectDSMProcessor.h"
#include "engine/PT2399Parameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// Heap allocations made by this thread while counting is on: global
// operator new in all its forms, and (with glibc) malloc, calloc and realloc,
// which JUCE's HeapBlock and Array use directly.
#if defined(__GLIBC__)
extern "C"
{
    // These glibc entry points stay reachable when malloc, calloc and realloc are replaced below.
    // Calling the public names from the replacements would recurse without end.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
}
#endif

namespace
{
    // Per thread, so an allocation on another thread during the measured block is not charged to
    // it. The constant initialiser matters: malloc reads this flag, possibly before main has
    // begun.
    thread_local bool counting = false;
    std::atomic<int> allocations { 0 };

    // Counts the request before it is tried, so a failed allocation counts too. It must not
    // allocate itself, since it runs inside malloc and operator new.
    void noteAllocation() noexcept
    {
        if (counting)
            allocations.fetch_add (1, std::memory_order_relaxed);
    }

    // Straight to the C library, so that one new counts once.
    void* rawAllocate (std::size_t size) noexcept
    {
       #if defined(__GLIBC__)
        // A zero-byte new must give a non-null pointer, while malloc may return null for 0. Asking
        // for 1 byte keeps allocate from taking that null for exhausted memory and throwing.
        return __libc_malloc (size == 0 ? 1 : size);
       #else
        return std::malloc (size == 0 ? 1 : size);
       #endif
    }

    void* allocate (std::size_t size)
    {
        noteAllocation();
        if (void* p = rawAllocate (size))
            return p;
        throw std::bad_alloc();
    }

    // Counts directly and calls aligned_alloc, which is not among the functions replaced here, so
    // one aligned new adds one.
    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        noteAllocation();
        const auto a = (std::size_t) alignment;
        // Rounds the size up to a multiple of the alignment, as aligned_alloc traditionally
        // requires: 100 bytes at alignment 64 become 163 / 64 * 64 = 128.
        if (void* p = std::aligned_alloc (a, (size + a - 1) / a * a))
            return p;
        throw std::bad_alloc();
    }
}

void* operator new (std::size_t size)                                      { return allocate (size); }
void* operator new[] (std::size_t size)                                    { return allocate (size); }
// The nothrow forms hand a null back to the caller where the plain forms throw, so they skip
// allocate and do the counting themselves.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept      { noteAllocation(); return rawAllocate (size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept    { noteAllocation(); return rawAllocate (size); }
void* operator new (std::size_t size, std::align_val_t a)                  { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a)                { return allocateAligned (size, a); }
// All forms of delete end in free, which accepts memory from malloc, __libc_malloc and
// aligned_alloc alike. Releasing memory is not counted.
void operator delete (void* p) noexcept                                    { std::free (p); }
void operator delete[] (void* p) noexcept                                  { std::free (p); }
void operator delete (void* p, std::size_t) noexcept                       { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept                     { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept                  { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept                { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept     { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept   { std::free (p); }

#if defined(__GLIBC__)
extern "C"
{
    void* malloc (std::size_t size)                    { noteAllocation(); return __libc_malloc (size); }
    void* calloc (std::size_t n, std::size_t size)     { noteAllocation(); return __libc_calloc (n, size); }
    // Each call counts as one, even where the block shrinks or grows in place.
    void* realloc (void* p, std::size_t size)          { noteAllocation(); return __libc_realloc (p, size); }
}
#endif

namespace
{
    class ProcessBlockAllocations : public ::testing::Test
    {
    protected:
        static constexpr int blockSize = 512;

        void SetUp() override
        {
            // GoogleTest makes a new fixture object for each test, so no parameter or filter state
            // carries over from one test to the next.
            processor = std::make_unique<PT2399EffectDSMProcessor>();
            processor->prepareToPlay (48000.0, blockSize);
            buffer.setSize (2, blockSize);
            // The first block settles anything the host's first call does.
            countBlock();
        }

        // Takes a value in the parameter's own units and converts it to the 0..1 that the host
        // interface expects. The ID must exist: getParameter returns null for an unknown one, and
        // p is used unchecked.
        void set (const char* id, float value)
        {
            auto* p = processor->apvts.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }

        // Allocations inside one processBlock of a loud, busy block.
        int countBlock()
        {
            // Refilled each time because processBlock overwrites the buffer with its output. The
            // remainder runs 0..22, so samples span -1 to 1; on channel 0 the first is -1 and the
            // second 7 / 11 - 1, about -0.36.
            for (int c = 0; c < buffer.getNumChannels(); ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, (float) ((i * 7 + c * 3) % 23) / 11.0f - 1.0f);

            // Cleared before the flag goes up and read after it comes down, so the total belongs
            // to this one call. An early exit between the two flag lines would leave counting on
            // for later code.
            allocations.store (0);
            counting = true;
            processor->processBlock (buffer, midi);
            counting = false;
            return allocations.load();
        }

        std::unique_ptr<PT2399EffectDSMProcessor> processor;
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;
    };
}

TEST_F (ProcessBlockAllocations, NoneAtAConstantSetting)
{
    // Twenty blocks of 512 samples are about 213 ms at 48 kHz, enough to show an allocation that
    // comes only every few blocks.
    for (int block = 0; block < 20; ++block)
        EXPECT_EQ (countBlock(), 0) << "block " << block;
}

// Every parameter but the oversampling factor, moved between blocks,
// including the brightness (post-filter cutoff) and the delay (clock).
TEST_F (ProcessBlockAllocations, NoneWhileOtherParametersChange)
{
    struct Change
    {
        const char* id;
        float value;
    };

    // Order matters, as each entry is applied on top of those before it. Brightness goes from 100
    // to 0 and then 37, and passthrough is turned on and later off, so both directions of a change
    // are covered.
    const Change changes[] {
        { ParameterIDs::brightness, 100.0f }, { ParameterIDs::rpin6, 0.5f },      { ParameterIDs::c3, 22.0f },
        { ParameterIDs::c6, 200.0f },         { ParameterIDs::feedbackHpf, 440.0f }, { ParameterIDs::feedback, 2.0f },
        { ParameterIDs::boostActivated, 0.0f }, { ParameterIDs::inputLevel, -12.0f }, { ParameterIDs::dryLevel, -96.0f },
        { ParameterIDs::wetLevel, 6.0f },     { ParameterIDs::passthrough, 1.0f },  { ParameterIDs::brightness, 0.0f },
        { ParameterIDs::rpin6, 100.0f },      { ParameterIDs::brightness, 37.0f },  { ParameterIDs::passthrough, 0.0f },
    };

    for (const auto& change : changes)
    {
        set (change.id, change.value);
        EXPECT_EQ (countBlock(), 0) << change.id << " = " << change.value;
        // A second block with nothing newly set catches work that a change puts off until the
        // following call.
        EXPECT_EQ (countBlock(), 0) << change.id << " = " << change.value << ", the block after";
    }
}

// A mono block runs the left model alone; it allocates nothing either.
TEST_F (ProcessBlockAllocations, NoneInMonoBlocks)
{
    // Resized before counting starts. countBlock asks the buffer for its channel count, so it then
    // fills and passes one channel.
    buffer.setSize (1, blockSize);
    set (ParameterIDs::rpin6, 3.0f);

    for (int block = 0; block < 5; ++block)
        EXPECT_EQ (countBlock(), 0) << "block " << block;
}

// The oversampling switch rebuilds both models, rings and filters on the
// audio thread; that may allocate, once, and then the blocks are clean again.
TEST_F (ProcessBlockAllocations, OversampleChangeAllocatesOnlyInItsBlock)
{
    set (ParameterIDs::oversample, 5.0f);
    // The count is recorded and printed but not checked, since the block that makes the switch is
    // allowed to allocate. The loop below holds later blocks to zero.
    const int rebuild = countBlock();
    RecordProperty ("allocations_in_oversample_switch", rebuild);
    std::printf ("oversample switch: %d allocations in its block\n", rebuild);

    for (int block = 0; block < 5; ++block)
        EXPECT_EQ (countBlock(), 0) << "block " << block << " after the switch";
}
