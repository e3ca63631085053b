#pragma once

#include "ValidateSupport.h"

#include <vector>

// validate's checks by group; the runner is CommandValidate.cpp. Every
// check's random numbers come from fixed seeds, so a run is the same on
// every machine and a failure repeats.
namespace validate
{
    std::vector<Check> makeAudioChecks (Context& context);
    std::vector<Check> makeStateChecks (Context& context);
    std::vector<Check> makeEditorChecks (Context& context);
    std::vector<Check> makeRealtimeChecks (Context& context);
}
