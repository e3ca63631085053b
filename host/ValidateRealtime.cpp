// validate's checks on the audio thread's manners: allocations and locks
// counted around the plug-in's process call in steady state.

#include "AllocationHooks.h"
#include "Validate.h"
#include "Vst3Interfaces.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

#include <cstdlib>

namespace validate
{
    namespace
    {
        // What JUCE 7.0.5's VST3 wrapper does itself in every process call,
        // whatever the plug-in: ClientBufferMapperData::setUpInputChannels
        // copies the input bus's channel mapping (a std::vector<int> of one
        // int per channel, so one allocation of 4 or 8 bytes per input bus
        // and block), and processAudio takes the processor's callback lock
        // around processBlock. A parameter change the host sends with a
        // block goes through JUCE's parameter listeners, which lock their
        // list once per change.
        constexpr int wrapperAllocationsPerBlock = 1;   // one input bus
        // Granted once per block in ourLocks. hostLocksPerBlock subtracts it, so that it is not
        // allowed a second time when the hosting's share is added.
        constexpr int wrapperLocksPerBlock = 1;

        // Text for the report only, printed by the first check. The judging uses the constants
        // above and the code in Tally, so a change there needs a change of this wording too.
        const char* const rule =
            "rule: in the plug-in's process call, per block, JUCE's wrapper may make 1 allocation of up to 8 bytes and take 1 lock, "
            "and 1 lock per parameter change the host sends; an OVERSAMPLE change may allocate (the models' rebuild); "
            "anything more is the plug-in's and fails. Through JUCE's hosted processBlock, the locks the host side takes "
            "in steady state (measured first, with no change) are the host's";

        // Calls the plug-in's IAudioProcessor::process directly, with
        // buffers of our own: nothing of JUCE's hosting runs in between.
        class DirectProcess
        {
        public:
            // Takes one or two channels, the size of the pointer arrays, and blockSize is the
            // longest block process may be given. The instance must already be prepared, since
            // nothing here prepares it.
            DirectProcess (juce::AudioPluginInstance& instance, int channelCount, int blockSize)
                : channels (channelCount), input (channelCount, blockSize), output (channelCount, blockSize)
            {
                // A successful queryInterface adds a reference, which the destructor gives back.
                // Without a component, processor stays null and isValid reports it.
                if (auto* component = componentOf (instance))
                    component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));

                // The pointers are taken once and used for every block, so the two buffers must
                // not be resized afterwards.
                for (int c = 0; c < channels; ++c)
                {
                    inputPointers[(size_t) c] = input.getWritePointer (c);
                    outputPointers[(size_t) c] = output.getWritePointer (c);
                }

                inputBus.numChannels = outputBus.numChannels = channels;
                inputBus.channelBuffers32 = inputPointers.data();
                outputBus.channelBuffers32 = outputPointers.data();

                // The parameter changes, events and process context of the data stay null, so the
                // plug-in gets no automation or notes from these calls. The data also points to
                // the buses inside this object, which therefore must not be copied or moved.
                data.processMode = Steinberg::Vst::kRealtime;
                data.symbolicSampleSize = Steinberg::Vst::kSample32;
                data.numInputs = data.numOutputs = 1;
                data.inputs = &inputBus;
                data.outputs = &outputBus;
            }

            ~DirectProcess()
            {
                // Balances the reference taken by queryInterface.
                if (processor != nullptr)
                    processor->release();
            }

            // To be asked before process, which uses the pointer without a test.
            bool isValid() const noexcept { return processor != nullptr; }

            // White noise from -0.3 up to 0.3: a random 0.75 becomes 0.3 * 0.5 = 0.15. Called
            // outside the counted section.
            void fill (juce::Random& random)
            {
                for (int c = 0; c < channels; ++c)
                    for (int i = 0; i < input.getNumSamples(); ++i)
                        input.setSample (c, i, 0.3f * (2.0f * random.nextFloat() - 1.0f));
            }

            void process (int numSamples)
            {
                data.numSamples = numSamples;
                processor->process (data);
            }

