#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

// One --set (real units, through the saved state) or --norm (normalised,
// through the hosted parameter), kept in command-line order.
struct ParameterAssignment
{
    juce::String id;
    double value = 0.0;
    bool normalised = false;
};

// render: a --norm-at, a normalised value given to the hosted parameter
// between blocks, at the block boundary that the render makes at that time.
struct TimedAssignment
{
    double seconds = 0.0;
    ParameterAssignment assignment;
};

struct HostArguments
{
    juce::String command;
    juce::StringArray positional;

    std::vector<ParameterAssignment> assignments;
    juce::String stateFile;

    // render (and, for the audio that runs while the editor is open,
    // screenshot and editor-cycles: --signal, --rate, --block)
    juce::String inFile, outFile, inputOutFile, signal;
    std::optional<double> seconds, sampleRate, tailSeconds;
    std::vector<int> blockSizes;
    std::vector<TimedAssignment> timedAssignments;   // in command-line order
    bool mono = false;

    // screenshot, editor-cycles and validate
    std::optional<int> width, height, cycles;
    std::optional<double> renderSeconds;
    bool xvfb = false;
    juce::String only;   // validate: run only the checks whose name contains this
};

// Throws HostError (ExitCode::usage) on anything it cannot read.
HostArguments parseArguments (const juce::StringArray& args);

// A whole-string decimal number (no trailing junk, finite), or nothing.
std::optional<double> parseNumber (const juce::String& text);

juce::String helpText();
