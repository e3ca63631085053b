#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Shared constants and the pure conversion functions behind the twelve
// parameters. Everything here is stateless and safe on any thread.

// Modulator oversampling factor for each OVERSAMPLE choice index.
inline constexpr std::array<int, 6> oversampleFactors { 1, 2, 4, 8, 16, 32 };

// The floor of the level range; stands for silence.
inline constexpr float minusInfinityDb = -96.0f;

// The nominal PT2399 delay for a pin-6 resistance, in milliseconds.
inline float delayMsFromRpin6 (float rpin6KOhm) noexcept   { return rpin6KOhm * 11.46f + 29.7f; }
inline float rpin6FromDelayMs (float milliseconds) noexcept { return (milliseconds - 29.7f) / 11.46f; }

namespace ParameterIDs
{
    inline constexpr const char* inputLevel     = "INPUT_LEVEL";
    inline constexpr const char* dryLevel       = "DRY_LEVEL";
    inline constexpr const char* wetLevel       = "WET_LEVEL";
    inline constexpr const char* rpin6          = "RPIN6";
    inline constexpr const char* feedbackHpf    = "FEEDBACK_HPF";
    inline constexpr const char* feedback       = "FEEDBACK";
    inline constexpr const char* oversample     = "OVERSAMPLE";
    inline constexpr const char* c3             = "C3";
    inline constexpr const char* c6             = "C6";
    inline constexpr const char* brightness     = "BRIGHTNESS";
    inline constexpr const char* boostActivated = "BOOST_ACTIVATED";
    inline constexpr const char* passthrough    = "PASSTHROUGH";
}

// Value remaps in the framework's (rangeStart, rangeEnd, value) form; the
// range arguments are ignored, the segments use fixed constants.
float levelFrom0To1 (float rangeStart, float rangeEnd, float normalised);
float levelTo0To1 (float rangeStart, float rangeEnd, float dB);
float feedbackFrom0To1 (float rangeStart, float rangeEnd, float normalised);
float feedbackTo0To1 (float rangeStart, float rangeEnd, float amount);

// Host-facing value texts and their readers.
juce::String levelStringFromValue (float value, int maximumStringLength);
juce::String delayTimeStringFromValue (float value, int maximumStringLength);
juce::String hpfStringFromValue (float value, int maximumStringLength);
juce::String capacitanceStringFromValue (float value, int maximumStringLength);
juce::String brightnessStringFromValue (float value, int maximumStringLength);

float levelValueFromString (const juce::String& text);
float delayTimeValueFromString (const juce::String& text);
float hpfValueFromString (const juce::String& text);
float capacitanceValueFromString (const juce::String& text);
float brightnessValueFromString (const juce::String& text);
