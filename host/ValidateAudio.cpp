// validate's checks on audio: rates and block sizes, layouts, preparation
// cycles, automation while audio runs, text conversions, extreme settings
// and inputs.

#include "BackgroundAudio.h"
#include "Validate.h"

#include <cmath>

namespace validate
{
    namespace
    {
        // Builds the checks that drive the plug-in the way a host does and judge the audio that
        // comes back. Nothing is rendered while the list is built: each check is a lambda that
        // makes its own instance or instances when it is called. Inside a check, a signal from a
        // fixed seed goes through run, which processes the buffer in place and returns figures.
        // expectSane judges those figures, and some checks also compare the buffer sample by
        // sample with a second rendering. The lambdas hold the Context by reference, so it must
        // outlive the returned list.
        const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 192000.0 };
        // From one sample per block up to 4096, which at 22050 Hz is most of the 0.25 s stretch
        // (about 5512 samples). 511 sits beside 512 to bring in a length that is not a power of
        // two.
        const int blockSizes[] = { 1, 16, 64, 511, 512, 1024, 4096 };

        // Short stretches at 1x: these checks are about the host's calls,
        // not the model's cost, which does not change with the rate.
        constexpr double stretchSeconds = 0.25;

        // The cast drops any fraction, which loses nothing with the whole-numbered rates used
        // here.
        juce::String rateName (double rate) { return juce::String ((int) rate) + " Hz"; }

        // The rendered output of the sine-and-noise stretch at one rate, in
        // fixed or random blocks, with the instance at 1x.
        juce::AudioBuffer<float> renderStretch (Context& context, int channels, double rate, int largestBlock,
                                                juce::Random* blockRandom, RunFigures& figures)
        {
            // A fresh instance for every rendering, so no state carries over from one to the next
            // and two renderings can be compared.
            auto instance = makeInstance (context.plugin, channels, rate, largestBlock);
            instance.set ("OVERSAMPLE", oversampleValue (0));

            // Seeded anew on each call, so two calls with the same rate and channel count get the
            // same input. Without that the exact comparisons below would mean nothing.
            juce::Random signalRandom (1);
            auto audio = makeSignal (Signal::sineAndNoise, channels, rate, stretchSeconds, signalRandom);
            // A null blockRandom means fixed blocks of largestBlock; otherwise the generator picks
            // the sizes. The audio is overwritten with the output, which is what the caller gets
            // back.
            figures = run (*instance, audio, { largestBlock, blockRandom });
            return audio;
        }

        // Makes 48 checks: for each of the 6 rates, 7 fixed block sizes and one run in random
        // blocks.
        void addRateAndBlockChecks (Context& context, std::vector<Check>& checks)
        {
            for (const auto rate : rates)
            {
                for (const auto block : blockSizes)
                {
                    // Rate and block are captured by value because the loop has moved on by the
                    // time the check runs.
                    checks.push_back ({ "process " + rateName (rate) + ", block " + juce::String (block) + ", stereo",
                                        [&context, rate, block] (Outcome& outcome)
                    {
                        RunFigures figures, reference;
                        const auto output = renderStretch (context, 2, rate, block, nullptr, figures);
                        // Each check renders its own reference, so it can run alone. For block 512
                        // the two renderings have the same settings, and the comparison then tests
                        // that a run repeats exactly.
                        const auto referenceOutput = renderStretch (context, 2, rate, 512, nullptr, reference);
                        expectSane (outcome, figures);
                        // Two silent outputs would also be equal, so the comparison below proves
                        // something only if signal came through.
                        outcome.expect (figures.rms() > 0.01, "the dry signal did not come through");

                        // At constant settings the chain runs sample by sample:
                        // how the host cuts the blocks must not show.
                        const auto difference = largestDifference (output, referenceOutput);
                        // No tolerance: a single sample that differs in its last bit fails the
                        // check, and the message gives the largest difference.
                        outcome.expect (difference == 0.0f, "differs from the same audio in blocks of 512 by up to " + formatNormalised (difference));
                        outcome.note (figures.describe());
                    } });
                }

                checks.push_back ({ "process " + rateName (rate) + ", random block sizes 0 to 1024, stereo",
                                    [&context, rate] (Outcome& outcome)
                {
                    // Seeded with the rate itself, so each rate gets its own series of block
                    // sizes, the same on every run.
                    juce::Random blockRandom ((juce::int64) rate);
                    RunFigures figures, reference;
                    const auto output = renderStretch (context, 2, rate, 1024, &blockRandom, figures);
                    // Both instances are prepared for blocks of up to 1024, so the way the audio
                    // is cut is the only thing that differs between them.
                    const auto referenceOutput = renderStretch (context, 2, rate, 1024, nullptr, reference);
                    expectSane (outcome, figures);
                    const auto difference = largestDifference (output, referenceOutput);
                    outcome.expect (difference == 0.0f, "differs from the same audio in blocks of 1024 by up to " + formatNormalised (difference));
                    outcome.note (figures.describe());
                } });
            }
        }

