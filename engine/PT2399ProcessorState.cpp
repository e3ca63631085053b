#include "engine/PT2399EffectDSMProcessor.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string_view>

// The saved state is the parameter tree as XML in the framework's binary
// wrapper: magic, text length, the one-line document, a terminating 0.

void PT2399EffectDSMProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = apvts.copyState();

    if (const auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

namespace
{
    // The framework's reader hands the text unchecked to its UTF-8 string
    // and XML parser, which fail on two kinds of text that no saved state
    // of ours holds, so such blocks are ignored like any unreadable one:
    // - broken UTF-8: the parser steps over a sequence by its first byte
    //   alone, and a broken sequence at the end sends it past the text;
    //   an overlong form (a character encoded in more bytes than it needs)
    //   reads, but the framework writes it back cut short, so the next
    //   save would be a block that no longer loads;
    // - a processing instruction ("<?...?>") after the XML declaration:
    //   one followed by text inside an element makes the parser loop for
    //   ever (it skips the instruction, then steps back before it).
    // Blocks that the reader rejects on their header pass untouched; the
    // rest are looked at up to the length the reader takes, or to a 0 byte,
    // where its parsing stops.
    // UTF-8 as the standard defines it: no overlong forms, no surrogates,
    // nothing above U+10FFFF, no sequence cut short.
    bool isStrictUtf8 (const unsigned char* text, size_t size)
    {
        for (size_t i = 0; i < size;)
        {
            const unsigned lead = text[i];

            if (lead < 0x80)
            {
                ++i;
                continue;
            }

            size_t length = 0;
            uint32_t codePoint = 0, smallest = 0;

            if ((lead & 0xe0) == 0xc0)      { length = 2; codePoint = lead & 0x1f; smallest = 0x80; }
            else if ((lead & 0xf0) == 0xe0) { length = 3; codePoint = lead & 0x0f; smallest = 0x800; }
            else if ((lead & 0xf8) == 0xf0) { length = 4; codePoint = lead & 0x07; smallest = 0x10000; }
            else                            return false;

            if (size - i < length)
                return false;

            for (size_t k = 1; k < length; ++k)
            {
                if ((text[i + k] & 0xc0) != 0x80)
                    return false;
                codePoint = (codePoint << 6) | (text[i + k] & 0x3fu);
            }

            if (codePoint < smallest || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
                return false;

            i += length;
        }

        return true;
    }

    bool parserCanReadText (const void* data, int sizeInBytes)
    {
        if (sizeInBytes <= 8)
            return true;

        const auto length = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (length <= 0)
            return true;

        const auto* text = static_cast<const char*> (data) + 8;
        const auto* end = text + juce::jmin (sizeInBytes - 8, length);
        end = std::find (text, end, '\0');

        if (! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), (size_t) (end - text)))
            return false;

        const std::string_view document (text, (size_t) (end - text));
        const auto declaration = document.find_first_not_of (" \t\r\n");
        auto instruction = document.find ("<?");

        if (instruction != std::string_view::npos && instruction == declaration)
            instruction = document.find ("<?", instruction + 2);

        return instruction == std::string_view::npos;
    }
}

void PT2399EffectDSMProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! parserCanReadText (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (apvts.state.getType()))
        return;

    // The tree keeps the state's own type even when the block spelled the
    // root name in other letter case, so that the next save writes it right.
    juce::ValueTree tree (apvts.state.getType());
    tree.copyPropertiesAndChildrenFrom (juce::ValueTree::fromXml (*xml), nullptr);

    // A damaged project can hold "nan", "inf" or a number beyond float's
    // range as a value. The framework would hand NaN on to the parameter
    // (no range clamps it) or move it to an end of its range; such an
    // element keeps its parameter's current value instead. The framework
    // applies every child that names a parameter, so all are looked at.
    for (auto child : tree)
    {
        if (auto* current = apvts.getRawParameterValue (child.getProperty ("id").toString()))
            if (child.hasProperty ("value") && ! std::isfinite ((float) child.getProperty ("value")))
                child.setProperty ("value", current->load(), nullptr);
    }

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
