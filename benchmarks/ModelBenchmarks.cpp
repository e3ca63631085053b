// Speed of the delay-line model: the frozen reference against the plug-in's
// model, for a stereo instance at 48 kHz, plus whole processBlock calls and
// the floors set by the tick loop's own dependency chains. Run through
// scripts/bench.sh; see benchmarks/README.md.

#include "engine/PT2399DSMModel.h"
#include "engine/PT2399EffectDSMProcessor.h"
#include "engine/PT2399Parameters.h"
#include "reference/ModelWorkload.h"
#include "reference/PT2399DSMModelReference.h"

#include <benchmark/benchmark.h>
#include <immintrin.h>
#include <valgrind/callgrind.h>

#include <algorithm>
#include <cstdint>
#include <array>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    // One block lasts 512 / 48000 = 10.67 ms. printSummary divides processing time by this to get
    // the share of a core.
    constexpr double blockSeconds = blockSize / sampleRate;

    // The label is also the tail of the benchmark's name, under which printSummary finds the
    // median again, so two cases must not share one.
    struct ModelCase
    {
        const char* label;
        int factor;
        float rpin6;
    };

    // The order matters: printSummary takes entry 6 as the worst case when it compares the model
    // with its floors.
    constexpr std::array<ModelCase, 8> modelCases { {
        { "1x, 10 kOhm", 1, 10.0f },
        { "2x, 10 kOhm", 2, 10.0f },
        { "4x, 10 kOhm", 4, 10.0f },
        { "8x, 10 kOhm", 8, 10.0f },
        { "16x, 10 kOhm (default)", 16, 10.0f },
        { "32x, 10 kOhm", 32, 10.0f },
        { "32x, 0.5 kOhm (worst)", 32, 0.5f },
        { "1x, 100 kOhm (fewest)", 1, 100.0f },
    } };

    // Two channels of one model type, driven as block processing drives them.
    template <typename Model>
    struct StereoInstance
    {
        // Each model is built, prepared and given its settings before the first block. The input
        // is generated here once, so that making the signal never counts towards the timed blocks.
        StereoInstance (int factor, float rpin6)
        {
            settings.rpin6 = rpin6;

            for (size_t c = 0; c < 2; ++c)
            {
                models[c] = std::make_unique<Model> (factor);
                models[c]->prepare (sampleRate);
                ModelWorkload::applySettings (*models[c], settings);
                // The channels get seeds 1 and 2, so the two models work on different signals.
                ModelWorkload::Signal signal ((uint32_t) (c + 1), sampleRate);
                // 16 blocks of 512 give 8192 samples per channel, which runBlock plays in a loop.
                input[c].resize ((size_t) blockSize * inputBlocks);
                signal.fill (input[c].data(), (int) input[c].size());
                buffer[c].resize (blockSize);
            }
        }

        // One block for both channels: the settings, then the samples.
        void runBlock()
        {
            for (size_t c = 0; c < 2; ++c)
            {
                ModelWorkload::applySettings (*models[c], settings);
                // Processing overwrites the buffer in place, so each block works on a copy and the
                // input stays intact for the next time round.
                std::copy_n (input[c].data() + (size_t) blockSize * nextBlock, blockSize, buffer[c].data());
            }

            // The plug-in's model takes both channels in one call. The branch not taken is never
            // instantiated, so the reference type needs no processStereo.
            if constexpr (std::is_same_v<Model, PT2399DSMModel>)
            {
                PT2399DSMModel::processStereo (*models[0], *models[1], buffer[0].data(), buffer[1].data(), blockSize);
            }
            else
            {
                for (size_t c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                        buffer[c][(size_t) i] = models[c]->processSample (buffer[c][(size_t) i]);
            }

            nextBlock = (nextBlock + 1) % inputBlocks;
        }

        // Modulator ticks of both channels in one block.
        double ticksPerBlock() const
        {
            // Clock over sample rate is ticks per sample, then times 512 samples and 2 channels. A
            // 4.8 MHz clock would give 100 * 512 * 2 = 102400. Channel 0 speaks for both, since
            // they share factor and settings.
            return models[0]->getClockHz() / sampleRate * blockSize * 2.0;
        }

        static constexpr size_t inputBlocks = 16;
        std::array<std::unique_ptr<Model>, 2> models;
        std::array<std::vector<float>, 2> input, buffer;
        ModelWorkload::Settings settings;
        size_t nextBlock = 0;
    };

    // Times runBlock for one case. The kernel choice is a static switch, not a property of the
    // instance, so it is set before the models are built and put back at the end; otherwise it
    // would leak into the benchmarks that run later.
    template <typename Model>
    void benchmarkModel (benchmark::State& state, ModelCase c, bool baselineKernel)
    {
        PT2399DSMModel::forceBaselineKernel (baselineKernel);
        StereoInstance<Model> instance (c.factor, c.rpin6);

        // A first pass round the whole ring, so that echoes are in flight.
        const auto warmBlocks = (int) (instance.models[0]->getBitCount() / (instance.ticksPerBlock() * 0.5)) + 1;
        // Half of ticksPerBlock is one channel's share. A ring of 100000 bits at 51200 ticks per
        // block gives 1.95, cut to 1, and the added 1 makes 2 blocks, enough to pass every bit
        // once.
        for (int i = 0; i < warmBlocks; ++i)
            instance.runBlock();

        for (auto _ : state)
        {
            instance.runBlock();
            // Without these the compiler could treat the output as unused and drop work that
            // should be timed.
            benchmark::DoNotOptimize (instance.buffer[0].data());
            benchmark::DoNotOptimize (instance.buffer[1].data());
        }

        // A plain counter, not a rate: it holds the ticks of one iteration, matching the
        // per-iteration time that SummaryReporter stores beside it.
        state.counters["ticks"] = instance.ticksPerBlock();
        PT2399DSMModel::forceBaselineKernel (false);
    }

    // A whole processBlock of the plug-in, stereo, 512 samples.
    void benchmarkProcessBlock (benchmark::State& state, int oversampleIndex, float rpin6)
    {
        // Parameters are set before prepareToPlay, so that preparation already sees the case under
        // test.
        PT2399EffectDSMProcessor processor;
        auto setParameter = [&processor] (const char* id, float value)
        {
            auto* p = processor.apvts.getParameter (id);
            // The host-facing setter expects a normalised 0..1 value, so the plain value is
            // converted first. The id must name an existing parameter.
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        };
        // This is the index of the choice, not the factor: main passes 4 for 16x and 5 for 32x.
        setParameter (ParameterIDs::oversample, (float) oversampleIndex);
        setParameter (ParameterIDs::rpin6, rpin6);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        ModelWorkload::Signal signal[2] { { 1u, sampleRate }, { 2u, sampleRate } };
        // processBlock writes its output over the buffer, so fresh input is needed before every
        // call.
        auto refill = [&]
        {
            for (int c = 0; c < 2; ++c)
                signal[c].fill (buffer.getWritePointer (c), blockSize);
        };

        // 100 blocks are 51200 samples, a little over a second of audio, run before timing starts.
        for (int i = 0; i < 100; ++i)
        {
            refill();
            processor.processBlock (buffer, midi);
        }

        for (auto _ : state)
        {
            // The clock stops while the input is made, so that only processBlock is measured.
            state.PauseTiming();
            refill();
            state.ResumeTiming();
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
    }

    // The floors. Each loop keeps one of the tick loop's recurrences and
    // nothing else, for two channels (two independent chains), with its
    // inputs read from a table so that nothing folds away.
    struct FloorInputs
    {
        FloorInputs()
        {
            // A fixed seed gives the same tables on every run. It must not be zero, because the
            // shifts and xors below would then yield zero for ever.
            uint32_t s = 0x9e3779b9u;
            for (size_t i = 0; i < size; ++i)
            {
                s ^= s << 13; s ^= s >> 17; s ^= s << 5;
                // The signed value spans about ±0.43 after scaling, so plus lies in roughly 0.07
                // to 0.93 and minus in -1.05 to -0.19. As a set bit picks minus and a clear one
                // plus, the loop pushes back against its own sum and the integrators stay bounded.
                plus[i] = (float) (int32_t) s * 2.0e-10f + 0.5f;
                minus[i] = plus[i] - 1.12f;
                level[i] = (s & 0x100u) != 0 ? 0.7f : -0.7f;
            }
        }

        // The size must be even: the loops read entry k ^ 1 for the second channel, which swaps
        // neighbours (0 and 1, 4094 and 4095) and so stays inside the table.
        static constexpr size_t size = 4096;
        std::array<float, size> plus, minus, level;
    };

    using Float4 = float __attribute__ ((vector_size (16)));
    using Int4 = int32_t __attribute__ ((vector_size (16)));

    // The bit-to-bit chain as the modulator states it, once everything that
    // does not depend on the previous bit is computed ahead: the bit picks
    // the first integrator's input (a blend), then add, multiply, multiply,
    // add, multiply and the sign test give the next bit. Both channels in
    // the lanes of one vector, without branches.
    void benchmarkBitChainFloor (benchmark::State& state)
    {
        const FloorInputs in;
        // The state lives outside the timing loop, so one unbroken chain runs through all
        // iterations.
        Float4 i1 {}, i2 {};
        Int4 bit {};

        for (auto _ : state)
        {
            for (size_t k = 0; k < FloorInputs::size; ++k)
            {
                // Lanes 0 and 1 are the two channels. Lanes 2 and 3 repeat them and are not
                // counted as ticks.
                const Float4 plus { in.plus[k], in.plus[k ^ 1], in.plus[k], in.plus[k ^ 1] };
                const Float4 minus { in.minus[k], in.minus[k ^ 1], in.minus[k], in.minus[k ^ 1] };
                // The choice is made per lane: a non-zero lane of bit takes minus, a zero lane
                // takes plus.
                const Float4 a = bit ? minus : plus;
                // From rest with an input of 0.5, i1 becomes 0.49975 and i2 (0.1999 + 0) * 0.999 =
                // 0.1997. That is not negative, so the bit is set and the next tick takes its
                // input from minus.
                i1 = (a + i1) * 0.9995f;
                i2 = (i1 * 0.4f + i2) * 0.999f;
                // A vector comparison yields all ones (-1) in each lane where it holds and 0
                // elsewhere, which is what the choice above needs. Exactly zero counts as a set
                // bit.
                bit = i2 >= 0.0f;
            }
            benchmark::DoNotOptimize (i2);
        }

        state.counters["ticks"] = (double) FloorInputs::size * 2.0;
    }

    // The modulator's chain as the model runs it: both candidate updates
    // from inputs made ahead, the previous bit's mask picking the first
    // integrator and the sum, the sign test giving the next mask. The pick
    // is and/andnot/or in the baseline build and one blend in the AVX2 one.
    template <bool avx>
    inline __attribute__ ((always_inline)) void candidateChainFloor (benchmark::State& state)
    {
        const FloorInputs in;
        Float4 i1 {}, i2 {};
        // A clear mask makes the first tick take the "zero" candidates.
        Int4 mask {};

        // Returns a in the lanes where the mask is set and b in the others.
        auto pick = [] (Int4 m, Float4 a, Float4 b)
        {
            if constexpr (avx)
            {
                Float4 r;
                // The operands are in AT&T order: mask, the value for set lanes, the value for
                // clear lanes, result. Written as asm so that the pick stays this one instruction.
                // Only the top bit of each mask lane counts.
                asm ("vblendvps %3, %1, %2, %0" : "=x" (r) : "x" (a), "x" (b), "x" (m));
                return r;
            }
            else
            {
                // This works bit by bit, so each mask lane must be all ones or all zeros, as the
                // comparison below produces. andnot inverts its first argument.
                return (Float4) _mm_or_ps (_mm_and_ps ((__m128) m, (__m128) a), _mm_andnot_ps ((__m128) m, (__m128) b));
            }
        };

        for (auto _ : state)
        {
            for (size_t k = 0; k < FloorInputs::size; ++k)
            {
                const Float4 plus { in.plus[k], in.plus[k ^ 1], 0.0f, 0.0f };
                const Float4 minus { in.minus[k], in.minus[k ^ 1], 0.0f, 0.0f };
                // Both outcomes are worked out before the previous bit is needed, so the mask only
                // has to steer the two picks and no longer holds up the arithmetic.
                const Float4 i1IfOne = (minus + i1) * 0.9995f;
                const Float4 i1IfZero = (plus + i1) * 0.9995f;
                const Float4 sumIfOne = i1IfOne * 0.4f + i2;
                const Float4 sumIfZero = i1IfZero * 0.4f + i2;
                // The sum and i1 must be picked with the same mask, the previous tick's, so both
                // picks come before the mask is replaced.
                const Float4 sum = pick (mask, sumIfOne, sumIfZero);
                i1 = pick (mask, i1IfOne, i1IfZero);
                i2 = sum * 0.999f;
                // The sign is tested before the multiplication by 0.999. A positive factor cannot
                // change the sign, so the next mask need not wait for that product.
                mask = sum >= 0.0f;
            }
            benchmark::DoNotOptimize (i2);
        }

        state.counters["ticks"] = (double) FloorInputs::size * 2.0;
    }

    void benchmarkCandidateChainBaseline (benchmark::State& state) { candidateChainFloor<false> (state); }

    // The attribute allows AVX2 code in this function alone, and the forced inlining brings the
    // shared body under it. It must only run on a CPU with AVX2, which main checks before
    // registering it.
    __attribute__ ((target ("avx2"))) void benchmarkCandidateChainAvx2 (benchmark::State& state)
    {
        candidateChainFloor<true> (state);
    }

    // The demodulator's recurrence: subtract, multiply, add per tick, with
    // the running sum beside it. Its inputs are bits written a whole ring
    // earlier, so no rearrangement shortens it.
    void benchmarkDemodFloor (benchmark::State& state)
    {
        const FloorInputs in;
        float d[2] {}, sum[2] {};
        const float coeff = 0.0056f;

        for (auto _ : state)
        {
            for (size_t k = 0; k < FloorInputs::size; ++k)
            {
                for (size_t c = 0; c < 2; ++c)
                {
                    // With d at 0 and a level of 0.7, the first tick adds 0.7 * 0.0056 = 0.00392.
                    // As a step covers only a small part of the distance, d stays within ±0.7. The
                    // index k ^ c gives channel 1 the neighbouring entry.
                    d[c] += (in.level[k ^ c] - d[c]) * coeff;
                    sum[c] += d[c];
                }
            }
            benchmark::DoNotOptimize (d);
            benchmark::DoNotOptimize (sum);
        }

        state.counters["ticks"] = (double) FloorInputs::size * 2.0;
    }

    // Collects the medians for the summary table.
    class SummaryReporter : public benchmark::ConsoleReporter
    {
    public:
        // The base class prints first, so the usual console output is kept and the medians are
        // gathered on the side.
        void ReportRuns (const std::vector<Run>& reports) override
        {
            ConsoleReporter::ReportRuns (reports);

            for (const auto& run : reports)
            {
                // Medians are reported only when a benchmark is repeated. With a single repetition
                // nothing is stored and the summary leaves out its rows.
                if (run.run_type != Run::RT_Aggregate || run.aggregate_name != "median" || run.error_occurred)
                    continue;

                Median m;
                // The time comes in the unit the benchmark was registered with, so every
                // registration in main has to keep kNanosecond for this factor to hold.
                m.seconds = run.GetAdjustedCPUTime() * 1.0e-9; // time unit is ns
                const auto ticks = run.counters.find ("ticks");
                // The processBlock benchmarks set no such counter and get 0, so their entries must
                // not be used for a time per tick.
                m.ticks = ticks != run.counters.end() ? (double) ticks->second : 0.0;
                medians[run.run_name.function_name] = m;
            }
        }

        struct Median
        {
            double seconds = 0.0;
            double ticks = 0.0;
        };

        std::map<std::string, Median> medians;
    };

    // Registration and lookup both build their names through these three functions, so the two
    // cannot drift apart.
    std::string referenceName (const ModelCase& c) { return std::string ("reference/") + c.label; }
    std::string modelName (const ModelCase& c)     { return std::string ("model/") + c.label; }
    std::string baselineName (const ModelCase& c)  { return std::string ("model-baseline/") + c.label; }

    void printSummary (const SummaryReporter& reporter)
    {
        const auto& m = reporter.medians;
        // Gives nullptr for a benchmark that did not run, for example one left out by a filter.
        auto find = [&m] (const std::string& name) -> const SummaryReporter::Median*
        {
            const auto it = m.find (name);
            return it != m.end() ? &it->second : nullptr;
        };

        std::printf ("\nStereo instance at 48 kHz, 512-sample blocks; medians of the repetitions.\n");
        std::printf ("ns/tick counts one channel's modulator tick; %% core = processing time / real time.\n");
        std::printf ("ref = frozen reference; base = the model's baseline x86-64 build; best = the build chosen at run\n"
                     "time on this machine (%s).\n\n", PT2399DSMModel::isUsingAvx2Kernel() ? "AVX2" : "baseline");
        std::printf ("%-28s %8s | %8s %8s %8s | %7s %7s %7s | %6s %6s\n", "case", "ticks/s", "ref ns", "base ns", "best ns",
                     "ref %", "base %", "best %", "x base", "x best");

        for (const auto& c : modelCases)
        {
            const auto* r = find (referenceName (c));
            const auto* base = find (baselineName (c));
            const auto* best = find (modelName (c));
            if (r == nullptr || base == nullptr || best == nullptr)
                continue;

            // The ticks cover both channels, so this is the time per tick of one channel: 1 ms
            // over 102400 ticks is 9.77 ns.
            auto ns = [] (const SummaryReporter::Median* x) { return x->seconds / x->ticks * 1.0e9; };
            auto core = [] (const SummaryReporter::Median* x) { return x->seconds / blockSeconds * 100.0; };
            // The first figure is ticks per audio sample of one channel, such as 102400 / 1024 =
            // 100. The last two divide the reference's time by the model's, so above 1 the model
            // is faster.
            std::printf ("%-28s %8.2f | %8.3f %8.3f %8.3f | %6.2f%% %6.2f%% %6.2f%% | %5.2fx %5.2fx\n", c.label,
                         r->ticks / (2.0 * blockSize), ns (r), ns (base), ns (best), core (r), core (base), core (best),
                         r->seconds / base->seconds, r->seconds / best->seconds);
        }

        std::printf ("\nprocessBlock, stereo, 512 samples (compressor, mix, display and the model):\n");
        // These must match the names registered in main letter for letter, or the rows silently
        // disappear.
        for (const char* name : { "processBlock/16x, 10 kOhm (default)", "processBlock/32x, 0.5 kOhm (worst)" })
        {
            const auto* b = find (name);
            if (b == nullptr)
                continue;
            std::printf ("%-40s %10.1f us %8.2f%% core\n", name, b->seconds * 1.0e6, b->seconds / blockSeconds * 100.0);
        }

        auto perTick = [] (const SummaryReporter::Median* x) { return x->seconds / x->ticks * 1.0e9; };
        const auto* bitChain = find ("floor/bit chain as stated");
        const auto* demod = find ("floor/demodulator recurrence");
        const auto* chainBase = find ("floor/candidate chain, baseline");
        const auto* chainAvx2 = find ("floor/candidate chain, AVX2");
        const auto* worstBase = find (baselineName (modelCases[6]));
        const auto* worstBest = find (modelName (modelCases[6]));
        // The AVX2 chain is not required here, because it is not registered on a CPU without AVX2.
        if (bitChain == nullptr || demod == nullptr || chainBase == nullptr || worstBase == nullptr || worstBest == nullptr)
            return;

        std::printf ("\nFloors (two channels in flight, ns per channel tick):\n");
        std::printf ("  bit to bit as stated (blend, add, mul, mul, add, mul, compare):   %.3f\n", perTick (bitChain));
        std::printf ("  demodulator recurrence (sub, mul, add):                           %.3f\n", perTick (demod));
        std::printf ("  modulator with both candidates, picks by and/andnot/or (baseline): %.3f\n", perTick (chainBase));
        if (chainAvx2 != nullptr)
            std::printf ("  modulator with both candidates, picks by one blend (AVX2):        %.3f\n", perTick (chainAvx2));

        // A build's limit: the longer of its two recurrences.
        auto report = [&] (const char* name, const SummaryReporter::Median* model, const SummaryReporter::Median* chain)
        {
            // The two recurrences can overlap in time, so the slower one sets the bound. With 0.5
            // and 0.8 ns the limit is 0.8, and a model at 1.2 ns is reported as 1.50x.
            const double limit = std::max (perTick (demod), perTick (chain));
            std::printf ("  %-8s model at the worst case: %.3f = %.2fx its limit (%.3f)\n", name, perTick (model),
                         perTick (model) / limit, limit);
        };
        report ("baseline", worstBase, chainBase);
        // Without the AVX2 kernel the "best" figures come from the baseline build and do not
        // belong beside the AVX2 floor.
        if (chainAvx2 != nullptr && PT2399DSMModel::isUsingAvx2Kernel())
            report ("AVX2", worstBest, chainAvx2);
    }

    // A fixed workload for callgrind: warm-up uncounted, then the given
    // number of blocks counted. Prints the ticks so that a script can give
    // instructions per tick.
    template <typename Model>
    int runCallgrindWorkload (int factor, float rpin6, int blocks)
    {
        StereoInstance<Model> instance (factor, rpin6);
        for (int i = 0; i < 4; ++i)
            instance.runBlock();

        CALLGRIND_START_INSTRUMENTATION;
        // This flips the collection state rather than setting it, so callgrind must start with
        // collection off for the blocks to be counted.
        CALLGRIND_TOGGLE_COLLECT;
        for (int i = 0; i < blocks; ++i)
            instance.runBlock();
        CALLGRIND_TOGGLE_COLLECT;
        CALLGRIND_STOP_INSTRUMENTATION;

        // Covers the counted blocks only, both channels together.
        std::printf ("ticks %.0f\n", instance.ticksPerBlock() * blocks);
        return 0;
    }

    // Accepts only the form name=value. For "--factor=16" the name is 8 characters long, character
    // 8 is '=' and the value is "16"; "--factor" alone and "--factors=1" both fail that test.
    bool readOption (const char* arg, const char* name, std::string& value)
    {
        const auto length = std::strlen (name);
        if (std::strncmp (arg, name, length) != 0 || arg[length] != '=')
            return false;
        value = arg + length + 1;
        return true;
    }
}

int main (int argc, char** argv)
{
    // --workload=reference|model [--factor=N --rpin6=K --blocks=N]: the
    // callgrind workload instead of the benchmarks.
    std::string workload, value;
    int factor = 32, blocks = 2;
    float rpin6 = 0.5f;

    for (int i = 1; i < argc; ++i)
    {
        if (readOption (argv[i], "--workload", value))
            workload = value;
        else if (readOption (argv[i], "--factor", value))
            factor = std::stoi (value);
        else if (readOption (argv[i], "--rpin6", value))
            rpin6 = std::stof (value);
        else if (readOption (argv[i], "--blocks", value))
            blocks = std::stoi (value);
    }

    if (workload == "reference")
        return runCallgrindWorkload<PT2399DSMModelReference> (factor, rpin6, blocks);
    if (workload == "model")
        return runCallgrindWorkload<PT2399DSMModel> (factor, rpin6, blocks);

    // JUCE has to be up before a benchmark creates the processor, and this object keeps it so
    // until main returns. The callgrind workloads above return without it.
    juce::ScopedJuceInitialiser_GUI juceInit;

    for (const auto& c : modelCases)
    {
        // The last argument is forceBaselineKernel's: only the model-baseline entries pass true.
        benchmark::RegisterBenchmark (referenceName (c).c_str(), benchmarkModel<PT2399DSMModelReference>, c, false)
            ->Unit (benchmark::kNanosecond);
        benchmark::RegisterBenchmark (baselineName (c).c_str(), benchmarkModel<PT2399DSMModel>, c, true)
            ->Unit (benchmark::kNanosecond);
        benchmark::RegisterBenchmark (modelName (c).c_str(), benchmarkModel<PT2399DSMModel>, c, false)
            ->Unit (benchmark::kNanosecond);
    }

    benchmark::RegisterBenchmark ("processBlock/16x, 10 kOhm (default)", benchmarkProcessBlock, 4, 10.0f)
        ->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("processBlock/32x, 0.5 kOhm (worst)", benchmarkProcessBlock, 5, 0.5f)
        ->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("floor/bit chain as stated", benchmarkBitChainFloor)->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("floor/demodulator recurrence", benchmarkDemodFloor)->Unit (benchmark::kNanosecond);
    benchmark::RegisterBenchmark ("floor/candidate chain, baseline", benchmarkCandidateChainBaseline)
        ->Unit (benchmark::kNanosecond);
    if (__builtin_cpu_supports ("avx2"))
        benchmark::RegisterBenchmark ("floor/candidate chain, AVX2", benchmarkCandidateChainAvx2)
            ->Unit (benchmark::kNanosecond);

    benchmark::Initialize (&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    // Comes after the run, since the reporter's medians are filled in while the benchmarks
    // execute.
    printSummary (reporter);
    return 0;
}