        void addLayoutAndPreparationChecks (Context& context, std::vector<Check>& checks)
        {
            // Three renderings of one signal: mono in fixed blocks, mono in random blocks and
            // stereo. The comparison with stereo relies on makeSignal giving the first channel the
            // same samples whether it makes one channel or two.
            checks.push_back ({ "process mono, 48000 Hz, fixed and random blocks, the same as the left of stereo",
                                [&context] (Outcome& outcome)
            {
                RunFigures mono, monoRandom, stereo;
                juce::Random blockRandom (7);
                const auto monoOut = renderStretch (context, 1, 48000.0, 512, nullptr, mono);
                const auto monoRandomOut = renderStretch (context, 1, 48000.0, 512, &blockRandom, monoRandom);
                const auto stereoOut = renderStretch (context, 2, 48000.0, 512, nullptr, stereo);
                expectSane (outcome, mono, "mono");
                expectSane (outcome, monoRandom, "mono, random blocks");
                outcome.expect (monoOut.getNumChannels() == 1, "mono output has " + juce::String (monoOut.getNumChannels()) + " channels");

                // The left channel is copied into a buffer of its own, so that largestDifference
                // gets two buffers of the same shape.
                juce::AudioBuffer<float> left (1, stereoOut.getNumSamples());
                left.copyFrom (0, 0, stereoOut, 0, 0, stereoOut.getNumSamples());
                const auto difference = largestDifference (monoOut, left);
                outcome.expect (difference == 0.0f, "mono differs from the stereo left channel by up to " + formatNormalised (difference));
                outcome.expect (largestDifference (monoOut, monoRandomOut) == 0.0f, "mono in random blocks differs from mono in blocks of 512");
                outcome.note (mono.describe());
            } });

            checks.push_back ({ "re-prepare between blocks with a new rate or block size",
                                [&context] (Outcome& outcome)
            {
                // One instance goes through all the steps, with no releaseResources between them;
                // the next check covers release. OVERSAMPLE stays at its default here.
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                // The order makes large jumps both ways, such as block 4096 to 1 and 22050 to
                // 192000 Hz, so buffers or coefficients kept from the step before would be badly
                // wrong. The last step changes only the block size, from 16 to 512 at 48000 Hz.
                const struct { double rate; int block; } steps[] = {
                    { 96000.0, 64 }, { 44100.0, 4096 }, { 22050.0, 1 }, { 192000.0, 1024 }, { 88200.0, 511 }, { 48000.0, 16 }, { 48000.0, 512 },
                };

                juce::Random random (11);
                auto first = makeSignal (Signal::sineAndNoise, 2, 48000.0, 0.1, random);
                // Audio runs before the first new preparation, so that there is used state to
                // replace. 0.1 s is 4800 samples: nine blocks of 512 and a rest of 192.
                expectSane (outcome, run (*instance, first, { 512 }), "before");

                for (const auto& step : steps)
                {
                    instance->prepareToPlay (step.rate, step.block);
                    // The signal is made for the new rate. The generator runs on from step to
                    // step, so the noise differs each time, which is harmless because these
                    // outputs are judged but not compared.
                    auto audio = makeSignal (Signal::sineAndNoise, 2, step.rate, 0.1, random);
                    const auto figures = run (*instance, audio, { step.block });
                    const auto what = "after prepare at " + rateName (step.rate) + ", block " + juce::String (step.block);
                    expectSane (outcome, figures, what);
                    // Finite, bounded output could still be silence after a failed preparation,
                    // hence the level test at every step.
                    outcome.expect (figures.rms() > 0.01, what + ": the dry signal did not come through");
                }

                outcome.note (juce::String (std::size (steps)) + " re-preparations");
            } });

            checks.push_back ({ "release and prepare cycles",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                juce::Random random (13);
                juce::AudioBuffer<float> firstOutput;

                for (int cycle = 0; cycle < 20; ++cycle)
                {
                    instance->releaseResources();
                    // The rate alternates every cycle and the block size is 256 in every third, so
                    // the pattern repeats after six cycles. The first four already cover all four
                    // pairs: 48000/256, 44100/512, 48000/512 and 44100/256. The signal and the run
                    // below repeat the same two conditions and must change with them.
                    instance->prepareToPlay (cycle % 2 == 0 ? 48000.0 : 44100.0, cycle % 3 == 0 ? 256 : 512);
                    auto audio = makeSignal (Signal::sineAndNoise, 2, cycle % 2 == 0 ? 48000.0 : 44100.0, 0.05, random);
                    const auto figures = run (*instance, audio, { cycle % 3 == 0 ? 256 : 512 });
                    expectSane (outcome, figures, "cycle " + juce::String (cycle + 1));
                    outcome.expect (figures.rms() > 0.01, "cycle " + juce::String (cycle + 1) + ": the dry signal did not come through");
                }

                // Ends on a release, so the instance is also destroyed in the released state.
                instance->releaseResources();
                outcome.note ("20 cycles");
            } });
        }

        void addAutomationChecks (Context& context, std::vector<Check>& checks)
        {
            // Each parameter swept from 0 to 1 over half a second, block by
            // block, the others at their defaults (OVERSAMPLE at 1x).
            checks.push_back ({ "automation: every parameter swept 0 to 1 while audio runs",
                                [&context] (Outcome& outcome)
            {
                // Only asked how many parameters there are; the audio goes through the instances
                // made in the loop.
                auto probe = makeInstance (context.plugin, 2, 48000.0, 512, false);
                juce::StringArray swept;

                for (size_t p = 0; p < probe.map->getEntries().size(); ++p)
                {
                    // A new instance for each parameter keeps the others at their defaults,
                    // untouched by earlier sweeps. The parameter is looked up again by index,
                    // since an entry belongs to its own instance; this needs the same order of
                    // entries in every instance.
                    auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                    const auto& entry = instance.map->getEntries()[p];
                    // Parameters without an ID are reported by their name, cut at 64 characters.
                    const auto name = entry.id.isNotEmpty() ? entry.id : entry.parameter->getName (64);

                    // When OVERSAMPLE is the one being swept, the callback below sets it, starting
                    // from 0.
                    if (entry.id != "OVERSAMPLE")
                        instance.set ("OVERSAMPLE", oversampleValue (0));

                    juce::Random random (17);
                    auto audio = makeSignal (Signal::sineAndNoise, 2, 48000.0, 0.5, random);
                    // Rounded up, so a short last block counts too: 0.5 s is 24000 samples, and
                    // (24000 + 511) / 512 gives 47.
                    const auto blocks = (audio.getNumSamples() + 511) / 512;
                    const auto figures = run (*instance, audio, { 512 }, [&] (int block, int)
                    {
                        // Divided by blocks - 1 so that the last block reaches exactly 1: of 47
                        // blocks the first gets 0 / 46 and the last 46 / 46. jmax avoids a
                        // division by zero if there were only one block.
                        entry.parameter->setValueNotifyingHost ((float) block / (float) juce::jmax (1, blocks - 1));
                    });

                    expectSane (outcome, figures, name);
                    swept.add (name + " " + formatNormalised (figures.peak));
                }

                outcome.note ("peaks: " + swept.joinIntoString (", "));
            } });

            checks.push_back ({ "automation: every parameter jumps at random every block",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                // One generator feeds both the block sizes and the parameter values, so a change
                // to either shifts the other's series. The signal has its own and stays the same.
                juce::Random random (19), signalRandom (23);
                auto audio = makeSignal (Signal::sineAndNoise, 2, 48000.0, 1.0, signalRandom);
                const auto figures = run (*instance, audio, { 512, &random }, [&] (int, int)
                {
                    setRandomParameters (instance, random);
                });

                expectSane (outcome, figures);
                outcome.note (figures.describe());
            } });

            checks.push_back ({ "automation: OVERSAMPLE switched every 4 blocks, in order and at random",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                juce::Random random (29), signalRandom (31);
                auto audio = makeSignal (Signal::sineAndNoise, 2, 48000.0, 2.0, signalRandom);
                int switches = 0;
                const auto figures = run (*instance, audio, { 512 }, [&] (int block, int)
                {
                    if (block % 4 != 0)
                        return;

                    // The first 96 blocks hold 24 switches, four rounds through the settings 0 to
                    // 5, each ending with a drop from 5 back to 0. The other 23 switches of the
                    // 188 blocks are random and may pick the setting already in use; they are
                    // counted all the same.
                    const auto index = block < 96 ? (block / 4) % 6 : random.nextInt (6);
                    instance.set ("OVERSAMPLE", oversampleValue (index));
                    ++switches;
                });

                expectSane (outcome, figures);
                outcome.expect (figures.rms() > 0.01, "the dry signal did not come through");
                outcome.note (juce::String (switches) + " switches, " + figures.describe());
            } });

            checks.push_back ({ "automation: text conversions of random values while audio runs",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                instance.set ("OVERSAMPLE", oversampleValue (0));

                BackgroundAudio::Settings settings;
                juce::Random signalRandom (37);
                settings.signal = makeSignal (Signal::sineAndNoise, 2, 48000.0, 1.0, signalRandom);
                settings.realTime = false;
                // Declared after the instance, so it is destroyed before the instance it plays
                // through. The settings are moved in and must not be read afterwards.
                BackgroundAudio audio (*instance, std::move (settings));
                audio.start();

                juce::Random random (41);
                int conversions = 0, lastDigitDifferences = 0;
                // Things a user might type: nothing, words, infinities, exponents, stray units,
                // brackets and signs. What each one reads as is left open; the loop below asks
                // only for a finite value from 0 to 1.
                const juce::StringArray oddTexts { "", "abc", "-inf", "inf", "INF dB", "nan", "1e9", "-1e9", "  12 dB ", "(3)", "0x10", "--5" };

                for (const auto& entry : instance.map->getEntries())
                {
                    const auto name = entry.id.isNotEmpty() ? entry.id : entry.parameter->getName (64);
                    auto& parameter = *entry.parameter;

                    for (int i = 0; i < 100; ++i)
                    {
                        // Both ends of the range are tested for every parameter, then 98 random
                        // values.
                        const auto value = i == 0 ? 0.0f : i == 1 ? 1.0f : random.nextFloat();
                        const auto text = parameter.getText (value, 1024);
                        const auto back = parameter.getValueForText (text);
                        // The texts are compared, not the values: a text rounds, so the value read
                        // back may differ from the one that made it, but it must show the same
                        // text again.
                        const auto again = parameter.getText (back, 1024);
                        ++conversions;

                        // A text reads back to itself; a default number text
                        // with more digits than a float holds may come back one
                        // unit off in its last digit.
                        const auto shown = parseNumber (text.upToFirstOccurrenceOf (" ", false, false));
                        const auto shownAgain = parseNumber (again.upToFirstOccurrenceOf (" ", false, false));
                        // The tolerance is relative above 1 and fixed at 2.0e-7 below it.
                        // 0.1234567 against 0.1234568 passes, while 12.34567 against 12.34568 is
                        // 1e-5 apart where about 2.5e-6 is allowed, and fails. Texts that do not
                        // parse as numbers get no tolerance, and the has_value tests must come
                        // before the values are used.
                        const bool lastDigitOnly = again != text && shown.has_value() && shownAgain.has_value()
                                                && std::abs (*shown - *shownAgain) <= 2.0e-7 * juce::jmax (1.0, std::abs (*shown));
                        lastDigitDifferences += lastDigitOnly ? 1 : 0;

                        // isfinite has to be asked separately, because a NaN makes both range
                        // comparisons false and would pass as being in range.
                        if (! std::isfinite (back) || back < 0.0f || back > 1.0f)
                            outcome.fail (name + ": \"" + text + "\" reads back as " + formatNormalised (back));
                        else if (again != text && ! lastDigitOnly)
                            outcome.fail (name + ": " + formatNormalised (value) + " shows \"" + text + "\", which reads back as "
                                          + formatNormalised (back) + ", shown \"" + again + "\"");
                    }

                    for (const auto& odd : oddTexts)
                    {
                        const auto back = parameter.getValueForText (odd);
                        ++conversions;

                        if (! std::isfinite (back) || back < 0.0f || back > 1.0f)
                            outcome.fail (name + ": typed \"" + odd + "\" reads as " + formatNormalised (back));
                    }
                }

                // Stopped before its counters are read, so that the verdict and the note describe
                // the whole run.
                audio.stop();
                outcome.expect (audio.getNonFiniteSamples() == 0, "non-finite output meanwhile");
                outcome.note (juce::String (conversions) + " conversions, " + juce::String (lastDigitDifferences)
                              + " texts back one unit off in their last digit, " + juce::String (audio.getBlocks()) + " blocks meanwhile");
            } });
        }

        // Extremes run at the default 16x unless the case is about another.
        void addExtremeChecks (Context& context, std::vector<Check>& checks)
        {
            struct Extreme
            {
                const char* name;
                Signal signal;
                double seconds;
                // Parameter IDs with values on the 0 to 1 scale, applied in this order: 1.0 is +12
                // dB for INPUT_LEVEL and 2 for FEEDBACK. Anything not listed keeps its default.
                std::vector<std::pair<const char*, float>> settings;
                // Kept last, because the cases in the list below leave it out to get 48000 Hz;
                // only one gives its own rate.
                double rate = 48000.0;
            };

            const std::vector<Extreme> extremes {
                { "extreme: full-scale noise at +12 dB input", Signal::fullScaleNoise, 2.0, { { "INPUT_LEVEL", 1.0f } } },
                { "extreme: DC at full scale, +12 dB input", Signal::dc, 2.0, { { "INPUT_LEVEL", 1.0f } } },
                { "extreme: every level +12 dB, feedback 2, boost, brightness 100%, full-scale noise", Signal::fullScaleNoise, 2.0,
                  { { "INPUT_LEVEL", 1.0f }, { "DRY_LEVEL", 1.0f }, { "WET_LEVEL", 1.0f }, { "FEEDBACK", 1.0f },
                    { "BOOST_ACTIVATED", 1.0f }, { "BRIGHTNESS", 1.0f }, { "FEEDBACK_HPF", 0.0f } } },
                { "extreme: 32x with the longest delay and feedback 2 at 192000 Hz", Signal::fullScaleNoise, 2.0,
                  { { "OVERSAMPLE", oversampleValue (5) }, { "RPIN6", 1.0f }, { "FEEDBACK", 1.0f }, { "WET_LEVEL", 1.0f } }, 192000.0 },
                { "extreme: 32x with the shortest delay, smallest capacitors, feedback 2", Signal::fullScaleNoise, 2.0,
                  { { "OVERSAMPLE", oversampleValue (5) }, { "RPIN6", 0.0f }, { "C3", 0.0f }, { "C6", 0.0f }, { "FEEDBACK", 1.0f } } },
            };

            for (const auto& extreme : extremes)
            {
                // The case is copied into the lambda, since the list it comes from is gone when
                // this function returns.
                checks.push_back ({ extreme.name, [&context, extreme] (Outcome& outcome)
                {
                    auto instance = makeInstance (context.plugin, 2, extreme.rate, 512);

                    for (const auto& [id, value] : extreme.settings)
                        instance.set (id, value);

                    juce::Random random (43);
                    auto audio = makeSignal (extreme.signal, 2, extreme.rate, extreme.seconds, random);
                    const auto figures = run (*instance, audio, { 512 });
                    expectSane (outcome, figures);
                    outcome.note (figures.describe());
                } });
            }

            checks.push_back ({ "extreme: silence after loud input dies away",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                instance.set ("INPUT_LEVEL", 1.0f);
                juce::Random random (47);
                auto audio = makeSignal (Signal::fullScaleNoise, 2, 48000.0, 4.0, random);
                // Leaves the first 24000 samples, a burst of 0.5 s, and silences the other 3.5 s
                // in both channels.
                audio.clear (0, 24000, audio.getNumSamples() - 24000);
                audio.clear (1, 24000, audio.getNumSamples() - 24000);

                const auto figures = run (*instance, audio, { 512 });
                // Measured from 3.5 s to the end, which begins 3 s after the burst stopped. The
                // buffer holds the output by now, so this must come after run.
                const auto last = measure (audio, audio.getNumSamples() - 24000, 24000);
                expectSane (outcome, figures);

                // No feedback: the echo of the burst is long gone 3 s later
                // and what is left is the modulator's own idle noise.
                outcome.expect (last.peak < 0.01f, "the last 0.5 s still peaks at " + formatNormalised (last.peak));
                outcome.note ("loud " + figures.describe() + "; last 0.5 s peak " + formatNormalised (last.peak));
            } });

            checks.push_back ({ "extreme: feedback 2 with boost for 10 s",
                                [&context] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
                instance.set ("FEEDBACK", 1.0f);
                instance.set ("BOOST_ACTIVATED", 1.0f);
                instance.set ("WET_LEVEL", 1.0f);
                juce::Random random (53);
                // The input is a click, not a steady signal, so what still sounds at the end comes
                // from the feedback loop.
                auto audio = makeSignal (Signal::click, 2, 48000.0, 10.0, random);
                const auto figures = run (*instance, audio, { 512 });
                const auto last = measure (audio, audio.getNumSamples() - 48000, 48000);
                expectSane (outcome, figures);
                // The level of the last second is printed but not judged: with this much feedback
                // the loop may go on sounding, and the check asks only that the whole run stays
                // sane.
                outcome.note (figures.describe() + "; last second peak " + formatNormalised (last.peak));
            } });
        }
    }

    // Only collects the checks, 62 in all, in the order in which the groups are added; rendering
    // waits until each one is called.
    std::vector<Check> makeAudioChecks (Context& context)
    {
        std::vector<Check> checks;
        addRateAndBlockChecks (context, checks);
        addLayoutAndPreparationChecks (context, checks);
        addAutomationChecks (context, checks);
        addExtremeChecks (context, checks);
        return checks;
    }
}
