/*
 * Runs the host's render command as a separate process and checks the WAV files it writes: echo
 * timing, feedback decay, silence, repeatability, finite output and input formats. The tests go
 * through render, which pairs the run's exit code and text with the audio read back. Echo tests
 * work on the difference between a click render and a silent one, so that the model's own noise
 * before the echo cancels out. Files live in a TempFolder that each test owns, so tests do not see
 * each other's output.
 */
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The model's delay at the default 144.3 ms, as a click comes back.
    constexpr double defaultEchoSeconds = 0.1443 * 0.998229;
    // Where the click is expected in the host's signal. The first echo is due at 0.1 + 0.144044 =
    // 0.244044 s, and later ones follow at the same spacing.
    constexpr double clickSeconds = 0.1;

    // The run is kept beside the audio so that a failed check can print what the host said.
    struct Render
    {
        HostRun run;
        WavData wav;
    };

    // Checks nothing itself: the file is read whatever the exit code was, so callers test
    // run.exitCode before they rely on wav.
    Render render (const TempFolder& temp, const juce::String& name, const juce::StringArray& args)
    {
        juce::StringArray all { "--out", temp.path (name) };
        all.addArray (args);

        Render result;
        result.run = runHost ("render", all);
        result.wav = readWav (temp.file (name));
        return result;
    }

    // What the click alone added: the same settings rendered on silence
    // carry the model's own start-up steps and noise, identical sample for
    // sample until the click's bits come back.
    juce::AudioBuffer<float> clickResponse (const TempFolder& temp, const juce::StringArray& settings, double seconds)
    {
        // With no tail both renders last exactly the same time, which the subtraction below needs.
        juce::StringArray common { "--seconds", juce::String (seconds), "--tail", "0" };
        common.addArray (settings);

        juce::StringArray clickArgs { "--signal", "click" }, silenceArgs { "--signal", "silence" };
        clickArgs.addArray (common);
        silenceArgs.addArray (common);

        const auto click = render (temp, "click.wav", clickArgs);
        const auto silence = render (temp, "silence.wav", silenceArgs);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in
        // a function that returns a buffer.
        EXPECT_EQ (click.run.exitCode, 0) << click.run.output;
        EXPECT_EQ (silence.run.exitCode, 0) << silence.run.output;

        auto response = click.wav.audio;

        // An empty buffer tells the caller there is no response. peakBetween accepts it: its loop
        // has no turns, and the peak stays at zero.
        if (response.getNumSamples() != silence.wav.audio.getNumSamples() || response.getNumSamples() == 0)
        {
            ADD_FAILURE() << "renders of different lengths";
            return {};
        }

        for (int c = 0; c < response.getNumChannels(); ++c)
            response.addFrom (c, 0, silence.wav.audio, c, 0, response.getNumSamples(), -1.0f);

        return response;
    }

    struct Peak
    {
        double seconds = 0.0;
        float magnitude = 0.0f;
    };

    // Finds the largest absolute sample from `from` up to but not including `to`, both in seconds
    // and rounded to the nearest sample, then cut to the buffer. At 48000 Hz a start of 0.239044 s
    // is sample 11474. The time returned counts from the start of the buffer, not of the window.
    Peak peakBetween (const juce::AudioBuffer<float>& audio, int channel, double rate, double from, double to)
    {
        Peak peak;
        const auto first = juce::jmax (0, (int) std::lround (from * rate));
        const auto last = juce::jmin (audio.getNumSamples(), (int) std::lround (to * rate));

        for (int i = first; i < last; ++i)
        {
            const auto magnitude = std::abs (audio.getSample (channel, i));

            // Strictly greater, so the earliest of equal peaks wins, and an all-zero window
            // returns time 0 and magnitude 0.
            if (magnitude > peak.magnitude)
                peak = { (double) i / rate, magnitude };
        }

        return peak;
    }

    // Compares bits, not values: 0.0 and -0.0 count as different. The sizes are compared first
    // because memcmp reads a's length from both buffers.
    bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
            return false;

        for (int c = 0; c < a.getNumChannels(); ++c)
            if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
                return false;

        return true;
    }
}

