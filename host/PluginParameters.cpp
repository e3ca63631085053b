/*
 * Ties an instance's hosted parameters to the ID strings in its saved state, then reads, sets,
 * restores and compares their values. Stored values come from the component state, unpacked by
 * PluginStateBlock into XML and read afresh on every call, so a result describes the moment it was
 * taken. A ParameterMap is built first and passed to the other calls along with the instance it
 * came from. Its entries hold plain pointers to that instance's parameters and must not outlive
 * it. Real-unit changes rewrite the whole state, while normalised ones go straight to the
 * parameter.
 */
#include "PluginParameters.h"
#include "HostError.h"
#include "PluginStateBlock.h"

#include <cmath>
#include <cstdio>
#include <iostream>
#include <map>
#include <set>

namespace
{
    void collectParamElements (juce::XmlElement& element, std::vector<juce::XmlElement*>& found)
    {
        for (auto* child : element.getChildIterator())
        {
            if (child->hasTagName ("PARAM") && child->hasAttribute ("id"))
                found.push_back (child);

            // The search goes below matching elements too, so PARAMs nested under groups are
            // found, in document order.
            collectParamElements (*child, found);
        }
    }

    // The pointers belong to root, so the caller has to keep the document alive while it uses
    // them.
    std::vector<juce::XmlElement*> paramElements (juce::XmlElement& root)
    {
        std::vector<juce::XmlElement*> found;
        collectParamElements (root, found);
        return found;
    }

    std::unique_ptr<juce::XmlElement> currentStateXml (juce::AudioPluginInstance& instance)
    {
        auto block = readStateBlock (readComponentState (instance));

        if (block.xml == nullptr)
            throw HostError (ExitCode::plugin, "the plug-in's saved state cannot be read: " + block.problem);

        return std::move (block.xml);
    }

    // Compares as numbers when both texts parse, so "1" and "1.0" agree, and otherwise as exact
    // text. The tolerance is relative to a but never below 1e-6: for 1000 it is 0.001, for 0.5 it
    // is 0.000001.
    bool sameValue (const juce::String& a, const juce::String& b)
    {
        const auto x = parseNumber (a), y = parseNumber (b);

        if (! x.has_value() || ! y.has_value())
            return a == b;

        return std::abs (*x - *y) <= 1.0e-6 * juce::jmax (1.0, std::abs (*x));
    }

    juce::String valueAndText (const ParameterEntry& entry, const juce::StringPairArray& stored)
    {
        const auto value = stored.containsKey (entry.id) ? stored[entry.id] : juce::String ("-");
        return "value " + value + ", normalised " + formatNormalised (entry.parameter->getValue())
             + ", text " + entry.parameter->getCurrentValueAsText();
    }
}

