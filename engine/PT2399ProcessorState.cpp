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
    // - a processing instruction ("<?...?>") after the XML declaration,
    //   where the parser meets one: one followed by text inside an element
    //   makes it loop for ever (it skips the instruction, then steps back
    //   before it). "<?" inside a comment, a CDATA section or an attribute
    //   value is text like any other.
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

    // Follows the framework's parser (juce::XmlDocument) through the text
    // to tell whether it would meet a processing instruction after the
    // declaration: it skips comments and instructions wherever it skips
    // white space (between tags and inside a tag), reads comments, CDATA
    // sections, closing tags and quoted attribute values as such, jumps
    // over an entity to its ';' and stops at the end of the root element.
    // Where it would take a path this does not follow (a DTD, an entity
    // with other characters before its ';', markup it reports as an error
    // but reads on after, anything unterminated), any "<?" after the
    // declaration counts.
    class InstructionFinder
    {
    public:
        explicit InstructionFinder (std::string_view documentText) : doc (documentText) {}

        bool holdsInstruction()
        {
            const auto outcome = scan();

            if (outcome == Outcome::unsure)
                return doc.find ("<?", afterDeclaration) != std::string_view::npos;

            return outcome == Outcome::instruction;
        }

    private:
        enum class Outcome { none, instruction, unsure };

        std::string_view doc;
        size_t pos = 0, afterDeclaration = 0;

        static bool isSpace (char c) noexcept       { return c == ' ' || (c >= 9 && c <= 13); }
        static bool isNameChar (char c) noexcept
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                || c == '_' || c == '-' || c == ':' || c == '.';
        }

        char current() const noexcept               { return pos < doc.size() ? doc[pos] : '\0'; }
        bool at (std::string_view s) const noexcept { return doc.substr (pos, s.size()) == s; }

        // Moves past the end marker found from `from`; false when there is none.
        bool skipPast (std::string_view endMarker, size_t from)
        {
            const auto end = doc.find (endMarker, from);

            if (end == std::string_view::npos)
                return false;

            pos = end + endMarker.size();
            return true;
        }

        // The parser's skipNextWhiteSpace.
        Outcome skipSpace()
        {
            for (;;)
            {
                while (isSpace (current()))
                    ++pos;

                if (at ("<?"))
                    return Outcome::instruction;

                if (! at ("<!--"))
                    return Outcome::none;

                if (! skipPast ("-->", pos + 4))
                    return Outcome::unsure;
            }
        }

        // "&name;", "&#digits;" or "&#xhex;" (and their near forms, which
        // the parser reads no further than the ';').
        bool skipEntity()
        {
            auto end = pos + 1;

            while (end < doc.size() && (isNameChar (doc[end]) || doc[end] == '#'))
                ++end;

            if (end >= doc.size() || doc[end] != ';')
                return false;

            pos = end + 1;
            return true;
        }

        bool skipQuotedValue()
        {
            const auto quote = current();

            for (++pos; pos < doc.size();)
            {
                if (doc[pos] == quote)
                {
                    ++pos;
                    return true;
                }

                if (doc[pos] == '&')
                {
                    if (! skipEntity())
                        return false;
                }
                else
                {
                    ++pos;
                }
            }

            return false;
        }

        // Text between tags, up to a '<' that does not open a comment.
        Outcome skipText()
        {
            while (pos < doc.size())
            {
                if (at ("<!--"))
                {
                    if (! skipPast ("-->", pos + 4))
                        return Outcome::unsure;
                }
                else if (doc[pos] == '<')
                {
                    return Outcome::none;
                }
                else if (doc[pos] == '&')
                {
                    if (! skipEntity())
                        return Outcome::unsure;
                }
                else
                {
                    ++pos;
                }
            }

            return Outcome::none;
        }

        // From the tag's name to its end; opens an element on '>'.
        Outcome readTag (int& depth)
        {
            if (! isNameChar (current()))
                return Outcome::unsure;

            while (isNameChar (current()))
                ++pos;

            for (;;)
            {
                if (const auto r = skipSpace(); r != Outcome::none)
                    return r;

                if (at ("/>"))
                {
                    pos += 2;
                    return Outcome::none;
                }

                if (current() == '>')
                {
                    ++pos;
                    ++depth;
                    return Outcome::none;
                }

                if (! isNameChar (current()))
                    return Outcome::unsure;

                while (isNameChar (current()))
                    ++pos;

                if (const auto r = skipSpace(); r != Outcome::none)
                    return r;

                if (current() != '=')
                    return Outcome::unsure;

                ++pos;

                if (const auto r = skipSpace(); r != Outcome::none)
                    return r;

                // Without a quote the parser ends the element here and
                // reads the rest of the tag as content.
                if ((current() != '"' && current() != '\'') || ! skipQuotedValue())
                    return Outcome::unsure;
            }
        }

        Outcome scan()
        {
            pos = doc.find_first_not_of (" \t\n\v\f\r");

            if (pos == std::string_view::npos)
                return Outcome::none;

            if (at ("<?") && ! skipPast ("?>", pos + 2))
                return Outcome::unsure;

            afterDeclaration = pos;

            if (const auto r = skipSpace(); r != Outcome::none)
                return r;

            if (at ("<!DOCTYPE"))
                return Outcome::unsure;

            if (current() != '<')
                return Outcome::none; // no root element: nothing loads

            int depth = 0;

            for (;;)
            {
                ++pos; // the '<' of a tag

                if (const auto r = readTag (depth); r != Outcome::none)
                    return r;

                // Inside the open elements, up to the next tag.
                for (;;)
                {
                    if (depth == 0)
                        return Outcome::none; // the root has ended: the parser reads no further

                    if (const auto r = skipSpace(); r != Outcome::none)
                        return r;

                    if (pos >= doc.size())
                        return Outcome::none; // unclosed: the parser fails

                    if (at ("</"))
                    {
                        if (! skipPast (">", pos + 2))
                            return Outcome::unsure;
                        --depth;
                    }
                    else if (at ("<![CDATA["))
                    {
                        if (! skipPast ("]]>", pos + 9))
                            return Outcome::unsure;
                    }
                    else if (current() == '<')
                    {
                        break;
                    }
                    else if (const auto r = skipText(); r != Outcome::none)
                    {
                        return r;
                    }
                }
            }
        }
    };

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

        return ! InstructionFinder ({ text, (size_t) (end - text) }).holdsInstruction();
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
