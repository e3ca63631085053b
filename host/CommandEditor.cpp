/*
 * Runs two host commands that open the plug-in's editor, one to save a PNG of it and one to open
 * it repeatedly and judge the outcome. Both load the plug-in in a HostSession, set the layout and
 * apply the parameter options before BackgroundAudio starts, then stop the audio thread before
 * calling releaseResources(). Figures go to standard output, and failures found here leave as a
 * HostError with an exit code. The screenshot runs without audio unless a signal or a render time
 * is asked for; the cycles always have it.
 */
#include "BackgroundAudio.h"
#include "Commands.h"
#include "EditorCycles.h"
#include "EditorWindow.h"
#include "HostError.h"
#include "HostSession.h"
#include "TestSignals.h"

#include <iostream>
#include <set>

namespace
{
    constexpr int paintTimeoutMs = 10000;

    struct EditorAudio
    {
        juce::String signal;
        double sampleRate = 48000.0;
        int blockSize = 512;
    };

    EditorAudio audioFrom (const HostArguments& args, const juce::String& defaultSignal)
    {
        EditorAudio audio;
        audio.signal = args.signal.isNotEmpty() ? args.signal : defaultSignal;
        audio.sampleRate = args.sampleRate.value_or (48000.0);
        // Takes the first block size if several are given.
        audio.blockSize = args.blockSizes.empty() ? 512 : args.blockSizes.front();
        return audio;
    }

    // The instance prepared and an audio thread running the signal, looped,
    // in real time.
    std::unique_ptr<BackgroundAudio> startAudio (juce::AudioPluginInstance& instance, const EditorAudio& audio)
    {
        // Has to come before start(), since the new thread calls processBlock() straight away.
        instance.prepareToPlay (audio.sampleRate, audio.blockSize);

        BackgroundAudio::Settings settings;
        settings.signal = makeTestSignal (audio.signal, audio.sampleRate, defaultSignalSeconds (audio.signal), 2);
        settings.blockSize = audio.blockSize;
        settings.sampleRate = audio.sampleRate;
        settings.realTime = true;

        auto running = std::make_unique<BackgroundAudio> (instance, std::move (settings));
        running->start();
        return running;
    }

    void printAudio (const EditorAudio& audio, const BackgroundAudio& running)
    {
        std::cout << "audio: signal " << audio.signal << " looped, " << formatNormalised (audio.sampleRate) << " Hz, blocks of "
                  << audio.blockSize << ", real time" << std::endl
                  << "audio blocks: " << running.getBlocks() << std::endl
                  << "audio peak: " << formatNormalised (running.getPeak()) << std::endl
                  << "audio non-finite samples: " << running.getNonFiniteSamples() << std::endl;
    }

    // Counts distinct ARGB values, so an image of one flat colour gives 1, which tells a blank
    // capture from a drawn one.
    int countColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return (int) colours.size();
    }

}

int runScreenshot (const HostArguments& args)
{
    const auto audio = audioFrom (args, "pluck");
    const bool withAudio = args.signal.isNotEmpty() || args.renderSeconds.value_or (0.0) > 0.0;
    // A signal alone gives 2 s, a render time of 3 alone gives the default signal for 3 s, and
    // neither gives 0 and no audio. A signal with a time of 0 still plays.
    const auto renderSeconds = args.renderSeconds.value_or (withAudio ? 2.0 : 0.0);
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args.positional[1]);

    HostSession session (args.positional[0], audio.sampleRate, audio.blockSize);
    auto& instance = *session.instance;
    useLayout (instance, 2);
    applyParameterOptions (instance, *session.parameters, args);

    // Declared after the session so that it is destroyed first: if anything below throws, the
    // audio thread stops while the instance still exists.
    std::unique_ptr<BackgroundAudio> running;

    if (withAudio)
        running = startAudio (instance, audio);

    // These live outside the block below, because the window is closed at its end while the report
    // still needs the picture and the sizes.
    juce::Image image;
    juce::Rectangle<int> editorBounds;
    float scale = 1.0f;

    {
        EditorWindow window (instance);

        if (! window.waitUntilPainted (paintTimeoutMs))
            throw HostError (ExitCode::display, "the editor's window showed nothing within " + juce::String (paintTimeoutMs / 1000) + " s");

        // The display and the readouts follow the audio for this long first.
        EditorWindow::pump (juce::jmax (100, (int) (renderSeconds * 1000.0)));

        image = window.capture (args.width.value_or (0), args.height.value_or (0));
        editorBounds = window.getEditorBounds();
        scale = window.getScale();
    }

    EditorWindow::pump (50);

    // The thread must be out of processBlock() before releaseResources() is called; the counters
    // stay readable for the report, since the object lives on.
    if (running != nullptr)
        running->stop();

    instance.releaseResources();

    // Checked here, after the window is closed and the audio stopped, so a failed capture goes
    // through the same orderly end.
    if (! image.isValid())
        throw HostError (ExitCode::display, "the editor's area could not be read from the screen");

    writePng (image, out);

    std::cout << "display: " << juce::String (std::getenv ("DISPLAY")) << std::endl
              << "editor: " << editorBounds.getWidth() << " x " << editorBounds.getHeight() << " (scale "
              << formatNormalised (scale) << ")" << std::endl;

    if (running != nullptr)
    {
        printAudio (audio, *running);
        std::cout << "audio seconds before the capture: " << formatNormalised (renderSeconds) << std::endl;
    }
    else
    {
        std::cout << "audio: none" << std::endl;
    }

    std::cout << "screenshot: " << out.getFullPathName() << " (" << image.getWidth() << " x " << image.getHeight()
              << " PNG, " << countColours (image) << " colours)" << std::endl;
    return 0;
}

int runEditorCycles (const HostArguments& args)
{
    const auto audio = audioFrom (args, "pluck");
    const auto cycles = args.cycles.value_or (20);

    HostSession session (args.positional[0], audio.sampleRate, audio.blockSize);
    auto& instance = *session.instance;
    useLayout (instance, 2);
    applyParameterOptions (instance, *session.parameters, args);

    auto running = startAudio (instance, audio);
    const auto result = cycleEditor (instance, *session.parameters, session.plugin.getModuleFile().getFileName(), cycles);
    running->stop();
    instance.releaseResources();

    auto failures = result.failures();

    // Even one bad sample fails the command, alongside whatever cycleEditor() found.
    if (running->getNonFiniteSamples() > 0)
        failures.add ("non-finite output");

    std::cout << "display: " << juce::String (std::getenv ("DISPLAY")) << std::endl;
    printAudio (audio, *running);

    for (const auto& line : result.describe())
        std::cout << line << std::endl;

    std::cout << "result: " << (failures.isEmpty() ? juce::String ("passed") : "failed (" + failures.joinIntoString ("; ") + ")") << std::endl;

    // Thrown after the full report, so that a failed run still prints its figures.
    if (! failures.isEmpty())
        throw HostError (ExitCode::failed, "editor-cycles: " + failures.joinIntoString ("; "));

    return 0;
}
