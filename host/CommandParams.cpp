/*
 * The parameter options act first, so the printed table shows their effect.
 */
#include "Commands.h"
#include "HostSession.h"

int runParams (const HostArguments& args)
{
    HostSession session (args.positional[0]);
    applyParameterOptions (*session.instance, *session.parameters, args);
    printParameterTable (*session.instance, *session.parameters);
    return 0;
}
