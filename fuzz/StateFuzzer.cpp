#include "fuzz/FuzzChecks.h"

#include <cmath>
#include <cstddef>
#include <cstdint>

// Feeds arbitrary bytes to setStateInformation, as a host restoring a
// damaged or foreign project would. Each input gets a fresh processor with
// every parameter away from its default.
//
// Checked after every input:
// - every parameter finite and inside its range;
// - a block that the processor rejects (not binary XML of the state's type,
//   or text its reader cannot take) leaves every parameter as it was, and
//   one that it accepts is binary XML of the state's type;
// - an accepted block leaves as it was every parameter that it does not set
//   to a finite value (no element for it, or a value that is not finite);
// - what the processor then saves loads into a new processor, to the same
//   values (unless an element repeats an attribute, see below).

namespace
{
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

    const auto stateBefore = processor.apvts.state;

    processor.setStateInformation (data, (int) size);

    const auto after = fuzzchecks::snapshot (processor);
    fuzzchecks::requireFiniteAndInRange (after, processor, "after setStateInformation");

    // An accepted block replaces the state tree; anything else must leave
    // every parameter as it was.
    if (processor.apvts.state == stateBefore)
    {
        fuzzchecks::requireUnchanged (before, after, "rejected state");
        return 0;
    }

    // The processor found the block fit for the framework's reader, so the
    // reader may parse it here too.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data, (int) size);

    if (xml == nullptr || ! xml->hasTagName ("PT2399DSM_PARAMS"))
        fuzzchecks::fail ("accepted state", "the block is not binary XML of the state's type");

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
    const auto freshState = restored.apvts.state;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());

    if (restored.apvts.state == freshState)
        fuzzchecks::fail ("saved and restored again", "the processor does not load the state it saved");

    fuzzchecks::requireClose (after, fuzzchecks::snapshot (restored), 1.0e-5f, "saved and restored again");
    return 0;
}
