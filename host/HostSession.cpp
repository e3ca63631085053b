/*
 * Builds a plug-in session step by step, each member from the one before it, and sets an
 * instance's channel layout.
 */
#include "HostSession.h"
#include "HostError.h"

// Members initialise in the order they are declared, so reordering them in the struct would break
// this chain.
HostSession::HostSession (const juce::String& bundlePath, double sampleRate, int blockSize)
    : plugin (bundlePath),
      instance (plugin.createInstance (sampleRate, blockSize)),
      parameters (std::make_unique<ParameterMap> (*instance))
{
}

void useLayout (juce::AudioPluginInstance& instance, int channels)
{
    // Every count other than 1 means stereo.
    const auto set = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);

    if (! instance.setBusesLayout (layout))
        throw HostError (ExitCode::plugin, "the plug-in refused the " + set.getDescription() + " layout");
}