juce::String formatNormalised (double value)
{
    // Nine significant digits are enough to tell any two different floats apart, and the longest
    // result fits well within 64 characters.
    char text[64];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

juce::uint32 vst3ParamIdFor (const juce::String& id)
{
    // As JUCE's VST3 wrapper forms it (Studio One compatible IDs, the default).
    return (juce::uint32) id.hashCode() & 0x7fffffffu;
}

// Works in two passes: the first lists the parameters under their numeric IDs, the second hashes
// each ID string of the state and looks up the parameter with that number. Parameters that no
// PARAM names keep an empty id.
ParameterMap::ParameterMap (juce::AudioPluginInstance& instance)
{
    const auto parameters = instance.getParameters();
    std::map<juce::String, int> indexByVstId;

    for (int i = 0; i < parameters.size(); ++i)
    {
        ParameterEntry entry;
        entry.index = i;
        entry.parameter = parameters[i];

        if (auto* hosted = dynamic_cast<juce::AudioPluginInstance::HostedParameter*> (parameters[i]))
        {
            const auto hostedId = hosted->getParameterID();
            // The hosted ID is decimal text. Parsing it as 64 bits before narrowing preserves
            // values above the signed 32-bit range.
            entry.vstId = (juce::uint32) hostedId.getLargeIntValue();
            indexByVstId[hostedId] = i;
        }

        // Added even without a hosted ID, so that a position in entries equals the host's
        // parameter index, which the second pass relies on.
        entries.push_back (entry);
    }

    const auto xml = currentStateXml (instance);
    std::map<juce::uint32, juce::String> idByHash;

    for (auto* element : paramElements (*xml))
    {
        const auto id = element->getStringAttribute ("id");
        const auto hash = vst3ParamIdFor (id);

        // Checked before the hash is stored, so the message can name both IDs. The same ID on two
        // PARAM elements stops here as well.
        if (idByHash.count (hash) != 0)
            throw HostError (ExitCode::plugin, "parameter IDs " + idByHash[hash] + " and " + id + " share VST3 ID " + juce::String (hash));

        idByHash[hash] = id;
        // The keys are the hosted IDs as text, so the hash is turned into decimal text to match
        // them.
        const auto found = indexByVstId.find (juce::String (hash));

        if (found == indexByVstId.end())
            throw HostError (ExitCode::plugin, "the saved state names parameter " + id
                                                   + " but the plug-in exposes no VST3 parameter " + juce::String (hash));

        entries[(size_t) found->second].id = id;
    }

    for (const auto& entry : entries)
        if (entry.id.isNotEmpty())
            knownIds.add (entry.id);
}

const ParameterEntry& ParameterMap::find (const juce::String& id) const
{
    // The empty test keeps an empty request from matching a parameter that has no ID string. The
    // returned reference is valid for as long as the map.
    for (const auto& entry : entries)
        if (entry.id.isNotEmpty() && entry.id == id)
            return entry;

    throw HostError (ExitCode::parameter, "unknown parameter ID \"" + id + "\" (the plug-in has " + knownIds.joinIntoString (", ") + ")");
}

juce::StringPairArray readStoredValues (juce::AudioPluginInstance& instance)
{
    juce::StringPairArray values;
    const auto xml = currentStateXml (instance);

    // A PARAM without a value attribute is listed as "-", which keeps it distinct from an ID that
    // is absent.
    for (auto* element : paramElements (*xml))
        values.set (element->getStringAttribute ("id"), element->getStringAttribute ("value", "-"));

    return values;
}

juce::StringPairArray readStoredValues (juce::AudioPluginInstance& instance, const ParameterMap& map)
{
    // Starting every mapped ID at "-" means the result has an entry for it even when the state
    // holds no matching element.
    std::map<juce::String, juce::String> found;

    for (const auto& entry : map.getEntries())
        if (entry.id.isNotEmpty())
            found[entry.id] = "-";

    std::set<juce::String> seen;
    const auto xml = currentStateXml (instance);

    for (auto* element : xml->getChildIterator())
    {
        const auto id = element->getStringAttribute ("id");

        // The insert succeeds once per ID, so the first element wins: with values 1 and then 2
        // under one ID, 1 is kept. Unmapped IDs fail the first test and never enter seen.
        if (found.count (id) != 0 && seen.insert (id).second)
            found[id] = element->getStringAttribute ("value", "-");
    }

    juce::StringPairArray values;

    for (const auto& [id, value] : found)
        values.set (id, value);

    return values;
}

StateLoadReport loadStateFile (juce::AudioPluginInstance& instance, const juce::File& file)
{
    if (! file.existsAsFile())
        throw HostError (ExitCode::state, "cannot read state file " + file.getFullPathName() + ": no such file");

    juce::MemoryBlock data;

    if (! file.loadFileAsData (data))
        throw HostError (ExitCode::state, "cannot read state file " + file.getFullPathName());

    // Taken before the file is handed over, because afterwards the state may no longer be the
    // plug-in's own. The tag is copied, as the document it comes from is destroyed at the end of
    // this statement.
    const auto ownTag = currentStateXml (instance)->getTagName();
    const auto fileBlock = readStateBlock (data);

    writeComponentState (instance, data);

    StateLoadReport report;

    if (fileBlock.xml == nullptr)
    {
        report.problem = fileBlock.problem;
        return report;
    }

    if (! fileBlock.xml->hasTagName (ownTag))
    {
        report.problem = "its root element is " + fileBlock.xml->getTagName() + ", not " + ownTag;
        return report;
    }

    // Acceptance rests on a readable document with the right root tag. Differing values do not
    // undo it; they become notes.
    report.accepted = true;
    const auto stored = readStoredValues (instance);

    // Compares the file with what the plug-in holds after the load: a file value of 30 held as 24
    // gives a note. An element without a value has nothing to compare and is passed over.
    for (auto* element : paramElements (*fileBlock.xml))
    {
        const auto id = element->getStringAttribute ("id");

        if (! stored.containsKey (id))
            report.notes.add (id + ": not a parameter of the plug-in");
        else if (element->hasAttribute ("value") && ! sameValue (element->getStringAttribute ("value"), stored[id]))
            report.notes.add (id + ": the file gives " + element->getStringAttribute ("value") + ", the plug-in holds " + stored[id]);
    }

    return report;
}

// Reads the whole state, changes one attribute and writes it all back. The lookup comes first, so
// an unknown ID throws before the instance is touched.
void setRealValue (juce::AudioPluginInstance& instance, const ParameterMap& map, const ParameterAssignment& assignment)
{
    const auto& entry = map.find (assignment.id);
    // The original bytes are kept beside the parsed block because replaceStateXml copies what
    // follows the block from them.
    const auto componentState = readComponentState (instance);
    auto block = readStateBlock (componentState);

    if (block.xml == nullptr)
        throw HostError (ExitCode::plugin, "the plug-in's saved state cannot be read: " + block.problem);

    juce::XmlElement* target = nullptr;

    for (auto* element : paramElements (*block.xml))
        if (element->getStringAttribute ("id") == assignment.id)
            target = element;

    if (target == nullptr)
        throw HostError (ExitCode::parameter, "the saved state has no PARAM element for " + assignment.id);

    // target points into block.xml, so this edit is part of the document written back next.
    target->setAttribute ("value", formatNormalised (assignment.value));
    writeComponentState (instance, replaceStateXml (componentState, *block.xml));

    // The values are read again after the write, so the line shows what the plug-in made of the
    // request.
    std::cout << "set: " << assignment.id << "=" << formatNormalised (assignment.value) << " -> "
              << valueAndText (entry, readStoredValues (instance)) << std::endl;
}

void setNormalisedValue (const ParameterMap& map, const ParameterAssignment& assignment)
{
    const auto& entry = map.find (assignment.id);
    // The parameter takes a float, so a request of 0.1 can read back as 0.100000001 in the line
    // below.
    entry.parameter->setValueNotifyingHost ((float) assignment.value);

    std::cout << "norm: " << assignment.id << "=" << formatNormalised (assignment.value) << " -> normalised "
              << formatNormalised (entry.parameter->getValue()) << ", text " << entry.parameter->getCurrentValueAsText() << std::endl;
}

void applyParameterOptions (juce::AudioPluginInstance& instance, const ParameterMap& map, const HostArguments& args)
{
    // Every ID is checked before anything changes.
    for (const auto& assignment : args.assignments)
        map.find (assignment.id);

    if (args.stateFile.isNotEmpty())
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (args.stateFile);
        const auto report = loadStateFile (instance, file);

        // A refused state ends the run here, before any assignment is applied.
        if (! report.accepted)
            throw HostError (ExitCode::state, "the plug-in did not take the state in " + file.getFullPathName()
                                                  + " (" + report.problem + "); nothing was run");

        std::cout << "state: restored " << file.getFullPathName() << std::endl;

        for (const auto& note : report.notes)
            std::cout << "state note: " << note << std::endl;
    }

    // These follow the state file, which would otherwise overwrite them. Given order is kept, so
    // for a repeated ID the later assignment is applied last.
    for (const auto& assignment : args.assignments)
    {
        if (assignment.normalised)
            setNormalisedValue (map, assignment);
        else
            setRealValue (instance, map, assignment);
    }
}

