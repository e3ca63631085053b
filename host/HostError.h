#pragma once

#include <juce_core/juce_core.h>

#include <stdexcept>

// Exit codes of marrowlight-host; scripts and tests tell failures apart by them.
namespace ExitCode
{
    constexpr int ok = 0;
    constexpr int usage = 1;      // bad command line
    constexpr int bundle = 2;     // missing or broken bundle, no instance
    constexpr int parameter = 3;  // unknown parameter ID or unusable value
    constexpr int state = 4;      // unreadable state file, or a state the plug-in did not take
    constexpr int audio = 5;      // unreadable or unsuitable WAV, output not written
    constexpr int plugin = 6;     // the plug-in refused a layout or misbehaved
    constexpr int display = 7;    // no display to be had, or the editor's window could not be read
    constexpr int failed = 8;     // a check failed (validate, editor-cycles)
}

// Every failure travels up to main as one of these; main prints the message
// on stderr and exits with the code.
class HostError : public std::runtime_error
{
public:
    HostError (int code, const juce::String& message)
        : std::runtime_error (message.toStdString()), exitCode (code) {}

    const int exitCode;
};
