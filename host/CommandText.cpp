/*
 * Shows how one parameter reads typed text: the text becomes a normalised value, and that value
 * becomes text again.
 */
#include "Commands.h"
#include "HostSession.h"

#include <iostream>

int runText (const HostArguments& args)
{
    HostSession session (args.positional[0]);
    applyParameterOptions (*session.instance, *session.parameters, args);

    const auto& entry = session.parameters->find (args.positional[1]);
    const auto& typed = args.positional[2];
    // The parameter only converts here; its own value is not set.
    const auto normalised = entry.parameter->getValueForText (typed);

    std::cout << "id: " << entry.id << std::endl
              << "typed: " << typed << std::endl
              << "normalised: " << formatNormalised (normalised) << std::endl
              << "text: " << entry.parameter->getText (normalised, 1024) << std::endl;
    return 0;
}