void printParameterTable (juce::AudioPluginInstance& instance, const ParameterMap& map)
{
    const auto stored = readStoredValues (instance);

    std::cout << "parameters: " << map.getEntries().size() << std::endl;
    std::cout << "index\tid\tvst_id\tname\tdefault\tdefault_text\tnormalised\tvalue\ttext" << std::endl;

    for (const auto& entry : map.getEntries())
    {
        auto& parameter = *entry.parameter;
        const auto defaultValue = parameter.getDefaultValue();
        // The "-" placeholders keep every row at nine columns when a parameter has no ID or stored
        // value.
        const auto id = entry.id.isNotEmpty() ? entry.id : juce::String ("-");
        const auto value = stored.containsKey (entry.id) ? stored[entry.id] : juce::String ("-");

        std::cout << entry.index << '\t' << id << '\t' << entry.vstId << '\t' << parameter.getName (1024) << '\t'
                  << formatNormalised (defaultValue) << '\t' << parameter.getText (defaultValue, 1024) << '\t'
                  << formatNormalised (parameter.getValue()) << '\t' << value << '\t'
                  << parameter.getCurrentValueAsText() << std::endl;
    }
}

ParameterSnapshot takeParameterSnapshot (juce::AudioPluginInstance& instance, const ParameterMap& map)
{
    ParameterSnapshot snapshot;

    // Values are stored by position, so both snapshots given to describeDifferences need to come
    // from the map passed to it.
    for (const auto& entry : map.getEntries())
        snapshot.normalised.push_back (entry.parameter->getValue());

    snapshot.stored = readStoredValues (instance);
    return snapshot;
}

juce::StringArray describeDifferences (const ParameterMap& map, const ParameterSnapshot& before, const ParameterSnapshot& after)
{
    juce::StringArray lines;
    const auto& entries = map.getEntries();

    for (size_t i = 0; i < entries.size() && i < before.normalised.size() && i < after.normalised.size(); ++i)
    {
        const auto& entry = entries[i];
        const auto name = entry.id.isNotEmpty() ? entry.id : entry.parameter->getName (1024);
        // A value missing from both snapshots reads "-" twice and counts as no difference, leaving
        // the normalised values to decide.
        const auto storedBefore = before.stored.getValue (entry.id, "-"), storedAfter = after.stored.getValue (entry.id, "-");

        // No tolerance is applied: a step from 0.5 to the next float is reported, as 0.5 ->
        // 0.50000006. A change in the stored text alone is enough too.
        if (before.normalised[i] != after.normalised[i] || storedBefore != storedAfter)
            lines.add (name + ": normalised " + formatNormalised (before.normalised[i]) + " -> " + formatNormalised (after.normalised[i])
                       + ", value " + storedBefore + " -> " + storedAfter);
    }

    return lines;
}
