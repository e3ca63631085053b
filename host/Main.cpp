#include "Commands.h"
#include "HostError.h"
#include "VirtualDisplay.h"
#include "XScreenCapture.h"

#include <juce_events/juce_events.h>

#include <iostream>
#include <memory>

int main (int argc, char* argv[])
{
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

        // The commands that open the editor's window get a private X server
        // when there is no display (or --xvfb asks for one). It starts
        // before JUCE opens its connection and stops after JUCE has closed it.
        std::unique_ptr<VirtualDisplay> virtualDisplay;
        const juce::StringArray windowCommands { "screenshot", "editor-cycles", "validate" };

        if (windowCommands.contains (parsed.command))
        {
            if (VirtualDisplay::needed (parsed.xvfb))
                virtualDisplay = std::make_unique<VirtualDisplay>();

            prepareXlib();
        }

        // The VST3 calls belong on the message thread; this makes the main
        // thread that thread.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;

        if (parsed.command == "info")           return runInfo (parsed);
        if (parsed.command == "params")         return runParams (parsed);
        if (parsed.command == "text")           return runText (parsed);
        if (parsed.command == "state-save")     return runStateSave (parsed);
        if (parsed.command == "state-load")     return runStateLoad (parsed);
        if (parsed.command == "render")         return runRender (parsed);
        if (parsed.command == "screenshot")     return runScreenshot (parsed);
        if (parsed.command == "editor-cycles")  return runEditorCycles (parsed);
        if (parsed.command == "validate")       return runValidate (parsed);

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
