#pragma once

#include "HostArguments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <vector>

// A hosted parameter with the ID string the plug-in names it by in its
// saved state. The VST3 side only shows numeric IDs: JUCE's wrapper makes
// each from the ID string's hashCode with the top bit cleared. The ID strings
// come from the plug-in's own state, so the map holds for any JUCE plug-in
// that saves its parameters as PARAM elements.
struct ParameterEntry
{
    int index = 0;
    juce::String id;      // empty for a parameter outside the saved state (the wrapper's bypass)
    juce::uint32 vstId = 0;
    juce::AudioProcessorParameter* parameter = nullptr;
};

juce::uint32 vst3ParamIdFor (const juce::String& id);

class ParameterMap
{
public:
    // Throws HostError (ExitCode::plugin) when an ID of the state has no
    // hosted parameter or two IDs share a numeric ID.
    explicit ParameterMap (juce::AudioPluginInstance& instance);

    const std::vector<ParameterEntry>& getEntries() const noexcept { return entries; }

    // Throws HostError (ExitCode::parameter) for an ID the plug-in does not have.
    const ParameterEntry& find (const juce::String& id) const;

private:
    std::vector<ParameterEntry> entries;
    juce::StringArray knownIds;
};

// Outcome of handing a state file to an instance.
struct StateLoadReport
{
    bool accepted = false;
    juce::String problem;     // why not, when not accepted
    juce::StringArray notes;  // values held other than the file gave them
};

// Reads the file (HostError ExitCode::state when it cannot) and gives its
// bytes to the instance as its component state, whatever they hold: the
// plug-in itself decides what to do with them. The report says whether it
// took them, judged from the file's own block and the state afterwards.
StateLoadReport loadStateFile (juce::AudioPluginInstance& instance, const juce::File& file);

// Real units, through the plug-in's saved state (--set).
void setRealValue (juce::AudioPluginInstance& instance, const ParameterMap& map, const ParameterAssignment& assignment);

// Normalised, through the hosted parameter (--norm).
void setNormalisedValue (const ParameterMap& map, const ParameterAssignment& assignment);

// --state first, then --set and --norm in order; a line per change on stdout.
void applyParameterOptions (juce::AudioPluginInstance& instance, const ParameterMap& map, const HostArguments& args);

// The table printed by params and state-load.
void printParameterTable (juce::AudioPluginInstance& instance, const ParameterMap& map);

// "value" of each PARAM in the current saved state, by ID.
juce::StringPairArray readStoredValues (juce::AudioPluginInstance& instance);

// The same for the parameters of the map only, each from the first child of
// the root that names it, whatever its tag (the one the framework's state
// binds the parameter to); quick however many other elements a state holds.
juce::StringPairArray readStoredValues (juce::AudioPluginInstance& instance, const ParameterMap& map);

juce::String formatNormalised (double value);

// Every parameter's normalised value (host order) and every stored value.
struct ParameterSnapshot
{
    std::vector<float> normalised;
    juce::StringPairArray stored;
};

ParameterSnapshot takeParameterSnapshot (juce::AudioPluginInstance& instance, const ParameterMap& map);

// One line per parameter that differs (exactly) between the two, empty when
// none does.
juce::StringArray describeDifferences (const ParameterMap& map, const ParameterSnapshot& before, const ParameterSnapshot& after);
