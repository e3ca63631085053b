/*
 * Copies a rectangle of the root window into 32-bit pixels over a connection opened for that one
 * capture. While it runs, a counting error handler replaces the installed one, and a final sync
 * brings in late errors before the count is judged. The handler belongs to the whole process, as
 * does the counter it shares with the capture. A failure comes back as text in the result and not
 * as an exception.
 */
#include "XScreenCapture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
    int lowestBit (unsigned long mask)
    {
        int shift = 0;

        while (mask != 0 && (mask & 1) == 0)
        {
            mask >>= 1;
            ++shift;
        }

        return shift;
    }

    // Scales a channel of any width to 0..255, rounded to nearest. With the 5-bit mask 0xf800 the
    // shift is 11 and the maximum 31, so a value of 16 gives (4080 + 15) / 31 = 132, and 31 gives
    // 255.
    uint32_t channelTo8Bits (unsigned long pixel, unsigned long mask)
    {
        if (mask == 0)
            return 0;

        const auto shift = lowestBit (mask);
        const auto maximum = mask >> shift;
        const auto value = (pixel & mask) >> shift;
        return (uint32_t) ((value * 255 + maximum / 2) / maximum);
    }

    // At file scope because Xlib passes its handler no pointer of the caller's.
    int errorsSeen = 0;

    int countError (Display*, XErrorEvent*)
    {
        ++errorsSeen;
        return 0;
    }

    int ignoreError (Display*, XErrorEvent*)
    {
        return 0;
    }
}

void prepareXlib()
{
    XInitThreads();
    XSetErrorHandler (ignoreError);
}

ScreenArea captureScreenArea (unsigned long window, int x, int y, int width, int height)
{
    ScreenArea area;

    if (width <= 0 || height <= 0)
    {
        area.error = "nothing to capture: " + std::to_string (width) + " x " + std::to_string (height);
        return area;
    }

    auto* display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        area.error = "cannot open the X display";
        return area;
    }

    // A request that fails must not end the process through Xlib's default
    // handler; the previous handler is put back afterwards.
    errorsSeen = 0;
    const auto previousHandler = XSetErrorHandler (countError);

    const auto root = DefaultRootWindow (display);
    int rootX = 0, rootY = 0;
    ::Window child = 0;
    XWindowAttributes rootAttributes {};

    if (XTranslateCoordinates (display, (::Window) window, root, x, y, &rootX, &rootY, &child) == 0
        || XGetWindowAttributes (display, root, &rootAttributes) == 0)
    {
        area.error = "the window is not on this display";
    }
    else if (rootX < 0 || rootY < 0 || rootX + width > rootAttributes.width || rootY + height > rootAttributes.height)
    {
        // Checked beforehand because XGetImage fails for a rectangle that leaves the root window:
        // on a screen 1280 wide, an area 300 wide at 1000 would end at 1300.
        area.error = "the area lies partly off the screen";
    }
    else if (auto* image = XGetImage (display, root, rootX, rootY, (unsigned int) width, (unsigned int) height, AllPlanes, ZPixmap))
    {
        area.width = width;
        area.height = height;
        area.argb.resize ((size_t) width * (size_t) height);

        for (int row = 0; row < height; ++row)
        {
            for (int column = 0; column < width; ++column)
            {
                const auto pixel = XGetPixel (image, column, row);
                area.argb[(size_t) row * (size_t) width + (size_t) column]
                    = 0xff000000u | (channelTo8Bits (pixel, image->red_mask) << 16)
                                  | (channelTo8Bits (pixel, image->green_mask) << 8)
                                  | channelTo8Bits (pixel, image->blue_mask);
            }
        }

        XDestroyImage (image);
    }
    else
    {
        area.error = "the X server returned no image";
    }

    // Xlib queues requests and reports errors late; the round trip makes them arrive while
    // countError is still installed.
    XSync (display, False);

    // An error text set above is more specific and is kept.
    if (errorsSeen > 0 && area.error.empty())
    {
        area.argb.clear();
        area.error = "the X server reported an error while reading the screen";
    }

    XSetErrorHandler (previousHandler);
    XCloseDisplay (display);
    return area;
}