        private:
            int channels;
            juce::AudioBuffer<float> input, output;
            std::array<float*, 2> inputPointers {}, outputPointers {};
            Steinberg::Vst::AudioBusBuffers inputBus {}, outputBus {};
            Steinberg::Vst::ProcessData data {};
            Steinberg::Vst::IAudioProcessor* processor = nullptr;
        };

        struct Tally
        {
            AllocationHooks::Counts counts;
            // Not advanced by add: whoever adds counts must also count the block, because the
            // allowances below grow with this number.
            juce::int64 blocks = 0;

            void add (const AllocationHooks::Counts& c) { counts = counts + c; }

            // Allocations and locks left once the wrapper's allowance is
            // taken away (extraLocks: locks allowed beyond the per-block one).
            // The wrapper's allocation is its small vector; one per block of
            // the smallest size is granted, anything else is counted.
            juce::int64 ourAllocations() const
            {
                // With 200 blocks, 250 smallest allocations and 3 larger ones, 200 are allowed and
                // 53 remain. With only 150 small ones, 150 are allowed, so an unused allowance
                // cannot hide a larger allocation and the result does not go below zero.
                const auto allowed = juce::jmin ((juce::int64) counts.bySize[0], blocks * wrapperAllocationsPerBlock);
                return (juce::int64) counts.allocations - allowed;
            }

            juce::int64 ourLocks (juce::int64 extraLocks) const
            {
                // 450 locks in 200 blocks with 200 extra allowed leave 50. Fewer locks than
                // allowed give 0 rather than a negative number, which judge would take for a
                // failure.
                return juce::jmax ((juce::int64) 0, (juce::int64) counts.locks - blocks * wrapperLocksPerBlock - extraLocks);
            }

            juce::String describe() const
            {
                // An empty tally is divided by 1 and shows 0.00 per block.
                const auto perBlock = [this] (juce::int64 n) { return juce::String ((double) n / (double) juce::jmax ((juce::int64) 1, blocks), 2); };
                juce::StringArray sizes;

                // Empty size classes are left out. The last class has no upper bound to print and
                // appears as "larger".
                for (int b = 0; b < AllocationHooks::numSizeBuckets; ++b)
                    if (counts.bySize[b] > 0)
                        sizes.add ((b + 1 < AllocationHooks::numSizeBuckets ? "<=" + juce::String ((juce::int64) AllocationHooks::bucketUpperBound (b)) + " B"
                                                                            : juce::String ("larger"))
                                   + " x" + juce::String (counts.bySize[b]));

                return juce::String (blocks) + " blocks: " + juce::String (counts.allocations) + " allocations (" + perBlock (counts.allocations)
                     + " per block" + (sizes.isEmpty() ? juce::String() : "; " + sizes.joinIntoString (", ")) + "), "
                     + juce::String (counts.frees) + " frees, " + juce::String (counts.locks) + " locks (" + perBlock (counts.locks) + " per block)";
            }
        };

        template <typename Call>
        AllocationHooks::Counts counted (Call&& call)
        {
            // The counters are running totals, so what the call did is the difference between two
            // readings.
            const auto before = AllocationHooks::countedSoFar();

            {
                // The inner braces end the counting before the second reading. Work that belongs
                // to the test, such as filling buffers, has to stay outside the call.
                const AllocationHooks::ScopedCounting counting;
                call();
            }

            return AllocationHooks::countedSoFar() - before;
        }

        // The note comes first, so the figures are printed for a passing check too. extraLocks is
        // the total for the whole tally, not a number per block.
        void judge (Outcome& outcome, const juce::String& what, const Tally& tally, juce::int64 extraLocks = 0)
        {
            outcome.note (what + " " + tally.describe());
            outcome.expect (tally.ourAllocations() == 0, what + " " + juce::String (tally.ourAllocations()) + " allocations beyond the wrapper's");
            outcome.expect (tally.ourLocks (extraLocks) == 0, what + " " + juce::String (tally.ourLocks (extraLocks)) + " locks beyond the wrapper's");
        }

        // Measures what a hosted block costs when no parameter changes, as the baseline for
        // hostLocksPerBlock. The instance should have been warmed up first, or a rebuild would be
        // counted with it.
        Tally countHostedBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& buffer, int blocks)
        {
            juce::MidiBuffer midi;
            Tally tally;

            for (int i = 0; i < blocks; ++i, ++tally.blocks)
            {
                // processBlock leaves its output in the buffer; uncleared, that would be the input
                // of the next block.
                buffer.clear();
                tally.add (counted ([&] { instance.processBlock (buffer, midi); }));
            }

            return tally;
        }

        // Locks JUCE's hosting takes on its side of processBlock per block
        // (its timing information and MIDI lists), beyond the wrapper's one:
        // allowed for every block counted through processBlock.
        juce::int64 hostLocksPerBlock (const Tally& steady)
        {
            // 150 locks in 50 blocks make 3 per block, less the wrapper's one: 2 for the hosting.
            // The division drops the remainder, so 170 locks still give 2, and a few stray locks
            // do not raise the allowance of every block.
            return juce::jmax ((juce::int64) 0, (juce::int64) steady.counts.locks / juce::jmax ((juce::int64) 1, steady.blocks) - wrapperLocksPerBlock);
        }

        // Steady state at constant settings, counted around the plug-in's
        // own process call and around JUCE's hosted processBlock.
        void steadyState (Outcome& outcome, Context& context, int channels, double rate, int block,
                          const std::vector<std::pair<const char*, float>>& settings)
        {
            // Runs one instance through three stages in order: 50 silent blocks to settle, 200
            // blocks through JUCE's hosting, then 200 straight into the plug-in. Only the last are
            // held to the wrapper's allowance.
            auto instance = makeInstance (context.plugin, channels, rate, block);

            for (const auto& [id, value] : settings)
                instance.set (id, value);

            juce::Random random (101);
            juce::AudioBuffer<float> buffer (channels, block);
            juce::MidiBuffer midi;

            // Settings and any model rebuild land in the warm-up blocks.
            for (int i = 0; i < 50; ++i)
            {
                buffer.clear();
                instance->processBlock (buffer, midi);
            }

            Tally hosted;

            for (int i = 0; i < 200; ++i, ++hosted.blocks)
            {
                // New noise for every block, made before the counting starts, since the buffer
                // still holds the last output.
                for (int c = 0; c < channels; ++c)
                    for (int s = 0; s < block; ++s)
                        buffer.setSample (c, s, 0.3f * (2.0f * random.nextFloat() - 1.0f));

                hosted.add (counted ([&] { instance->processBlock (buffer, midi); }));
            }

            // Made after the hosted blocks, so the plug-in is prepared and settled and the hosting
            // has already delivered the settings, which the direct calls cannot do.
            DirectProcess direct (*instance, channels, block);
            outcome.expect (direct.isValid(), "the component gave no IAudioProcessor");

            // The failure is already recorded; going on would call through a null pointer.
            if (! direct.isValid())
                return;

            Tally own;

            for (int i = 0; i < 200; ++i, ++own.blocks)
            {
                direct.fill (random);
                own.add (counted ([&] { direct.process (block); }));
            }

            judge (outcome, "plug-in's process call:", own);
            outcome.note ("JUCE host's processBlock: " + hosted.describe() + " (of which " + juce::String (hostLocksPerBlock (hosted))
                          + " locks per block are the hosting's own)");
            // Totals are compared, not averages, so this loop and the hosted one must run the same
            // number of blocks.
            outcome.expect (hosted.counts.allocations == own.counts.allocations, "JUCE's hosting adds allocations of its own");
        }
    }

    std::vector<Check> makeRealtimeChecks (Context& context)
    {
        std::vector<Check> checks;

        // Where the counting is not available, a single check that only notes this takes the place
        // of the whole group, so the report shows that nothing was measured.
        if (! AllocationHooks::available())
        {
            checks.push_back ({ "realtime: allocation and lock counting", [] (Outcome& outcome)
            {
                outcome.note ("not measured: a sanitizer build keeps its own allocator");
            } });
            return checks;
        }

        checks.push_back ({ "realtime: the counting sees an allocation and a lock", [] (Outcome& outcome)
        {
            // An allocation and a lock on a counting thread must be seen, or
            // every zero below would mean nothing. Called through volatile
            // pointers, so that the compiler cannot drop the pair.
            void* (* volatile allocate) (size_t) = std::malloc;
            void (* volatile release) (void*) = std::free;
            juce::CriticalSection lock;
            // The lock object is made outside the counted call, so only taking it is counted.
            const auto counts = counted ([&] { release (allocate (64)); const juce::ScopedLock held (lock); });
            // Exactly one of each: an event counted twice is as much a failure as one that is
            // missed.
            outcome.expect (counts.allocations == 1 && counts.frees == 1 && counts.locks == 1,
                            "one allocation, one free and one lock of our own counted as " + juce::String (counts.allocations) + ", "
                                + juce::String (counts.frees) + " and " + juce::String (counts.locks));
            outcome.note (rule);
        } });

        // The empty list leaves every setting at its default, OVERSAMPLE included.
        checks.push_back ({ "realtime: steady state at the default settings, stereo, 48000 Hz, block 512",
                            [&context] (Outcome& outcome) { steadyState (outcome, context, 2, 48000.0, 512, {}); } });

        checks.push_back ({ "realtime: steady state at the default settings, mono, 44100 Hz, block 256",
                            [&context] (Outcome& outcome) { steadyState (outcome, context, 1, 44100.0, 256, {}); } });

        checks.push_back ({ "realtime: steady state at 32x, feedback 1.5, boost, brightness 70%, stereo, 96000 Hz, block 64",
                            [&context] (Outcome& outcome)
        {
            // Values on the 0 to 1 scale: FEEDBACK 0.75 is 1.5, as 1.0 is 2, and BRIGHTNESS 0.7 is
            // 70%.
            steadyState (outcome, context, 2, 96000.0, 64, { { "OVERSAMPLE", oversampleValue (5) }, { "FEEDBACK", 0.75f },
                                                             { "BOOST_ACTIVATED", 1.0f }, { "BRIGHTNESS", 0.7f }, { "RPIN6", 0.8f } });
        } });

        checks.push_back ({ "realtime: every parameter but OVERSAMPLE automated by the host every block",
                            [&context] (Outcome& outcome)
        {
            auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
            juce::Random random (103);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            std::vector<juce::AudioProcessorParameter*> automated;

            // OVERSAMPLE is left out because its change may allocate, which this check does not
            // allow; the next check covers it.
            for (const auto& entry : instance.map->getEntries())
                if (entry.id.isNotEmpty() && entry.id != "OVERSAMPLE")
                    automated.push_back (entry.parameter);

            for (int i = 0; i < 20; ++i)
                instance->processBlock (buffer, midi);

            // Must be measured before the first parameter change, or the locks of the listeners
            // would be taken for the hosting's own.
            const auto steady = countHostedBlocks (*instance, buffer, 50);
            Tally tally;

            for (int i = 0; i < 200; ++i, ++tally.blocks)
            {
                // Set on the audio thread, as automation is, and sent with the
                // next block; only the block is counted.
                for (auto* parameter : automated)
                    parameter->setValue (random.nextFloat());

                buffer.clear();
                tally.add (counted ([&] { instance->processBlock (buffer, midi); }));
            }

            // The allowance covers all the blocks: with 10 automated parameters and 2 hosting
            // locks, 200 * (10 + 2) = 2400 locks. The wrapper's 200 are taken off separately in
            // ourLocks.
            judge (outcome, "JUCE host's processBlock:", tally,
                   tally.blocks * ((juce::int64) automated.size() + hostLocksPerBlock (steady)));
        } });

        checks.push_back ({ "realtime: OVERSAMPLE switched every 8 blocks, allocations only in the switching blocks",
                            [&context] (Outcome& outcome)
        {
            auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            auto& oversample = instance.parameter ("OVERSAMPLE");

            for (int i = 0; i < 20; ++i)
                instance->processBlock (buffer, midi);

            // Only the hosting's locks per block are kept from these 50 blocks, measured before
            // the first switch.
            const auto hostLocks = hostLocksPerBlock (countHostedBlocks (*instance, buffer, 50));
            Tally switching, steady;

            for (int i = 0; i < 192; ++i)
            {
                // Of the 192 blocks, 24 switch, four rounds through the six settings, and 168 do
                // not. Blocks 0, 8 and 16 set 0, 1 and 2; block 48 starts again at 0.
                const bool switches = i % 8 == 0;

                if (switches)
                    oversample.setValue (oversampleValue ((i / 8) % 6));

                buffer.clear();
                const auto counts = counted ([&] { instance->processBlock (buffer, midi); });
                // Only the block that carries the switch is exempt. A rebuild that put off an
                // allocation to any of the seven blocks after it would land in steady and fail.
                auto& tally = switches ? switching : steady;
                tally.add (counts);
                ++tally.blocks;
            }

            // Printed without a verdict, since a rebuild may allocate as much as it needs.
            outcome.note ("switching blocks (allowed): " + switching.describe());
            judge (outcome, "other blocks:", steady, steady.blocks * hostLocks);
        } });

        return checks;
    }
}
