#include "ProcessorTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
    float gainOf (float dB) { return dB > -96.0f ? std::pow (10.0f, dB * 0.05f) : 0.0f; }

    // The gain seen on every sample of a constant input of 0.5.
    std::vector<double> gainsFromConstantInput (const juce::AudioBuffer<float>& out)
    {
        std::vector<double> g ((size_t) out.getNumSamples());
        for (int i = 0; i < out.getNumSamples(); ++i)
        {
            EXPECT_EQ (out.getSample (0, i), out.getSample (1, i)) << "both channels share the smoother, sample " << i;
            g[(size_t) i] = out.getSample (0, i) / 0.5;
        }
        return g;
    }

    // The smoother adds its step once per sample in float, so after k
    // samples its value may have drifted by k roundings at its magnitude.
    double rampTolerance (int k, double from, double to)
    {
        return 1.2e-7 * (double) (k + 1) * std::max ({ 1.0, std::abs (from), std::abs (to) }) + 1.0e-6;
    }

    // A linear ramp of `steps` samples from `from` to `to`, starting with
    // the first sample of the block: sample k (from 0) has moved k + 1 steps.
    void expectLinearRamp (const std::vector<double>& g, double from, double to, int steps, const std::string& context)
    {
        ASSERT_GT ((int) g.size(), steps + 100) << context;
        for (int k = 0; k < steps; ++k)
        {
            const double expected = from + (to - from) * (double) (k + 1) / (double) steps;
            ASSERT_NEAR (g[(size_t) k], expected, rampTolerance (k, from, to)) << context << ", sample " << k;
        }

        // The ramp lasts exactly `steps` samples: the sample before the
        // last has not reached the target, and from the last on the target
        // holds exactly.
        EXPECT_NE ((float) g[(size_t) steps - 2], (float) to) << context;
        for (size_t k = (size_t) steps - 1; k < g.size(); ++k)
            ASSERT_EQ ((float) g[k], (float) to) << context << ", sample " << k;
    }
}

//==============================================================================

struct RampCase { double rate; float fromDb; float toDb; };

class LevelRamp : public ::testing::TestWithParam<RampCase> {};

TEST_P (LevelRamp, DryLevelRampsLinearlyOverTwoTenthsOfASecond)
{
    const auto [rate, fromDb, toDb] = GetParam();
    ProcessorRig rig;
    rig.set ("WET_LEVEL", -96.0f);
    rig.set ("DRY_LEVEL", fromDb);
    rig.prepare (rate, 512);

    const int steps = (int) std::floor (0.2 * rate);
    auto buffer = makeBuffer (2, steps + 2000, [] (int, int) { return 0.5f; });
    rig.set ("DRY_LEVEL", toDb);
    rig.processInBlocks (buffer, 512);

    expectLinearRamp (gainsFromConstantInput (buffer), gainOf (fromDb), gainOf (toDb), steps,
                      "dry " + std::to_string (fromDb) + " -> " + std::to_string (toDb));
}

TEST_P (LevelRamp, WetLevelRampsLinearlyOverTwoTenthsOfASecond)
{
    const auto [rate, fromDb, toDb] = GetParam();
    const int steps = (int) std::floor (0.2 * rate);
    const auto input = programme (2, steps + 2000, rate);

    // The same wet signal at a constant gain of 1, for reference.
    ProcessorRig reference, ramped;
    for (auto* rig : { &reference, &ramped })
    {
        rig->set ("DRY_LEVEL", -96.0f);
        rig->set ("WET_LEVEL", rig == &reference ? 0.0f : fromDb);
        rig->set ("RPIN6", 0.5f);
        rig->prepare (rate, 512);
    }
    ramped.set ("WET_LEVEL", toDb);

    auto wet = copyOf (input), out = copyOf (input);
    reference.processInBlocks (wet, 512);
    ramped.processInBlocks (out, 512);

    const double from = gainOf (fromDb), to = gainOf (toDb);
    int compared = 0;
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < out.getNumSamples(); ++k)
        {
            const double w = wet.getSample (c, k);
            const double expected = k < steps ? from + (to - from) * (double) (k + 1) / (double) steps : to;
            if (k >= steps - 1)
                ASSERT_EQ (out.getSample (c, k), (float) to * (float) w) << "sample " << k;
            else if (std::abs (w) > 1.0e-2)
            {
                ASSERT_NEAR (out.getSample (c, k) / w, expected, rampTolerance (k, from, to) + 1.0e-6 * to) << "sample " << k;
                ++compared;
            }
        }
    EXPECT_GT (compared, steps); // the wet signal was audible on most of the ramp
}

