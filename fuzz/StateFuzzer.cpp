#include "fuzz/FuzzChecks.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to setStateInformation, as a host restoring a
// damaged or foreign project would. Each input gets a fresh processor with
// every parameter away from its default.
//
// Checked after every input:
// - every parameter finite and inside its range;
// - a block that is not binary XML, holds broken UTF-8 or a processing
//   instruction after the declaration, or whose root is not the state's
//   type, leaves every parameter as it was;
// - an accepted block leaves as it was every parameter that it does not set
//   to a finite value (no element for it, or a value that is not finite);
// - what the processor then saves restores into a new processor to the
//   same values (unless an element repeats an attribute, see below).

namespace
{
    // Whether the processor lets the framework's reader parse the block:
    // the text up to its length or first 0 byte is valid UTF-8 and holds no
    // processing instruction after the XML declaration (or the header alone
    // rejects the block). The reader must only be called on such blocks.
    bool readerMayParse (const uint8_t* data, size_t size)
    {
        if (size <= 8)
            return true;

        const auto length = (int) juce::ByteOrder::littleEndianInt (data + 4);

        if (length <= 0)
            return true;

        const auto* text = reinterpret_cast<const char*> (data) + 8;
        const auto* end = std::find (text, text + juce::jmin ((int) size - 8, length), '\0');

        if (! juce::CharPointer_UTF8::isValidString (text, (int) (end - text)))
            return false;

        const std::string_view document (text, (size_t) (end - text));
        const auto first = document.find ("<?");
        const auto allowed = first == document.find_first_not_of (" \t\r\n") ? first : std::string_view::npos;
        return document.find ("<?", allowed == std::string_view::npos ? 0 : allowed + 2) == std::string_view::npos;
    }

    bool isFiniteValue (const juce::var& value)
    {
        return std::isfinite ((float) value);
    }

    bool hasRepeatedAttribute (const juce::XmlElement& root)
    {
        for (auto* child : root.getChildIterator())
        {
            juce::StringArray names;

            for (int i = 0; i < child->getNumAttributes(); ++i)
                if (! names.addIfNotAlreadyThere (child->getAttributeName (i)))
                    return true;
        }

        return false;
    }

    // The parameters that an accepted tree must leave alone: the framework
    // applies the elements in order, so the last one with a parameter's id
    // decides.
    std::vector<bool> untouchedParameters (const juce::ValueTree& tree, const fuzzchecks::Snapshot& before)
    {
        std::vector<bool> untouched;

        for (const auto& parameter : before)
        {
            juce::ValueTree last;

            for (const auto& child : tree)
                if (child.getProperty ("id").toString() == parameter.id)
                    last = child;

            untouched.push_back (! last.isValid()
                                 || (last.hasProperty ("value") && ! isFiniteValue (last.getProperty ("value"))));
        }

        return untouched;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) 1 << 20)
        return -1;

    PT2399EffectDSMProcessor processor;
    fuzzchecks::applyNonDefaultValues (processor);
    const auto before = fuzzchecks::snapshot (processor);

    // The framework's reader itself must only see valid UTF-8.
    const auto xml = readerMayParse (data, size) ? juce::AudioProcessor::getXmlFromBinary (data, (int) size) : nullptr;
    const bool accepted = xml != nullptr && xml->hasTagName ("PT2399DSM_PARAMS");

    processor.setStateInformation (data, (int) size);

    const auto after = fuzzchecks::snapshot (processor);
    fuzzchecks::requireFiniteAndInRange (after, processor, "after setStateInformation");

    if (! accepted)
    {
        fuzzchecks::requireUnchanged (before, after, "rejected state");
        return 0;
    }

    const auto untouched = untouchedParameters (juce::ValueTree::fromXml (*xml), before);

    for (size_t i = 0; i < before.size(); ++i)
        if (untouched[i])
            fuzzchecks::requireUnchanged ({ before[i] }, { after[i] }, "parameter the state does not set");

    // An element with a repeated attribute is not well-formed XML; the
    // framework applies the first "value" but saves the last, so only
    // blocks without one must come back as they were applied.
    if (hasRepeatedAttribute (*xml))
        return 0;

    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    PT2399EffectDSMProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    fuzzchecks::requireClose (after, fuzzchecks::snapshot (restored), 1.0e-5f, "saved and restored again");
    return 0;
}
