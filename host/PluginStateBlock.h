#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The component state is what the module writes through IComponent::getState
// and what a DAW keeps in its project. A JUCE plug-in starts it with its own
// saved state in JUCE's binary XML block; JUCE's wrapper may append a private
// section after it.
juce::MemoryBlock readComponentState (juce::AudioPluginInstance& instance);
void writeComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState);

// JUCE's binary XML block, read by the rules the framework's reader applies:
// magic 0x21324356 and a length field L (both little-endian 32-bit), L bytes
// of UTF-8 text (cut to the bytes present), then a 0 byte.
struct StateBlock
{
    std::unique_ptr<juce::XmlElement> xml;  // null when the block is unusable
    juce::String problem;                   // why, when xml is null
    bool lengthExceedsData = false;         // L larger than the bytes present
    size_t blockSize = 0;                   // 8 + L + 1 when the whole block is present
};

StateBlock readStateBlock (const void* data, size_t size);
StateBlock readStateBlock (const juce::MemoryBlock& block);

// The block for an XML document, as the plug-in writes one.
juce::MemoryBlock makeStateBlock (const juce::XmlElement& xml);

// The component state with its leading block replaced by one for xml; what
// follows the block (the wrapper's section) is kept as it was.
juce::MemoryBlock replaceStateXml (const juce::MemoryBlock& componentState, const juce::XmlElement& xml);
