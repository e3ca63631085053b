#pragma once

#include "HostArguments.h"

// One function per command; each returns the exit code and reports failures
// by throwing HostError.
int runInfo (const HostArguments& args);
int runParams (const HostArguments& args);
int runText (const HostArguments& args);
int runStateSave (const HostArguments& args);
int runStateLoad (const HostArguments& args);
int runRender (const HostArguments& args);
int runScreenshot (const HostArguments& args);
int runEditorCycles (const HostArguments& args);
int runValidate (const HostArguments& args);
