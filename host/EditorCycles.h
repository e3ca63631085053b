#pragma once

#include "AllocationHooks.h"
#include "PluginParameters.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <map>

// The editor opened, painted and closed again and again on an instance
// whose audio runs elsewhere (the caller's thread), as a user of a DAW does;
// what it changed and what it left behind. Message thread only.
struct EditorCycleResult
{
    int cycles = 0, unpainted = 0;
    juce::StringArray changedParameters;   // empty when every parameter is as it was

    AllocationHooks::LiveHeap afterFirst, afterLast;

    // From the middle cycle on, blocks still alive at the end, by maker:
    // "plug-in module" or "host", ", inside Xlib" when made there.
    struct Group { juce::int64 blocks = 0, bytes = 0; };
    bool tracked = false;
    int trackedFrom = 0;
    std::map<juce::String, Group> aliveByOrigin;
    juce::int64 pluginOwnBlocks = 0;        // in the module, not inside Xlib
    std::map<int, juce::int64> pluginOwnByCycle;   // the same, by the cycle that made them
    juce::StringArray pluginOwnStacks;      // their sizes and module offsets
    int64_t untracked = 0;                  // did not fit the tracking table

    // Cycles of the tracked ones, but the last two, every one of which left
    // blocks of the plug-in's module alive: what leaks leaves something
    // behind every time, while a cache (JUCE's glyph cache holds the fonts,
    // and with them the typeface, of the glyphs it drew last) keeps what the
    // latest cycles made and lets go of it later.
    int leakingCycles() const;
    int judgedCycles() const;

    // The rule: every window painted, no parameter changed, and no tracked
    // cycle but the last two of them all left blocks of the plug-in's module
    // (made outside Xlib) alive. Blocks kept inside Xlib are JUCE's window
    // code (JUCE 7.0.5 makes a colormap for every window and never frees
    // it; Xlib keeps its event queue); the host's are the host's. Empty when
    // it passes.
    juce::StringArray failures() const;

    // What the plug-in told the host while the editor cycled, by parameter:
    // value changes and gestures (begin and end each count).
    std::map<juce::String, juce::int64> reportedChanges, reportedGestures;
    juce::String describeReports() const;

    // "key: value" lines for the report.
    juce::StringArray describe() const;
};

EditorCycleResult cycleEditor (juce::AudioPluginInstance& instance, const ParameterMap& map,
                               const juce::String& moduleFileName, int cycles);
