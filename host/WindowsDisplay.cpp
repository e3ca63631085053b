// Windows' stand-ins for VirtualDisplay.cpp and XScreenCapture.cpp: the
// desktop (Wine's too) is always there, so no private server is started, and
// the editor's area is read back from the screen through GDI, the plug-in's
// child window included, as a screenshot tool does.
#include "HostError.h"
#include "VirtualDisplay.h"
#include "XScreenCapture.h"

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
 #define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

VirtualDisplay::VirtualDisplay (int, int)
{
    throw HostError (ExitCode::display, "a private X server is not needed on Windows");
}

VirtualDisplay::~VirtualDisplay() = default;

bool VirtualDisplay::needed (bool)
{
    return false;
}

void prepareXlib()
{
}

// window: the peer's HWND (whose values fit in 32 bits, on 64-bit Windows
// too); x and y are relative to its client area.
ScreenArea captureScreenArea (unsigned long window, int x, int y, int width, int height)
{
    ScreenArea area;

    if (width <= 0 || height <= 0)
    {
        area.error = "nothing to capture: " + std::to_string (width) + " x " + std::to_string (height);
        return area;
    }

    const auto hwnd = (HWND) (uintptr_t) window;
    POINT origin { x, y };

    if (IsWindow (hwnd) == FALSE || ClientToScreen (hwnd, &origin) == FALSE)
    {
        area.error = "the window is not on this desktop";
        return area;
    }

    const auto left = GetSystemMetrics (SM_XVIRTUALSCREEN), top = GetSystemMetrics (SM_YVIRTUALSCREEN);
    const auto right = left + GetSystemMetrics (SM_CXVIRTUALSCREEN), bottom = top + GetSystemMetrics (SM_CYVIRTUALSCREEN);

    if (origin.x < left || origin.y < top || origin.x + width > right || origin.y + height > bottom)
    {
        area.error = "the area lies partly off the screen";
        return area;
    }

    // JUCE paints what changed on the monitor's vertical blank, which DXGI
    // does not report under Wine without a GPU; a paint asked for here
    // brings the window and its children up to date either way.
    RedrawWindow (hwnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);

    auto* screen = GetDC (nullptr);
    auto* memory = CreateCompatibleDC (screen);
    auto* bitmap = CreateCompatibleBitmap (screen, width, height);
    auto* previous = SelectObject (memory, bitmap);
    const auto copied = BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY | CAPTUREBLT);
    SelectObject (memory, previous);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;   // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    area.argb.resize ((size_t) width * (size_t) height);
    const auto rows = copied != FALSE ? GetDIBits (memory, bitmap, 0, (UINT) height, area.argb.data(), &info, DIB_RGB_COLORS) : 0;

    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    if (rows != height)
    {
        area.argb.clear();
        area.error = "the screen could not be read";
        return area;
    }

    // 32-bit DIB pixels are 0x00RRGGBB.
    for (auto& pixel : area.argb)
        pixel |= 0xff000000u;

    area.width = width;
    area.height = height;
    return area;
}
