#include "engine/PT2399DSMModel.h"
#include "engine/PT2399Parameters.h"
#include "reference/ModelWorkload.h"
#include "reference/PT2399DSMModelReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// The plug-in's model is rearranged for speed; every output float and the
// visible state must stay exactly those of the plain reference model.
namespace
{
    using ModelWorkload::Settings;

    ::testing::AssertionResult sameBits (const float* expected, const float* actual, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            if (std::memcmp (expected + i, actual + i, sizeof (float)) != 0)
                return ::testing::AssertionFailure() << "sample " << i << ": expected " << std::hexfloat
                                                     << expected[i] << ", got " << actual[i];
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult sameState (const PT2399DSMModelReference& r, const PT2399DSMModel& m)
    {
        if (r.getBitPosition() != m.getBitPosition() || r.getTickPhase() != m.getTickPhase()
            || r.getLastBit() != m.getLastBit())
            return ::testing::AssertionFailure() << "tick state: bitPos " << r.getBitPosition() << " vs " << m.getBitPosition()
                                                 << ", phase " << r.getTickPhase() << " vs " << m.getTickPhase()
                                                 << ", lastBit " << r.getLastBit() << " vs " << m.getLastBit();

        const float expected[] { r.getIntegrator2(), r.getFeedbackSample(), r.getDemodCoefficient(), r.getDsmGain(),
                                 r.getDrive(), r.getInputGain(), r.getMakeupGain(), r.getHpfAlpha() };
        const float actual[] { m.getIntegrator2(), m.getFeedbackSample(), m.getDemodCoefficient(), m.getDsmGain(),
                               m.getDrive(), m.getInputGain(), m.getMakeupGain(), m.getHpfAlpha() };
        return sameBits (expected, actual, (int) std::size (expected)) << " (state: integrator2, feedback, demod, gain, drive, "
                                                                          "input gain, makeup, hpf alpha)";
    }

    // Block sizes that cut the ticks at every place within a ring word,
    // including single samples and blocks longer than a host's usual one.
    constexpr std::array<int, 9> blockSizes { 512, 1, 97, 480, 33, 256, 7, 1024, 2 };

    // Settings change every third block, so that some blocks see a change
    // and some a constant setting.
    const Settings& settingsForBlock (int block)
    {
        const auto& table = ModelWorkload::extremeSettings();
        return table[(size_t) (block / 3) % table.size()];
    }

    // Reference and plug-in models for two channels, fed the same way.
    struct StereoRig
    {
        StereoRig (int factor, double rate)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                reference[c] = std::make_unique<PT2399DSMModelReference> (factor);
                model[c] = std::make_unique<PT2399DSMModel> (factor);
            }
            prepare (rate);
        }

        void prepare (double rate)
        {
            for (size_t c = 0; c < 2; ++c)
            {
                reference[c]->prepare (rate);
                model[c]->prepare (rate);
            }
        }

        void apply (int channel, const Settings& s)
        {
            ModelWorkload::applySettings (*reference[(size_t) channel], s);
            ModelWorkload::applySettings (*model[(size_t) channel], s);
        }

        // One channel through its reference model, sample by sample.
        void runReference (int channel, const float* in, float* out, int n)
        {
            for (int i = 0; i < n; ++i)
                out[i] = reference[(size_t) channel]->processSample (in[i]);
        }

        ::testing::AssertionResult compareState (int channel) const
        {
            return sameState (*reference[(size_t) channel], *model[(size_t) channel]);
        }