INSTANTIATE_TEST_SUITE_P (Rates, LevelRamp, ::testing::Values (RampCase { 48000.0, 0.0f, -6.0f },
                                                               RampCase { 44100.0, 0.0f, 12.0f },
                                                               RampCase { 22050.0, -6.0f, 3.0f },
                                                               RampCase { 48000.0, 0.0f, -96.0f },
                                                               RampCase { 44100.0, -96.0f, 0.0f }));

TEST (BlockProcessing, InputLevelRampsLikeTheDryAndWetLevels)
{
    // The input gain works before the model; a processor whose input gain
    // stays at 1 and whose audio arrives already scaled by a linear ramp of
    // floor (0.2 × rate) samples must give the same output bit for bit.
    constexpr double rate = 48000.0;
    const int n = 15000;
    const auto input = programme (2, n, rate);

    ProcessorRig reference, ramped;
    for (auto* rig : { &reference, &ramped })
    {
        rig->set ("DRY_LEVEL", -96.0f);
        rig->set ("RPIN6", 0.5f);
        rig->prepare (rate, 256);
    }
    ramped.set ("INPUT_LEVEL", -6.0f);

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> ramp;
    ramp.reset (rate, 0.2);
    ramp.setCurrentAndTargetValue (1.0f);
    ramp.setTargetValue (gainOf (-6.0f));
    auto prescaled = copyOf (input);
    for (int i = 0; i < n; ++i)
    {
        const float g = ramp.getNextValue();
        for (int c = 0; c < 2; ++c)
            prescaled.setSample (c, i, g * prescaled.getSample (c, i));
    }

    auto out = copyOf (input);
    ramped.processInBlocks (out, 256);
    reference.processInBlocks (prescaled, 256);

    EXPECT_TRUE (sameSamples (out, 0, prescaled, 0));
    EXPECT_TRUE (sameSamples (out, 1, prescaled, 1));
}

TEST (BlockProcessing, PassthroughRampsOverOneTenthOfASecond)
{
    for (const double rate : { 48000.0, 44100.0 })
    {
        ProcessorRig rig;
        rig.set ("DRY_LEVEL", -96.0f);
        rig.set ("WET_LEVEL", -96.0f);
        rig.prepare (rate, 480);

        const int steps = (int) std::floor (0.1 * rate);
        auto on = makeBuffer (2, steps + 1000, [] (int, int) { return 0.5f; });
        rig.set ("PASSTHROUGH", 1.0f);
        rig.processInBlocks (on, 480);
        expectLinearRamp (gainsFromConstantInput (on), 0.0, 1.0, steps, "on at " + std::to_string (rate));

        auto off = makeBuffer (2, steps + 1000, [] (int, int) { return 0.5f; });
        rig.set ("PASSTHROUGH", 0.0f);
        rig.processInBlocks (off, 480);
        expectLinearRamp (gainsFromConstantInput (off), 1.0, 0.0, steps, "off at " + std::to_string (rate));
    }
}

