#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Reads back what the X server shows in an area given relative to one of
// its windows, windows above and inside it included (the plug-in's own
// child window among them): the area is translated to the root window and
// read from there, as a screenshot tool does. Kept apart from JUCE's
// headers, whose names the X11 headers' macros would clash with.
struct ScreenArea
{
    int width = 0, height = 0;
    std::vector<uint32_t> argb;   // row by row, 0xffRRGGBB
    std::string error;            // why not, when argb is empty
};

// window: the X window id (JUCE's native handle of a peer on Linux).
ScreenArea captureScreenArea (unsigned long window, int x, int y, int width, int height);

// Before JUCE opens its connection: Xlib made safe for threads, and an error
// handler that ignores failed requests as a JUCE application's does (JUCE
// installs its own only in an application of its own, and Xlib's default
// handler ends the process on the first failed request, such as a property
// a window manager would have defined).
void prepareXlib();
