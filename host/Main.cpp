#include "Commands.h"
#include "HostError.h"

#include <juce_events/juce_events.h>

#include <iostream>

int main (int argc, char* argv[])
{
    // The VST3 calls belong on the message thread; this makes the main
    // thread that thread.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    try
    {
        const auto parsed = parseArguments (args);

        if (parsed.command == "help")
        {
            std::cout << helpText();
            return ExitCode::ok;
        }

        if (parsed.command == "info")        return runInfo (parsed);
        if (parsed.command == "params")      return runParams (parsed);
        if (parsed.command == "text")        return runText (parsed);
        if (parsed.command == "state-save")  return runStateSave (parsed);
        if (parsed.command == "state-load")  return runStateLoad (parsed);
        if (parsed.command == "render")      return runRender (parsed);

        jassertfalse;
        return ExitCode::usage;
    }
    catch (const HostError& error)
    {
        std::cout.flush();
        std::cerr << "error: " << error.what() << std::endl;
        return error.exitCode;
    }
}