TEST (BlockProcessing, ValuesSetBeforePrepareHoldAtOnce)
{
    struct Case { float dryDb; bool passthrough; float expectedGain; };
    for (const auto c : { Case { -6.0f, false, gainOf (-6.0f) }, Case { 12.0f, false, gainOf (12.0f) },
                          Case { -96.0f, true, 1.0f }, Case { -96.0f, false, 0.0f } })
    {
        ProcessorRig rig;
        rig.set ("WET_LEVEL", -96.0f);
        rig.prepare (48000.0, 512);

        // Changed after one prepare, then prepared again: no ramp.
        rig.set ("DRY_LEVEL", c.dryDb);
        rig.set ("PASSTHROUGH", c.passthrough ? 1.0f : 0.0f);
        rig.prepare (48000.0, 512);

        auto buffer = makeBuffer (2, 512, [] (int, int) { return 0.5f; });
        rig.process (buffer);
        for (const double g : gainsFromConstantInput (buffer))
            ASSERT_FLOAT_EQ ((float) g, c.expectedGain) << c.dryDb << " " << c.passthrough;
    }
}

TEST (BlockProcessing, DryAndWetAtTheFloorGiveSilence)
{
    ProcessorRig rig;
    rig.set ("DRY_LEVEL", -96.0f);
    rig.set ("WET_LEVEL", -96.0f);
    rig.set ("FEEDBACK", 1.5f);
    rig.set ("INPUT_LEVEL", 12.0f);
    rig.prepare (48000.0, 512);

    auto buffer = programme (2, 48000, 48000.0, 0.9f);
    rig.processInBlocks (buffer, 512);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), 0.0f) << c << " " << i;
}

struct LevelSet { float in, dry, wet; };

class Passthrough : public ::testing::TestWithParam<LevelSet> {};

TEST_P (Passthrough, GivesTheInputAfterItsRampWhateverTheLevels)
{
    const auto levels = GetParam();
    constexpr double rate = 48000.0;
    ProcessorRig rig;
    rig.set ("FEEDBACK", 1.0f);
    // The shortest delay, so that the wet signal is heard within the ramp.
    rig.set ("RPIN6", 0.5f);
    rig.prepare (rate, 512);

    // Levels and passthrough change together; the passthrough ramp is the
    // shorter one and decides.
    rig.set ("INPUT_LEVEL", levels.in);
    rig.set ("DRY_LEVEL", levels.dry);
    rig.set ("WET_LEVEL", levels.wet);
    rig.set ("PASSTHROUGH", 1.0f);

    const auto input = programme (2, 24000, rate, 0.8f);
    auto out = copyOf (input);
    rig.processInBlocks (out, 512);

    // Up to the rounding of (dry - mix) + mix, with |mix| of a few units.
    const int ramp = (int) std::floor (0.1 * rate);
    for (int c = 0; c < 2; ++c)
        for (int i = ramp; i < out.getNumSamples(); ++i)
            ASSERT_NEAR (out.getSample (c, i), input.getSample (c, i), 4.0e-6) << c << " " << i;

    // While the crossfade still runs, the levels are heard.
    double differenceDuringRamp = 0.0;
    for (int i = 0; i < ramp / 2; ++i)
        differenceDuringRamp += std::abs (out.getSample (0, i) - input.getSample (0, i));
    EXPECT_GT (differenceDuringRamp, 1.0);
}

INSTANTIATE_TEST_SUITE_P (Levels, Passthrough, ::testing::Values (LevelSet { 0.0f, 0.0f, 0.0f },
                                                                  LevelSet { 12.0f, -96.0f, 12.0f },
                                                                  LevelSet { -96.0f, -96.0f, -96.0f },
                                                                  LevelSet { -6.0f, 12.0f, -96.0f }));

//==============================================================================

