#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <vector>

// The host's path and the bundle's, as the build made them.
juce::File hostProgram();
juce::File builtBundle();

// One run of marrowlight-host: exit code and everything it printed (stdout
// and stderr together).
struct HostRun
{
    int exitCode = -1;
    juce::String output;

    // The value of the first "key: value" line, or "<missing>".
    juce::String value (const juce::String& key) const;

    // The parameter table: one row per parameter, keyed by column name.
    std::vector<juce::StringPairArray> table() const;
};

// Runs the host on the built bundle: args are what follows the command,
// whose first argument the bundle is, unless bundle is given.
HostRun runHost (const juce::String& command, const juce::StringArray& args = {});
HostRun runHostOn (const juce::String& bundlePath, const juce::String& command, const juce::StringArray& args = {});

// A folder of its own for one test, removed afterwards.
class TempFolder
{
public:
    TempFolder();
    ~TempFolder();

    juce::File file (const juce::String& name) const { return folder.getChildFile (name); }
    juce::String path (const juce::String& name) const { return file (name).getFullPathName(); }

private:
    juce::File folder;
};

struct WavData
{
    double sampleRate = 0.0;
    unsigned int bitsPerSample = 0;
    bool floatingPoint = false;
    juce::AudioBuffer<float> audio;
};

WavData readWav (const juce::File& file);
void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample);