        std::array<std::unique_ptr<PT2399DSMModelReference>, 2> reference;
        std::array<std::unique_ptr<PT2399DSMModel>, 2> model;
    };

    enum class Path { stereo, monoLeftThenStereo, perSample };

    // Runs the rig for the given audio time, comparing every block.
    void runAndCompare (int factor, double rate, double seconds, Path path, uint32_t seed)
    {
        StereoRig rig (factor, rate);
        ModelWorkload::Signal signal[2] { { seed, rate }, { seed * 7919u + 13u, rate } };

        std::vector<float> in[2], expected[2], actual[2];
        for (int c = 0; c < 2; ++c)
        {
            in[c].resize (1024);
            expected[c].resize (1024);
            actual[c].resize (1024);
        }

        const auto total = (int64_t) (seconds * rate);
        int64_t done = 0;

        for (int block = 0; done < total; ++block)
        {
            const int n = (int) std::min<int64_t> (blockSizes[(size_t) block % blockSizes.size()], total - done);
            const auto& settings = settingsForBlock (block);

            // Left runs alone for a stretch: the two models fall out of step.
            const bool monoBlock = path == Path::monoLeftThenStereo && block % 11 < 4;
            const int channels = monoBlock ? 1 : 2;

            for (int c = 0; c < channels; ++c)
            {
                rig.apply (c, settings);
                signal[c].fill (in[(size_t) c].data(), n);
                rig.runReference (c, in[(size_t) c].data(), expected[(size_t) c].data(), n);
                std::copy (in[(size_t) c].begin(), in[(size_t) c].begin() + n, actual[(size_t) c].begin());
            }

            if (path == Path::perSample)
            {
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        actual[(size_t) c][(size_t) i] = rig.model[(size_t) c]->processSample (actual[(size_t) c][(size_t) i]);
            }
            else if (channels == 1)
            {
                rig.model[0]->processBlock (actual[0].data(), n);
            }
            else
            {
                PT2399DSMModel::processStereo (*rig.model[0], *rig.model[1], actual[0].data(), actual[1].data(), n);
            }

            for (int c = 0; c < channels; ++c)
            {
                ASSERT_TRUE (sameBits (expected[(size_t) c].data(), actual[(size_t) c].data(), n))
                    << "channel " << c << ", block " << block << " (" << n << " samples from " << done << ")";
                ASSERT_TRUE (rig.compareState (c)) << "channel " << c << ", block " << block;
            }

            done += n;

            // A second prepare in mid-stream, as a host may do between blocks.
            if (path == Path::monoLeftThenStereo && block == 40)
                rig.prepare (rate == 48000.0 ? 44100.0 : 48000.0);
        }
    }

    // Which build of the tick loop runs, and whether denormals are flushed
    // (as processBlock has them: the bit then comes from a threshold).
    struct Case
    {
        double rate;
        double seconds;
        bool baselineKernel;
        bool flushDenormals;
    };

    void runCase (const Case& c, int factor, Path path, uint32_t seed)
    {
        PT2399DSMModel::forceBaselineKernel (c.baselineKernel);
        {
            std::unique_ptr<juce::ScopedNoDenormals> flush;
            if (c.flushDenormals)
                flush = std::make_unique<juce::ScopedNoDenormals>();
            runAndCompare (factor, c.rate, c.seconds, path, seed);
        }
        PT2399DSMModel::forceBaselineKernel (false);
    }

    std::string describe (const Case& c, int factor)
    {
        return (::testing::Message() << factor << "x at " << c.rate << " Hz, " << (c.baselineKernel ? "baseline" : "best")
                                     << " kernel" << (c.flushDenormals ? ", denormals flushed" : "")).GetString();
    }
}

// Every factor at the usual rates and at a low one (where the low-pass
// cutoffs are held below Nyquist), both channels through the stereo path.
TEST (ModelIdentity, StereoOutputIsBitIdenticalAtEveryFactorRateAndSetting)
{
    const Case cases[] { { 48000.0, 1.0, false, false }, { 48000.0, 0.4, true, true }, { 44100.0, 0.3, true, false },
                         { 96000.0, 0.3, false, true }, { 22050.0, 0.3, true, true } };

    for (const auto& c : cases)
    {
        for (const int factor : oversampleFactors)
        {
            SCOPED_TRACE (describe (c, factor));
            runCase (c, factor, Path::stereo, (uint32_t) factor * 1000u + (uint32_t) c.rate);
            if (HasFatalFailure())
                return;
        }
    }
}

// Mono blocks on the left model only put the two models out of step; the
// stereo path must notice and still give each channel its own result.
// A re-prepare in mid-stream brings them back into step.
TEST (ModelIdentity, ModelsOutOfStepAndMonoBlocksStayBitIdentical)
{
    for (const auto& c : { Case { 48000.0, 0.5, true, false }, Case { 48000.0, 0.5, false, true } })
    {
        for (const int factor : { 1, 8, 32 })
        {
            SCOPED_TRACE (describe (c, factor));
            runCase (c, factor, Path::monoLeftThenStereo, 77u + (uint32_t) factor);
            if (HasFatalFailure())
                return;
        }
    }
}

// The single-sample entry point stays exact too.
TEST (ModelIdentity, PerSampleCallsStayBitIdentical)
{
    const Case c { 44100.0, 0.3, false, false };
    for (const int factor : { 2, 16 })
    {
        SCOPED_TRACE (describe (c, factor));
        runCase (c, factor, Path::perSample, 5u + (uint32_t) factor);
        if (HasFatalFailure())
            return;
    }
}