TEST (BlockProcessing, OversampleChangeRestartsBothModelsQuietlyAndKeepsTheDelay)
{
    constexpr double rate = 48000.0;
    constexpr int block = 512;
    const int afterSwitch = 12000;
    const int clickAt = 2400;
    const int echoAt = clickAt + (int) std::lround (0.1443 * 0.998229 * rate);

    ProcessorRig switched, fresh;
    for (auto* rig : { &switched, &fresh })
        rig->set ("DRY_LEVEL", -96.0f);

    // One processor has played at 16x for a while when the choice changes...
    switched.prepare (rate, block);
    auto history = programme (2, 24000, rate);
    switched.processInBlocks (history, block);
    switched.set ("OVERSAMPLE", 5.0f);

    // ...the other starts at 32x.
    fresh.set ("OVERSAMPLE", 5.0f);
    fresh.prepare (rate, block);

    // Silence with a click, after the switch.
    auto clickInput = [&] (int, int i) { return i >= clickAt && i < clickAt + 24 ? 0.8f : 0.0f; };
    auto a = makeBuffer (2, afterSwitch, clickInput);
    auto b = makeBuffer (2, afterSwitch, clickInput);
    switched.processInBlocks (a, block);
    fresh.processInBlocks (b, block);

    // The models start from the prepared state, as in the fresh processor:
    // the history's echoes are lost, and the new ring reads back as silence.
    // Only the compressor remembers the history, in an envelope that fades
    // with its release time; models that had kept their echoes would differ
    // by the size of the signal.
    const auto settle = (int) (0.05 * rate);
    const auto beforeEcho = echoAt - 240;
    for (int c = 0; c < 2; ++c)
    {
        for (int i = settle; i < afterSwitch; ++i)
            ASSERT_NEAR (a.getSample (c, i), b.getSample (c, i), 0.01) << c << " " << i;

        // No step from the switch (-45 dBFS) up to the click's echo, which
        // comes back after the same delay as before the switch.
        EXPECT_LT (a.getMagnitude (c, 0, beforeEcho), 0.0056f) << c;
        int loudest = beforeEcho;
        for (int i = beforeEcho; i < afterSwitch; ++i)
            if (std::abs (a.getSample (c, i)) > std::abs (a.getSample (c, loudest)))
                loudest = i;
        EXPECT_NEAR (loudest, echoAt, 0.001 * rate) << c;
    }
}

TEST (BlockProcessing, MonoRunsOnlyTheFirstModel)
{
    constexpr double rate = 48000.0;
    const auto mono = programme (1, 9000, rate);
    const auto stereo = programme (2, 9000, rate);

    // Mono output equals channel 0 of a stereo run.
    ProcessorRig monoRig, stereoRig;
    monoRig.prepare (rate, 512);
    stereoRig.prepare (rate, 512);
    auto monoOut = copyOf (mono);
    auto stereoOut = makeBuffer (2, 9000, [&] (int c, int i) { return c == 0 ? mono.getSample (0, i) : stereo.getSample (1, i); });
    monoRig.processInBlocks (monoOut, 512);
    stereoRig.processInBlocks (stereoOut, 512);
    EXPECT_TRUE (sameSamples (monoOut, 0, stereoOut, 0));

    // The second model (and the compressor's second channel) were left as
    // prepared: when stereo audio follows, channel 1 sounds like a
    // processor that has just been prepared, channel 0 does not.
    auto afterMono = copyOf (stereo), fromFresh = copyOf (stereo);
    monoRig.processInBlocks (afterMono, 512);
    ProcessorRig freshRig;
    freshRig.prepare (rate, 512);
    freshRig.processInBlocks (fromFresh, 512);
    EXPECT_TRUE (sameSamples (afterMono, 1, fromFresh, 1));
    EXPECT_FALSE (sameSamples (afterMono, 0, fromFresh, 0));
}

TEST (BlockProcessing, ChannelsPastTheSecondAreUntouched)
{
    constexpr double rate = 48000.0;
    const auto input = programme (4, 6000, rate);
    auto four = copyOf (input);
    auto two = makeBuffer (2, 6000, [&] (int c, int i) { return input.getSample (c, i); });

    ProcessorRig a, b;
    a.prepare (rate, 512);
    b.prepare (rate, 512);
    a.processInBlocks (four, 512);
    b.processInBlocks (two, 512);

    expectSameStereoOutput (four, a, two, b);
    EXPECT_TRUE (sameSamples (four, 2, input, 2));
    EXPECT_TRUE (sameSamples (four, 3, input, 3));
}

