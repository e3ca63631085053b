#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The host's own input signals, the same on every channel and the same on
// every run: "click" (one sample of 0.5 at 0.1 s), "sine" (440 Hz at
// -12 dBFS), "pluck" (a short plucked-string phrase, Karplus-Strong) and
// "silence", against which the others show what is their own.
juce::AudioBuffer<float> makeTestSignal (const juce::String& name, double sampleRate, double seconds, int channels);

double defaultSignalSeconds (const juce::String& name);
