#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// A private X server (Xvfb) for the commands that open the editor's window
// on a machine without a display, or when asked for one (--xvfb). The
// server picks a free display number itself (-displayfd), so that several
// hosts can start at once; DISPLAY is set for this process before JUCE
// opens its connection, and the server is stopped with the object. Throws
// HostError (ExitCode::display) when no server can be started.
class VirtualDisplay
{
public:
    explicit VirtualDisplay (int screenWidth = 1280, int screenHeight = 1024);
    ~VirtualDisplay();

    const juce::String& getName() const noexcept { return name; }

    // Whether this command should run on a private server: asked for, or
    // no DISPLAY to use.
    static bool needed (bool asked);

private:
    pid_t serverPid = -1;
    juce::String name;

    JUCE_DECLARE_NON_COPYABLE (VirtualDisplay)
};
