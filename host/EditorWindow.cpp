/*
 * Puts a plug-in's editor into a real desktop window and reads back what the screen shows of it.
 * The constructor asks the instance for its editor and hands it to a window, keeping a plain
 * pointer for measuring. Waiting for a painted editor alternates between running the message loop
 * and grabbing the screen, and it ends once a grab holds more than one colour. A grab that failed
 * counts as one colour, so it only prolongs the wait.
 */
#include "EditorWindow.h"
#include "HostError.h"
#include "XScreenCapture.h"

#include <cmath>

EditorWindow::EditorWindow (juce::AudioPluginInstance& instanceToShow)
    : instance (instanceToShow)
{
    if (! instance.hasEditor())
        throw HostError (ExitCode::plugin, "the plug-in says it has no editor");

    std::unique_ptr<juce::AudioProcessorEditor> created (instance.createEditorIfNeeded());

    if (created == nullptr)
        throw HostError (ExitCode::plugin, "the plug-in gave no editor view");

    // The plain pointer is taken before release() below gives the editor to the window; it stays
    // valid only until the content is cleared.
    editor = created.get();

    // Like a DAW's plug-in window: the hosted editor is the window's owned
    // content and sizes the window; without a window manager (a virtual
    // display) a native title bar means no decoration at all.
    window = std::make_unique<juce::DocumentWindow> (instance.getName(), juce::Colours::black, 0, false);
    window->setUsingNativeTitleBar (true);
    window->setContentOwned (created.release(), true);
    window->setTopLeftPosition (32, 32);
    window->addToDesktop();
    window->setVisible (true);
    window->toFront (false);
}

EditorWindow::~EditorWindow()
{
    // The content goes first (the view is detached and the plug-in's editor
    // deleted), then the window, as JUCE's own plug-in host closes one.
    window->clearContentComponent();
    window.reset();
}

void EditorWindow::pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

juce::Rectangle<int> EditorWindow::getEditorBounds() const
{
    return editor->getBounds();
}

float EditorWindow::getScale() const
{
    if (auto* peer = window->getPeer())
        return (float) peer->getPlatformScaleFactor();

    return 1.0f;
}

juce::Image EditorWindow::capture (int width, int height) const
{
    auto* peer = window->getPeer();

    if (peer == nullptr)
        return {};

    // The editor's area is in logical pixels and the grab is in screen pixels: at scale 2 a 400 x
    // 300 editor reads as 800 x 600. A width or height passed in is used as it is, already in
    // screen pixels.
    const auto scale = getScale();
    const auto area = window->getLocalArea (editor, editor->getLocalBounds()).toFloat() * scale;
    const auto x = (int) std::lround (area.getX()), y = (int) std::lround (area.getY());
    const auto w = width > 0 ? width : (int) std::lround (area.getWidth());
    const auto h = height > 0 ? height : (int) std::lround (area.getHeight());

    const auto screen = captureScreenArea ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(), x, y, w, h);

    if (screen.argb.empty())
        return {};

    juce::Image image (juce::Image::RGB, screen.width, screen.height, false);
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int row = 0; row < screen.height; ++row)
        for (int column = 0; column < screen.width; ++column)
            pixels.setPixelColour (column, row, juce::Colour (screen.argb[(size_t) row * (size_t) screen.width + (size_t) column]));

    return image;
}

bool EditorWindow::waitUntilPainted (int timeoutMs)
{
    // The loop pumps and captures before it looks at the clock, so even a timeout of 0 gives the
    // editor one 50 ms turn.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    for (;;)
    {
        pump (50);

        if (! isUniform (capture()))
            return true;

        if (juce::Time::getMillisecondCounter() >= deadline)
            return false;
    }
}

bool isUniform (const juce::Image& image)
{
    if (! image.isValid())
        return true;

    const auto first = image.getPixelAt (0, 0);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y) != first)
                return false;

    return true;
}

void writePng (const juce::Image& image, const juce::File& file)
{
    // A juce::FileOutputStream opens an existing file at its end, so without this the new PNG
    // would follow the old bytes.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;

    if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
        throw HostError (ExitCode::audio, "cannot write " + file.getFullPathName());
}
