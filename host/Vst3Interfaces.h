#pragma once

// The few VST3 SDK interfaces the host talks to directly (the factory's class
// list, the program list). The SDK comes with JUCE's audio_processors module,
// whose hosting code also defines the interface identifiers.
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
