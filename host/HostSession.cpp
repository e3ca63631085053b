#include "HostSession.h"

HostSession::HostSession (const juce::String& bundlePath, double sampleRate, int blockSize)
    : plugin (bundlePath),
      instance (plugin.createInstance (sampleRate, blockSize)),
      parameters (std::make_unique<ParameterMap> (*instance))
{
}
