#include "engine/PT2399EffectDSMProcessor.h"

// The saved state is the parameter tree as XML in the framework's binary
// wrapper: magic, text length, the one-line document, a terminating 0.

void PT2399EffectDSMProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void PT2399EffectDSMProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    apvts.replaceState (juce::ValueTree::fromXml (*xml));
}
