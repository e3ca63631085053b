/*
 * Carries a plug-in's component state to a file and back. Both commands load the plug-in, apply
 * the parameter options, move the state and print the parameter table, so the output shows the
 * values that belong to the file. Failures leave as exceptions carrying the state exit code.
 */
#include "Commands.h"
#include "HostError.h"
#include "HostSession.h"
#include "PluginStateBlock.h"

#include <iostream>

int runStateSave (const HostArguments& args)
{
    HostSession session (args.positional[0]);
    applyParameterOptions (*session.instance, *session.parameters, args);

    // Saved exactly as the component writes it, as a DAW would keep it.
    const auto componentState = readComponentState (*session.instance);
    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args.positional[1]);

    // JUCE writes to a temporary file and then swaps it in, so a failed write leaves an earlier
    // state file as it was.
    if (! file.replaceWithData (componentState.getData(), componentState.getSize()))
        throw HostError (ExitCode::state, "cannot write state file " + file.getFullPathName());

    std::cout << "state: saved " << file.getFullPathName() << " (" << componentState.getSize() << " bytes)" << std::endl;
    printParameterTable (*session.instance, *session.parameters);
    return 0;
}

int runStateLoad (const HostArguments& args)
{
    HostSession session (args.positional[0]);

    // Here the options act before the file, so that the table shows what
    // the file changed and what it left alone.
    applyParameterOptions (*session.instance, *session.parameters, args);

    const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args.positional[1]);
    const auto report = loadStateFile (*session.instance, file);

    // Notes are printed for an accepted state, the problem for a rejected one.
    if (report.accepted)
    {
        std::cout << "state: restored " << file.getFullPathName() << std::endl;

        for (const auto& note : report.notes)
            std::cout << "state note: " << note << std::endl;
    }
    else
    {
        std::cout << "state: rejected (" << report.problem << ")" << std::endl;
    }

    printParameterTable (*session.instance, *session.parameters);

    // Thrown only after the table is out, so a rejected state still shows its parameters before
    // the command ends with an error.
    if (! report.accepted)
        throw HostError (ExitCode::state, "the plug-in did not take the state in " + file.getFullPathName()
                                              + " (" + report.problem + "); the parameters above are as they were");

    return 0;
}
