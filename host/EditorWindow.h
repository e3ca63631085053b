#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

// The plug-in's editor opened as a DAW opens it: JUCE's hosted editor wraps
// the plug-in's VST3 view (IPlugView), whose own X window the plug-in draws
// into, embedded in a top-level window of ours on the desktop. Everything
// here runs on the message thread. Throws HostError (ExitCode::plugin) when
// the plug-in gives no editor.
class EditorWindow
{
public:
    explicit EditorWindow (juce::AudioPluginInstance& instance);

    // Closes the window and deletes the editor, as a DAW does.
    ~EditorWindow();

    // Runs the message loop for that long: the host's events and the
    // plug-in's, whose timers and X events come through the host's run loop.
    static void pump (int milliseconds);

    // The editor's size in the host's (logical) pixels.
    juce::Rectangle<int> getEditorBounds() const;

    // What the screen shows where the editor is, read back from the X
    // server (the plug-in's window included), cropped to width x height from
    // the editor's top left (0 for the editor's own size); an invalid image
    // when the area cannot be read.
    juce::Image capture (int width = 0, int height = 0) const;

    // Pumps until the capture is no longer one colour (the plug-in has
    // painted), at most timeoutMs; true when it did.
    bool waitUntilPainted (int timeoutMs);

    // The scale between logical and screen pixels (1 on a plain X server).
    float getScale() const;

private:
    juce::AudioPluginInstance& instance;
    std::unique_ptr<juce::DocumentWindow> window;
    juce::AudioProcessorEditor* editor = nullptr;   // owned by the window

    JUCE_DECLARE_NON_COPYABLE (EditorWindow)
};

// True when every pixel of the image has one colour (or it is invalid).
bool isUniform (const juce::Image& image);

// Writes a PNG; throws HostError (ExitCode::audio, "output not written")
// when the file cannot be written.
void writePng (const juce::Image& image, const juce::File& file);
