/*
 * Runs a list of checks on one loaded plug-in and turns the results into an exit code. Four groups
 * supply the checks from a shared context, a name filter thins them out, and each remaining one
 * reports into its own outcome. One failure does not stop the run; it only decides the final code.
 */
#include "Commands.h"
#include "HostError.h"
#include "PluginLoader.h"
#include "Validate.h"

#include <iostream>

namespace
{
    juce::String formatSeconds (double seconds)
    {
        return juce::String (seconds, 2) + " s";
    }
}

int runValidate (const HostArguments& args)
{
    // Declared before the context and the checks, so it is destroyed after them.
    LoadedPlugin plugin (args.positional[0]);
    validate::Context context { plugin };

    std::vector<validate::Check> checks;

    // The filter matches part of a name and ignores case. Each group is built in full before its
    // checks are filtered.
    for (auto group : { validate::makeAudioChecks, validate::makeStateChecks, validate::makeEditorChecks, validate::makeRealtimeChecks })
        for (auto& check : group (context))
            if (args.only.isEmpty() || check.name.containsIgnoreCase (args.only))
                checks.push_back (std::move (check));

    std::cout << "validate: " << plugin.getBundle().getFullPathName() << std::endl
              << "checks: " << checks.size() << (args.only.isNotEmpty() ? " (those naming \"" + args.only + "\")" : juce::String()) << std::endl;

    int passed = 0, failed = 0;
    const auto start = juce::Time::getMillisecondCounterHiRes();

    for (const auto& check : checks)
    {
        validate::Outcome outcome;
        const auto checkStart = juce::Time::getMillisecondCounterHiRes();

        // A check that throws counts as failed, and the ones after it still run.
        try
        {
            check.run (outcome);
        }
        catch (const std::exception& error)
        {
            outcome.fail (juce::String ("stopped: ") + error.what());
        }

        const auto seconds = (juce::Time::getMillisecondCounterHiRes() - checkStart) / 1000.0;
        (outcome.passed ? passed : failed) += 1;

        std::cout << (outcome.passed ? "[pass] " : "[FAIL] ") << check.name << " (" << formatSeconds (seconds) << ")";

        if (! outcome.notes.isEmpty())
            std::cout << ": " << outcome.notes.joinIntoString ("; ");

        std::cout << std::endl;

        for (const auto& failure : outcome.failures)
            std::cout << "       failed: " << failure << std::endl;
    }

    std::cout << "time: " << formatSeconds ((juce::Time::getMillisecondCounterHiRes() - start) / 1000.0) << std::endl
              << passed << " passed, " << failed << " failed" << std::endl;

    // A filter that keeps no check leaves the failed count at zero, which gives ok.
    return failed == 0 ? ExitCode::ok : ExitCode::failed;
}
