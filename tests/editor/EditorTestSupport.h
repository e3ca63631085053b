#pragma once

#include <juce_events/juce_events.h>

// JUCE's own dispatcher of one queued message (defined in its Linux event
// loop, not declared in a header); the tests run no modal loop of their own.
namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

// Delivers the messages waiting on the message thread: asynchronous
// attachment updates, timer callbacks, repaints.
inline void dispatchPendingMessages (int maximumMessages = 1000)
{
    for (int i = 0; i < maximumMessages && juce::dispatchNextMessageOnSystemQueue (true); ++i)
    {
    }
}
