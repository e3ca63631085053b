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

struct HostArguments
{
    juce::String command;
    juce::StringArray positional;

    std::vector<ParameterAssignment> assignments;
    juce::String stateFile;

    // render only
    juce::String inFile, outFile, inputOutFile, signal;
    std::optional<double> seconds, sampleRate, tailSeconds;
    std::vector<int> blockSizes;
    bool mono = false;
};

// Throws HostError (ExitCode::usage) on anything it cannot read.
HostArguments parseArguments (const juce::StringArray& args);

// A whole-string decimal number (no trailing junk, finite), or nothing.
std::optional<double> parseNumber (const juce::String& text);

juce::String helpText();