TEST (BlockProcessing, EmptyBlocksChangeNothing)
{
    constexpr double rate = 48000.0;
    const auto input = programme (2, 12000, rate);

    ProcessorRig withEmpty, without;
    for (auto* rig : { &withEmpty, &without })
    {
        rig->prepare (rate, 512);
        rig->set ("DRY_LEVEL", -6.0f); // a ramp waits to start
    }

    juce::AudioBuffer<float> noSamples (2, 0);
    withEmpty.process (noSamples);
    withEmpty.process (noSamples);
    EXPECT_TRUE (withEmpty.drain().empty());

    auto a = copyOf (input), b = copyOf (input);
    withEmpty.processInBlocks (a, 512);
    without.processInBlocks (b, 512);
    expectSameStereoOutput (a, withEmpty, b, without);
}

TEST (BlockProcessing, BlockWithoutChannelsIsHarmless)
{
    ProcessorRig rig;
    rig.prepare (48000.0, 512);
    juce::AudioBuffer<float> noChannels (0, 512);
    rig.process (noChannels);
    EXPECT_TRUE (rig.drain().empty());

    auto buffer = programme (2, 512, 48000.0);
    rig.process (buffer);
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE (std::isfinite (buffer.getSample (0, i)));
}

TEST (BlockProcessing, BlockLongerThanPreparedGivesTheSameAsPreparedBlocks)
{
    constexpr double rate = 48000.0;
    const auto input = programme (2, 3000, rate);

    ProcessorRig oneBlock, manyBlocks;
    for (auto* rig : { &oneBlock, &manyBlocks })
    {
        rig->prepare (rate, 64);
        rig->set ("DRY_LEVEL", -6.0f);
        rig->set ("WET_LEVEL", 3.0f);
        rig->set ("PASSTHROUGH", 1.0f);
    }

    auto a = copyOf (input), b = copyOf (input);
    oneBlock.process (a);            // 3000 samples at once
    manyBlocks.processInBlocks (b, 64);
    expectSameStereoOutput (a, oneBlock, b, manyBlocks);
}

TEST (BlockProcessing, BlockBeforePrepareLeavesTheAudioAsItCame)
{
    ProcessorRig rig;
    const auto input = programme (2, 1024, 48000.0);
    auto buffer = copyOf (input);
    rig.process (buffer);

    EXPECT_TRUE (sameSamples (buffer, 0, input, 0));
    EXPECT_TRUE (sameSamples (buffer, 1, input, 1));
    EXPECT_TRUE (rig.drain().empty());
    EXPECT_EQ (rig.processor->cpuLoadPercent.load(), 0.0f);
}

// A raw choice value that no choice can have (NaN) must not reach the
// integer conversion: the models carry on as they were, sample for sample
// the same as a processor that never saw it.
TEST (BlockProcessing, NotANumberOversampleChoiceKeepsTheModels)
{
    const double rate = 48000.0;
    ProcessorRig reference, poked;

    for (auto* rig : { &reference, &poked })
    {
        rig->set ("OVERSAMPLE", 2.0f);
        rig->prepare (rate, 256);
    }

    const auto input = programme (2, 4096, rate);
    auto expected = copyOf (input), out = copyOf (input);
    reference.processInBlocks (expected, 256);

    auto first = copyOf (input);
    first.setSize (2, 2048, true);
    poked.processInBlocks (first, 256);
    // The raw value is what processBlock reads; put the NaN there directly.
    poked.processor->apvts.getRawParameterValue ("OVERSAMPLE")->store (std::numeric_limits<float>::quiet_NaN());

    juce::AudioBuffer<float> rest (out.getArrayOfWritePointers(), 2, 2048, 2048);
    poked.processInBlocks (rest, 256);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
        {
            ASSERT_EQ (first.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
            ASSERT_EQ (out.getSample (c, 2048 + i), expected.getSample (c, 2048 + i)) << "channel " << c << " sample " << 2048 + i;
        }
}
