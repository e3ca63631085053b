// validate's checks on the editor: opened and closed repeatedly in a window
// while another thread processes audio, with and without automation.

#include "BackgroundAudio.h"
#include "EditorCycles.h"
#include "Validate.h"

namespace validate
{
    namespace
    {
        constexpr int cycles = 12;

        std::unique_ptr<BackgroundAudio> startAudio (const Instance& instance, std::function<void (juce::int64)> automation)
        {
            BackgroundAudio::Settings settings;
            juce::Random random (83);
            settings.signal = makeSignal (Signal::sineAndNoise, 2, 48000.0, 1.0, random);
            settings.realTime = true;
            settings.beforeBlock = std::move (automation);
            auto audio = std::make_unique<BackgroundAudio> (*instance, std::move (settings));
            audio->start();
            return audio;
        }

        void judgeAudio (Outcome& outcome, const BackgroundAudio& audio)
        {
            outcome.expect (audio.getBlocks() > 0, "no audio ran");
            outcome.expect (audio.getNonFiniteSamples() == 0, juce::String (audio.getNonFiniteSamples()) + " non-finite samples");
            outcome.expect (audio.getPeak() <= peakBound, "peak " + formatNormalised (audio.getPeak()));
        }

        juce::String describeAlive (const EditorCycleResult& result)
        {
            juce::StringArray parts;

            for (const auto& [origin, group] : result.aliveByOrigin)
                parts.add (origin + " " + juce::String (group.blocks));

            return "alive after cycles " + juce::String (result.trackedFrom) + " to " + juce::String (result.cycles) + ": "
                 + (parts.isEmpty() ? juce::String ("nothing") : parts.joinIntoString (", ") + " blocks")
                 + "; cycles that left plug-in blocks alive: " + juce::String (result.leakingCycles()) + " of " + juce::String (result.judgedCycles());
        }
    }

    std::vector<Check> makeEditorChecks (Context& context)
    {
        std::vector<Check> checks;

        checks.push_back ({ "editor: opened and closed " + juce::String (cycles) + " times while audio runs and every parameter is automated",
                            [&context] (Outcome& outcome)
        {
            auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
            std::vector<juce::AudioProcessorParameter*> automated;

            for (const auto& entry : instance.map->getEntries())
                if (entry.id.isNotEmpty())
                    automated.push_back (entry.parameter);

            // As a DAW's automation does, from the audio thread: every
            // parameter moves every block, OVERSAMPLE every 16 blocks.
            auto random = std::make_shared<juce::Random> (89);
            auto& oversample = instance.parameter ("OVERSAMPLE");
            auto audio = startAudio (instance, [automated, random, &oversample] (juce::int64 block)
            {
                for (auto* parameter : automated)
                    if (parameter != &oversample || block % 16 == 0)
                        parameter->setValue (random->nextFloat());
            });

            const auto result = cycleEditor (*instance, *instance.map, context.plugin.getModuleFile().getFileName(), cycles);
            audio->stop();

            // Only that it stands up to it: with the labels redrawn in new
            // digits all the time, JUCE's glyph cache (shared by the module,
            // growing while it misses) keeps fonts of closed editors, and
            // with them their typefaces, for a while; what stays alive is
            // printed, and judged in the next check, where the editor shows
            // the same every time.
            outcome.expect (result.unpainted == 0, juce::String (result.unpainted) + " cycles showed no editor");

            judgeAudio (outcome, *audio);
            outcome.note (juce::String (audio->getBlocks()) + " blocks, " + describeAlive (result));
        } });

        checks.push_back ({ "editor: opened and closed " + juce::String (cycles) + " times while audio runs, every parameter as it was, nothing left by the plug-in",
                            [&context] (Outcome& outcome)
        {
            auto instance = makeInstance (context.plugin, 2, 48000.0, 512);
            juce::Random random (97);
            setRandomParameters (instance, random);
            auto audio = startAudio (instance, {});

            const auto result = cycleEditor (*instance, *instance.map, context.plugin.getModuleFile().getFileName(), cycles);
            audio->stop();

            for (const auto& failure : result.failures())
                outcome.fail (failure);

            for (const auto& line : result.changedParameters)
                outcome.fail ("changed: " + line);

            judgeAudio (outcome, *audio);
            outcome.note (juce::String (audio->getBlocks()) + " blocks, " + describeAlive (result) + "; " + result.describeReports());
        } });

        return checks;
    }
}
