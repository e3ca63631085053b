/*
 * Takes the component's stream out of the state JUCE's hosting produces, puts it back, and parses
 * or rebuilds the XML block at its start. To edit a state, read the component state, parse its
 * block, change the XML, then pass both the original bytes and the XML to replaceStateXml and
 * write the result. Parsing reports trouble in StateBlock::problem, while the steps that cannot go
 * on without a usable state throw HostError.
 */
#include "PluginStateBlock.h"
#include "HostError.h"

namespace
{
    constexpr juce::uint32 stateMagic = 0x21324356;

    // JUCE's hosting keeps the component's stream as base64 text in an XML
    // element of its own host-side state.
    const char* const hostStateTag = "VST3PluginState";
    const char* const componentTag = "IComponent";
}

juce::MemoryBlock readComponentState (juce::AudioPluginInstance& instance)
{
    juce::MemoryBlock hostState;
    instance.getStateInformation (hostState);

    const auto head = juce::AudioProcessor::getXmlFromBinary (hostState.getData(), (int) hostState.getSize());
    auto* component = head != nullptr ? head->getChildByName (componentTag) : nullptr;
    juce::MemoryBlock componentState;

    // The null test must come first. Text that is not valid in JUCE's own base64 form is treated
    // like a missing element.
    if (component == nullptr || ! componentState.fromBase64Encoding (component->getAllSubText()))
        throw HostError (ExitCode::plugin, "the plug-in wrote no component state");

    return componentState;
}

void writeComponentState (juce::AudioPluginInstance& instance, const juce::MemoryBlock& componentState)
{
    juce::XmlElement head (hostStateTag);
    head.createNewChildElement (componentTag)->addTextElement (componentState.toBase64Encoding());

    juce::MemoryBlock hostState;
    juce::AudioProcessor::copyXmlToBinary (head, hostState);
    instance.setStateInformation (hostState.getData(), (int) hostState.getSize());
}

StateBlock readStateBlock (const void* data, size_t size)
{
    StateBlock result;
    const auto* bytes = static_cast<const juce::uint8*> (data);

    // The magic and length take 8 bytes, so at least one byte of text is required. This also keeps
    // size - 8 from wrapping below.
    if (size <= 8)
    {
        result.problem = "only " + juce::String ((juce::int64) size) + " bytes, too short for a saved state";
        return result;
    }

    const auto magic = juce::ByteOrder::littleEndianInt (bytes);

    if (magic != stateMagic)
    {
        result.problem = "the first four bytes are " + juce::String::toHexString (bytes, 4)
                       + ", not the saved-state magic 56 43 32 21";
        return result;
    }

    const auto length = (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4);

    // Read as signed, a length of 0x80000000 or more is negative and is rejected here, before the
    // casts to size_t would make it huge.
    if (length <= 0)
    {
        result.problem = "the length field is " + juce::String (length);
        return result;
    }

    const auto available = size - 8;
    result.lengthExceedsData = (size_t) length > available;
    const auto textSize = juce::jmin ((size_t) length, available);

    // The strict comparison leaves room for the closing byte. With 108 bytes, 100 follow the
    // header: L = 99 gives blockSize 108, L = 100 gives readable text but blockSize 0, and L = 150
    // is cut to 100.
    if (! result.lengthExceedsData && (size_t) length < available)
        result.blockSize = 8 + (size_t) length + 1;

    // Cut text is still tried, so xml can be set while lengthExceedsData is true.
    result.xml = juce::parseXML (juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + 8), (int) textSize));

    if (result.xml == nullptr)
        result.problem = result.lengthExceedsData
                           ? "truncated: the length field says " + juce::String (length) + " bytes of text, "
                                 + juce::String ((juce::int64) available) + " are present, and they are not a whole XML document"
                           : juce::String ("the text is not an XML document");

    return result;
}

StateBlock readStateBlock (const juce::MemoryBlock& block)
{
    return readStateBlock (block.getData(), block.getSize());
}

juce::MemoryBlock makeStateBlock (const juce::XmlElement& xml)
{
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine());
    // The length field counts UTF-8 bytes, not characters, and leaves out the closing 0: 100 bytes
    // of text make a block of 109.
    const auto textSize = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;
    out.writeInt ((int) stateMagic);
    out.writeInt ((int) textSize);
    out.write (text.toRawUTF8(), textSize);
    out.writeByte (0);
    return out.getMemoryBlock();
}

juce::MemoryBlock replaceStateXml (const juce::MemoryBlock& componentState, const juce::XmlElement& xml)
{
    const auto current = readStateBlock (componentState);

    // A parsed document is not enough: without blockSize, the start of the following section is
    // unknown.
    if (current.xml == nullptr || current.blockSize == 0)
        throw HostError (ExitCode::plugin, "the plug-in's component state does not start with a whole saved-state block");

    auto result = makeStateBlock (xml);
    // The new block may differ in length. If a 120-byte state has a 100-byte block, the last 20
    // bytes are appended to whatever size the new one has.
    result.append (static_cast<const char*> (componentState.getData()) + current.blockSize,
                   componentState.getSize() - current.blockSize);
    return result;
}
