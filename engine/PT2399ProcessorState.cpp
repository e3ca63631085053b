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

    // The tree keeps the state's own type even when the block spelled the
    // root name in other letter case, so that the next save writes it right.
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // The framework gives a parameter that the restored tree does not
    // mention an element of its own, and with it the default value; a
    // state that leaves a parameter out should leave it as it is.
    for (auto* parameter : getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            const auto id = ranged->getParameterID();

            if (! tree.getChildWithProperty ("id", id).isValid())
                tree.appendChild (juce::ValueTree ("PARAM", { { "id", id },
                                                              { "value", apvts.getRawParameterValue (id)->load() } }),
                                  nullptr);
        }
    }

    apvts.replaceState (tree);
}
