#pragma once

#include "HostArguments.h"
#include "PluginLoader.h"
#include "PluginParameters.h"

#include <memory>

// A loaded bundle with one fresh instance and its parameter map; the
// instance goes before the module it came from.
struct HostSession
{
    HostSession (const juce::String& bundlePath, double sampleRate = 48000.0, int blockSize = 512);

    LoadedPlugin plugin;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    std::unique_ptr<ParameterMap> parameters;
};

// Mono (1) or stereo (2) in and out; throws HostError (ExitCode::plugin)
// when the plug-in refuses.
void useLayout (juce::AudioPluginInstance& instance, int channels);
