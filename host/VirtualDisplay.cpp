/*
 * Starts an Xvfb child process, learns from it through a pipe which display number it took, and
 * points DISPLAY at that display. The constructor finds the program, makes the pipe, forks, waits
 * for the number and only then sets the variable. Each failure on the way throws, and since a
 * throwing constructor gets no destructor call, it cleans up after itself. The process id is what
 * the destructor later uses to stop the server.
 */
#include "VirtualDisplay.h"
#include "HostError.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
    juce::String findServer()
    {
        for (const auto& folder : juce::StringArray::fromTokens (juce::String (std::getenv ("PATH")), ":", ""))
        {
            // getChildFile returns an absolute folder unchanged, so the working directory matters
            // only for relative PATH entries.
            const auto candidate = juce::File::getCurrentWorkingDirectory().getChildFile (folder).getChildFile ("Xvfb");

            if (candidate.existsAsFile() && access (candidate.getFullPathName().toRawUTF8(), X_OK) == 0)
                return candidate.getFullPathName();
        }

        return {};
    }

    // Everything the server wrote on the display-number pipe, up to its
    // newline, or until the deadline.
    juce::String readDisplayNumber (int fd, int timeoutMs)
    {
        juce::String text;
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! text.containsChar ('\n'))
        {
            const auto now = juce::Time::getMillisecondCounter();

            if (now >= deadline)
                break;

            pollfd ready { fd, POLLIN, 0 };

            if (poll (&ready, 1, (int) (deadline - now)) <= 0)
                break;

            char buffer[32];
            const auto got = read (fd, buffer, sizeof (buffer));

            // Zero means that no write end is open any more: the server exited without giving a
            // number.
            if (got <= 0)
                break;

            // A pipe may hand over the digits and the newline in separate reads, so the pieces are
            // joined until the newline is there.
            text += juce::String (buffer, (size_t) got);
        }

        return text.trim();
    }
}

bool VirtualDisplay::needed (bool asked)
{
    const auto* display = std::getenv ("DISPLAY");
    return asked || display == nullptr || *display == 0;
}

VirtualDisplay::VirtualDisplay (int screenWidth, int screenHeight)
{
    const auto server = findServer();

    if (server.isEmpty())
        throw HostError (ExitCode::display, "no display, and no Xvfb on the PATH to make one (scripts/setup.sh installs it)");

    int pipeFds[2];

    if (pipe (pipeFds) != 0)
        throw HostError (ExitCode::display, "cannot make a pipe for Xvfb");

    // The write end goes to the server as fd 3 (its -displayfd); the read
    // end stays with us.
    fcntl (pipeFds[0], F_SETFD, FD_CLOEXEC);

    const auto screen = juce::String (screenWidth) + "x" + juce::String (screenHeight) + "x24";
    const char* const arguments[] = { server.toRawUTF8(), "-displayfd", "3", "-screen", "0", screen.toRawUTF8(),
                                      "-nolisten", "tcp", "-noreset", nullptr };

    // fork rather than posix_spawn, for the death signal: a host that dies
    // takes its server with it. Called before any thread exists.
    serverPid = fork();

    if (serverPid == 0)
    {
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const auto devNull = open ("/dev/null", O_RDWR);
        dup2 (devNull, 0);
        dup2 (devNull, 1);
        dup2 (devNull, 2);
        // dup2 leaves close-on-exec off on the new descriptor, so fd 3 survives execv, even where
        // the read end held number 3 before.
        dup2 (pipeFds[1], 3);
        execv (arguments[0], const_cast<char* const*> (arguments));
        // _exit skips the exit handlers and stream flushing copied from the host. The parent then
        // reads an empty number and throws.
        _exit (127);
    }

    // With our own copy open, a server that died would never show as end of file, and the read
    // would wait out the full 20 seconds.
    close (pipeFds[1]);

    if (serverPid < 0)
    {
        close (pipeFds[0]);
        throw HostError (ExitCode::display, "cannot start " + server);
    }

    const auto number = readDisplayNumber (pipeFds[0], 20000);
    close (pipeFds[0]);

    if (number.isEmpty() || ! number.containsOnly ("0123456789"))
    {
        kill (serverPid, SIGTERM);
        waitpid (serverPid, nullptr, 0);
        serverPid = -1;
        throw HostError (ExitCode::display, server + " did not start a display");
    }

    name = ":" + number;
    setenv ("DISPLAY", name.toRawUTF8(), 1);
}

VirtualDisplay::~VirtualDisplay()
{
    if (serverPid > 0)
    {
        kill (serverPid, SIGTERM);
        waitpid (serverPid, nullptr, 0);
    }
}