// Parameters are the sample rate and the block size. googletest builds a new fixture for each
// combination, so each has its own folder.
class ClickEcho : public ::testing::TestWithParam<std::tuple<double, int>>
{
protected:
    TempFolder temp;
};

TEST_P (ClickEcho, ComesBackAfterTheModelDelayAndNotBefore)
{
    const auto [rate, block] = GetParam();
    // 0.3 s holds the first echo at 0.244 s but ends before one at 0.388 s, so the peak of the
    // whole response can only be the first echo.
    const auto response = clickResponse (temp, { "--rate", juce::String (rate), "--block", juce::String (block),
                                                 "--set", "DRY_LEVEL=-96" }, 0.3);
    // Stops here when clickResponse gave up and returned an empty buffer.
    ASSERT_EQ (response.getNumChannels(), 2);

    const auto expected = clickSeconds + defaultEchoSeconds;

    for (int channel = 0; channel < 2; ++channel)
    {
        SCOPED_TRACE (channel);

        // With the dry path silent nothing of the click can appear before
        // its bits have gone round the ring.
        const auto early = peakBetween (response, channel, rate, 0.0, expected - 0.001);
        // Exactly zero, not merely small: up to this point the two renders have to match sample
        // for sample.
        EXPECT_EQ (early.magnitude, 0.0f) << "at " << early.seconds << " s";

        // Searches from the start rather than around the expected time, so an echo in the wrong
        // place fails instead of being overlooked.
        const auto echo = peakBetween (response, channel, rate, 0.0, 0.3);
        EXPECT_NEAR (echo.seconds, expected, 0.001);
        EXPECT_GT (echo.magnitude, 0.01f);
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndBlockSizes, ClickEcho,
                          ::testing::Combine (::testing::Values (44100.0, 48000.0, 96000.0),
                                              ::testing::Values (1, 64, 480, 4096)),
                          [] (const auto& testInfo)
                          {
                              // Test names may hold only letters, digits and underscores, so the
                              // rate is cut to an integer, as in 44100Hz_block64. Two rates with
                              // the same whole part would clash.
                              return std::to_string ((int) std::get<0> (testInfo.param)) + "Hz_block"
                                   + std::to_string (std::get<1> (testInfo.param));
                          });

TEST (RenderFeedback, ZeroGivesOneEchoAndHalfATrainThatDecays)
{
    const TempFolder temp;
    // No --rate is passed below, so this has to equal the host's default rate; otherwise the
    // windows would be cut at the wrong samples.
    constexpr double rate = 48000.0;
    constexpr double window = 0.005;

    // Returns the peaks around the first three echo times and the noise level between the first
    // two, for one FEEDBACK value.
    auto echoes = [&] (const char* feedback)
    {
        // The third echo is due at 0.532 s and its window ends at 0.537 s, so 0.6 s is long enough
        // for all three.
        const auto response = clickResponse (temp, { "--set", "DRY_LEVEL=-96", "--set", juce::String ("FEEDBACK=") + feedback }, 0.6);
        std::vector<Peak> peaks;

        for (int k = 1; k <= 3; ++k)
        {
            const auto at = clickSeconds + k * defaultEchoSeconds;
            peaks.push_back (peakBetween (response, 0, rate, at - window, at + window));
        }

        // Between the first two echoes: the modulator's own noise, which
        // differs once the click has changed its bits.
        const auto floor = peakBetween (response, 0, rate, clickSeconds + defaultEchoSeconds + 0.02,
                                        clickSeconds + 2 * defaultEchoSeconds - 0.02);
        // The floor was measured from 0.264 to 0.368 s, 20 ms clear of the echoes on both sides,
        // so that their edges do not raise it.
        return std::make_pair (peaks, floor.magnitude);
    };

    // Without feedback the second and third windows should hold little but noise: below a tenth of
    // the first echo, which itself stands more than ten times above the floor.
    const auto [single, singleFloor] = echoes ("0");
    EXPECT_GT (single[0].magnitude, 10.0f * singleFloor);
    EXPECT_LT (single[1].magnitude, 0.1f * single[0].magnitude);
    EXPECT_LT (single[2].magnitude, 0.1f * single[0].magnitude);

    // At 0.5 each echo has to be on time, above twice the floor, and between a tenth and the whole
    // of the one before. An echo of 0.2 would need a successor between 0.02 and 0.2.
    const auto [train, trainFloor] = echoes ("0.5");

    for (size_t k = 0; k < train.size(); ++k)
    {
        SCOPED_TRACE (k + 1);
        EXPECT_NEAR (train[k].seconds, clickSeconds + (double) (k + 1) * defaultEchoSeconds, 0.001);
        EXPECT_GT (train[k].magnitude, 2.0f * trainFloor);

        // The first echo has no predecessor to be compared with.
        if (k > 0)
        {
            EXPECT_LT (train[k].magnitude, train[k - 1].magnitude);
            EXPECT_GT (train[k].magnitude, 0.1f * train[k - 1].magnitude);
        }
    }
}

// Silence stays silent: no step when the plug-in is prepared, when the bits
// written since come back one delay later, or when OVERSAMPLE changes in the
// middle of a render. -45 dBFS is 0.0056.
struct SilenceCase
{
    // Used as the googletest case name, so it has to be unique and made of letters, digits and
    // underscores.
    const char* name;
    std::vector<const char*> args;
    // Linear full-scale magnitude, not decibels; the peak has to stay strictly below it.
    float peakLimit;
};

class RenderSilence : public ::testing::TestWithParam<SilenceCase> {};

// Measures the whole file from sample 0, so a step right after preparing counts as much as one a
// delay later.
TEST_P (RenderSilence, StaysBelowTheLimit)
{
    const TempFolder temp;
    juce::StringArray args { "--signal", "silence" };
    for (const auto* arg : GetParam().args)
        args.add (arg);

    const auto result = render (temp, "silence.wav", args);
    ASSERT_EQ (result.run.exitCode, 0) << result.run.output;

    const auto& audio = result.wav.audio;
    // An empty file would have magnitude 0 and pass the limit below, so it is ruled out first.
    ASSERT_GT (audio.getNumSamples(), 0);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        EXPECT_LT (audio.getMagnitude (c, 0, audio.getNumSamples()), GetParam().peakLimit) << "channel " << c;
}

INSTANTIATE_TEST_SUITE_P (
    Settings, RenderSilence,
    ::testing::Values (SilenceCase { "Default", { "--seconds", "2" }, 0.0056f },
                       SilenceCase { "ThirtyTwoTimesShortestDelay", { "--seconds", "2", "--set", "OVERSAMPLE=5", "--set", "RPIN6=0.5" }, 0.0056f },
                       SilenceCase { "SwitchedTo32xAfterOneSecond", { "--seconds", "2", "--norm-at", "1:OVERSAMPLE=1" }, 0.0056f },
                       SilenceCase { "SwitchedTo16xInsideABlock", { "--seconds", "2", "--set", "OVERSAMPLE=5", "--set", "RPIN6=0.5",
                                                                    "--norm-at", "0.7001:OVERSAMPLE=0.8" }, 0.0056f },
                       // At the longest delay the modulator's clock is slow and its own
                       // idle noise, in the bits written since the start, is loud (about
                       // -16 dBFS); up to their return, one delay, no step either.
                       SilenceCase { "LongestDelayWithFeedbackUpToOneDelay", { "--seconds", "1.17", "--tail", "0", "--set", "RPIN6=100",
                                                                               "--set", "FEEDBACK=0.7" }, 0.01f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// One render is the yardstick for three others: a plain repeat, the same audio cut into uneven
// blocks, and settings loaded from a state file. The samples have to match bit for bit.
TEST (RenderDeterminism, SameInputAndSettingsRenderTheSameOutput)
{
    const TempFolder temp;
    const juce::StringArray settings { "--set", "RPIN6=20", "--set", "FEEDBACK=0.7", "--set", "BRIGHTNESS=40",
                                       "--set", "BOOST_ACTIVATED=1", "--set", "OVERSAMPLE=2" };

    // The signal and the lengths are fixed here, so the renders differ only in the arguments
    // passed as extra.
    auto renderPluck = [&] (const juce::String& name, const juce::StringArray& extra)
    {
        juce::StringArray args { "--signal", "pluck", "--seconds", "0.8", "--tail", "0.4" };
        args.addArray (extra);
        auto result = render (temp, name, args);
        EXPECT_EQ (result.run.exitCode, 0) << result.run.output;
        return result.wav.audio;
    };

    juce::StringArray evenBlocks { "--block", "480" };
    evenBlocks.addArray (settings);
    const auto first = renderPluck ("first.wav", evenBlocks);
    const auto second = renderPluck ("second.wav", evenBlocks);

    ASSERT_GT (first.getNumSamples(), 0);
    // Keeps the comparisons meaningful, as two silent renders would match too.
    EXPECT_GT (first.getMagnitude (0, first.getNumSamples()), 0.01f);
    EXPECT_TRUE (sameSamples (first, second));

    // With the parameters held, where the host cuts its blocks changes nothing.
    juce::StringArray unevenBlocks { "--blocks", "64,17,480,1,333" };
    // Mixes a single sample with odd and larger sizes, so state that is wrongly tied to block
    // boundaries would show up as different samples.
    unevenBlocks.addArray (settings);
    EXPECT_TRUE (sameSamples (first, renderPluck ("uneven.wav", unevenBlocks)));

    // The same settings restored from a saved state, oversampling included.
    juce::StringArray saveArgs { temp.path ("settings.state") };
    saveArgs.addArray (settings);
    // Without a saved file the comparison below would have nothing to restore, so the test stops
    // here.
    ASSERT_EQ (runHost ("state-save", saveArgs).exitCode, 0);
    // The settings are left off this command line on purpose: the values can come only from the
    // state file, and one that was not restored would change the output.
    EXPECT_TRUE (sameSamples (first, renderPluck ("restored.wav", { "--block", "480", "--state", temp.path ("settings.state") })));
}

// By the reference model's formula, factor 32 at 35.43 ms gives a clock near 39.8 MHz, about 829
// ticks per sample at 48000 Hz. Feedback above 1 is added to push the loop into its saturation.
TEST (RenderWorstCase, ThirtyTwoTimesAtTheShortestDelayStaysFinite)
{
    const TempFolder temp;
    const auto result = render (temp, "worst.wav", { "--signal", "pluck", "--seconds", "2", "--tail", "1",
                                                     "--set", "OVERSAMPLE=5", "--set", "RPIN6=0.5",
                                                     "--set", "FEEDBACK=1.3", "--set", "BOOST_ACTIVATED=1" });
    ASSERT_EQ (result.run.exitCode, 0) << result.run.output;
    // The host's own count is checked here and the file's samples below, so the two have to agree.
    EXPECT_EQ (result.run.value ("output non-finite samples"), "0");

    const auto& audio = result.wav.audio;
    // 2 s of signal plus 1 s of tail at the default rate, 144000 samples.
    ASSERT_EQ (audio.getNumSamples(), 3 * 48000);

    // ASSERT ends the test at the first bad sample instead of reporting thousands.
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (audio.getSample (c, i))) << "channel " << c << " sample " << i;

    // Finite but silent output would pass everything above, so some level is required as well.
    EXPECT_GT (audio.getRMSLevel (0, 0, audio.getNumSamples()), 0.001f);
}

// Writes a tone in each format, renders it with PASSTHROUGH on and expects the same samples back,
// followed by a silent tail. That separates file reading, channel handling and length from the
// effect's sound.
TEST (RenderWavInput, ReadsCommonFormatsAndKeepsRateAndChannels)
{
    const TempFolder temp;
    // The --mono row needs two input channels, because the expected value below averages channels
    // 0 and 1.
    const struct { int bits; int channels; double rate; bool mono; } cases[] = {
        { 16, 1, 44100.0, false },
        { 24, 2, 96000.0, false },
        { 32, 2, 48000.0, false },
        { 8,  1, 22050.0, false },
        { 16, 2, 44100.0, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.bits) + " bit, " + juce::String (c.channels) + " ch, " + juce::String (c.rate)
                      + (c.mono ? ", --mono" : ""));

        // A different tone on each channel, within the format's range.
        juce::AudioBuffer<float> tone (c.channels, (int) (0.25 * c.rate));

        // 500 Hz on the first channel and 800 Hz on the second, so swapped or duplicated channels
        // would not match.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < tone.getNumSamples(); ++i)
                tone.setSample (ch, i, 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (500.0 + 300.0 * ch) * i / c.rate));

        writeWav (temp.file ("in.wav"), tone, c.rate, c.bits);
        // The expected signal is the file read back, not the tone, so the rounding to 8 or 16 bits
        // on writing is not counted as a rendering error.
        const auto input = readWav (temp.file ("in.wav"));
        ASSERT_EQ (input.audio.getNumSamples(), tone.getNumSamples());

        juce::StringArray args { "--in", temp.path ("in.wav"), "--tail", "0.05", "--set", "PASSTHROUGH=1" };

        if (c.mono)
            args.add ("--mono");

        const auto result = render (temp, "out.wav", args);
        ASSERT_EQ (result.run.exitCode, 0) << result.run.output;

        const auto& out = result.wav;
        // Rounded to the nearest sample, halves upwards: 0.05 s at 22050 Hz is 1102.5 and becomes
        // 1103. The length check below allows no sample more or less.
        const auto tail = (int) std::lround (0.05 * c.rate);
        EXPECT_EQ (out.sampleRate, c.rate);
        // The output is expected as 32-bit float whatever the input's depth.
        EXPECT_EQ (out.bitsPerSample, 32u);
        EXPECT_TRUE (out.floatingPoint);
        ASSERT_EQ (out.audio.getNumChannels(), c.mono ? 1 : c.channels);
        ASSERT_EQ (out.audio.getNumSamples(), input.audio.getNumSamples() + tail);

        // Passthrough from the first sample on (no ramp after preparing):
        // the output is the input as read, and the tail silence.
        float worst = 0.0f;

        for (int ch = 0; ch < out.audio.getNumChannels(); ++ch)
        {
            for (int i = 0; i < out.audio.getNumSamples(); ++i)
            {
                // Past the end of the input the tail has to be zero. With --mono the input is the
                // mean of both channels, so 0.4 and 0.2 give 0.3; otherwise each channel maps to
                // itself.
                const auto in = i >= input.audio.getNumSamples() ? 0.0f
                              : c.mono ? 0.5f * (input.audio.getSample (0, i) + input.audio.getSample (1, i))
                                       : input.audio.getSample (ch, i);
                // Only the largest error is kept, so a mismatch gives one failure per format
                // rather than one per sample.
                worst = juce::jmax (worst, std::abs (out.audio.getSample (ch, i) - in));
            }
        }

        // Far below one 16-bit step, about 3.05e-5, so being off by a single step already fails.
        EXPECT_LT (worst, 1.0e-6f);
    }
}
