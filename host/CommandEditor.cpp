#include "AllocationHooks.h"
#include "BackgroundAudio.h"
#include "Commands.h"
#include "EditorWindow.h"
#include "HostError.h"
#include "HostSession.h"
#include "TestSignals.h"

#include <dlfcn.h>
#include <iostream>
#include <map>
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
        audio.blockSize = args.blockSizes.empty() ? 512 : args.blockSizes.front();
        return audio;
    }

    // The instance prepared and an audio thread running the signal, looped,
    // in real time.
    std::unique_ptr<BackgroundAudio> startAudio (juce::AudioPluginInstance& instance, const EditorAudio& audio)
    {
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

    int countColours (const juce::Image& image)
    {
        std::set<juce::uint32> colours;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                colours.insert (image.getPixelAt (x, y).getARGB());

        return (int) colours.size();
    }

    juce::String describeHeap (const AllocationHooks::LiveHeap& heap)
    {
        return juce::String (heap.blocks) + " blocks, " + juce::String (heap.bytes) + " bytes";
    }

    // Who made a block still alive after the tracked cycles: the plug-in's
    // module (its own code or its copy of JUCE) or the host, and whether
    // through Xlib, where JUCE's window code keeps what it keeps.
    struct LeakReport
    {
        struct Group
        {
            juce::int64 blocks = 0, bytes = 0;
        };

        std::map<juce::String, Group> byOrigin;
        juce::int64 pluginOwnBlocks = 0;       // in the module, not through Xlib
        juce::StringArray pluginOwnStacks;     // the module's frames, for a developer to resolve
    };

    juce::String moduleOf (void* address, juce::uint64& offset)
    {
        Dl_info info {};

        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return {};

        offset = (juce::uint64) ((const char*) address - (const char*) info.dli_fbase);
        return juce::File (info.dli_fname).getFileName();
    }

    LeakReport classify (const std::vector<AllocationHooks::TrackedBlock>& alive, const juce::String& moduleName)
    {
        LeakReport report;

        for (const auto& block : alive)
        {
            bool inModule = false, inXlib = false;
            juce::StringArray moduleFrames;

            for (int f = 0; f < block.depth; ++f)
            {
                juce::uint64 offset = 0;
                const auto name = moduleOf (block.frames[f], offset);

                if (name == moduleName)
                {
                    inModule = true;
                    moduleFrames.add ("0x" + juce::String::toHexString ((juce::int64) offset));
                }
                else if (name.startsWith ("libX11."))
                {
                    inXlib = true;
                }
            }

            const auto origin = juce::String (inModule ? "plug-in module" : "host") + (inXlib ? ", inside Xlib" : "");
            auto& group = report.byOrigin[origin];
            ++group.blocks;
            group.bytes += (juce::int64) block.bytes;

            if (inModule && ! inXlib)
            {
                ++report.pluginOwnBlocks;
                report.pluginOwnStacks.addIfNotAlreadyThere (juce::String ((juce::int64) block.bytes) + " bytes at "
                                                             + moduleFrames.joinIntoString (" "));
            }
        }

        return report;
    }
}

int runScreenshot (const HostArguments& args)
{
    const auto audio = audioFrom (args, "pluck");
    const bool withAudio = args.signal.isNotEmpty() || args.renderSeconds.value_or (0.0) > 0.0;
    const auto renderSeconds = args.renderSeconds.value_or (withAudio ? 2.0 : 0.0);
    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (args.positional[1]);

    HostSession session (args.positional[0], audio.sampleRate, audio.blockSize);
    auto& instance = *session.instance;
    useLayout (instance, 2);
    applyParameterOptions (instance, *session.parameters, args);

    std::unique_ptr<BackgroundAudio> running;

    if (withAudio)
        running = startAudio (instance, audio);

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

    if (running != nullptr)
        running->stop();

    instance.releaseResources();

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
    const auto& map = *session.parameters;
    useLayout (instance, 2);
    applyParameterOptions (instance, map, args);

    auto running = startAudio (instance, audio);
    const auto before = takeParameterSnapshot (instance, map);
    AllocationHooks::LiveHeap afterFirst, afterLast;
    int unpainted = 0;

    // The first half warms up what is made once (fonts, glyphs, caches);
    // what the second half leaves alive is tracked to its maker.
    const auto trackFrom = cycles / 2 + 1;
    bool tracked = false;
    std::vector<AllocationHooks::TrackedBlock> alive;
    int64_t dropped = 0;

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        if (cycle == trackFrom && cycles > 1)
            tracked = AllocationHooks::startTracking();

        {
            EditorWindow window (instance);

            if (! window.waitUntilPainted (paintTimeoutMs))
                ++unpainted;

            EditorWindow::pump (50);
        }

        // Whatever the closing left queued is delivered before the heap is read.
        EditorWindow::pump (50);

        if (cycle == 1)
            afterFirst = AllocationHooks::liveHeap();

        afterLast = AllocationHooks::liveHeap();
    }

    if (tracked)
        alive = AllocationHooks::stopTracking (dropped);

    const auto after = takeParameterSnapshot (instance, map);
    running->stop();
    instance.releaseResources();

    const auto changed = describeDifferences (map, before, after);
    const auto leaks = classify (alive, session.plugin.getModuleFile().getFileName());

    std::cout << "display: " << juce::String (std::getenv ("DISPLAY")) << std::endl;
    printAudio (audio, *running);
    std::cout << "editor cycles: " << cycles << " (opened, painted, closed)" << std::endl
              << "cycles without a painted window: " << unpainted << std::endl;

    if (AllocationHooks::available())
    {
        std::cout << "heap after the first cycle: " << describeHeap (afterFirst) << std::endl
                  << "heap after the last cycle: " << describeHeap (afterLast) << std::endl;

        if (tracked)
        {
            std::cout << "tracked cycles: " << trackFrom << " to " << cycles << std::endl;

            for (const auto& [origin, group] : leaks.byOrigin)
                std::cout << "alive after the tracked cycles, " << origin << ": " << group.blocks << " blocks, " << group.bytes << " bytes" << std::endl;

            if (leaks.byOrigin.empty())
                std::cout << "alive after the tracked cycles: nothing" << std::endl;

            for (const auto& stack : leaks.pluginOwnStacks)
                std::cout << "plug-in block alive: " << stack << std::endl;

            if (dropped > 0)
                std::cout << "tracking table overflowed: " << dropped << " blocks not followed" << std::endl;
        }
    }
    else
    {
        std::cout << "heap: not measured (a sanitizer build keeps its own allocator)" << std::endl;
    }

    std::cout << "parameters changed: " << changed.size() << std::endl;

    for (const auto& line : changed)
        std::cout << "changed: " << line << std::endl;

    juce::StringArray failures;

    if (unpainted > 0)
        failures.add (juce::String (unpainted) + " cycles showed no editor");

    if (! changed.isEmpty())
        failures.add (juce::String (changed.size()) + " parameters changed");

    if (running->getNonFiniteSamples() > 0)
        failures.add ("non-finite output");

    // The rule: nothing the plug-in's module makes outside Xlib may outlive
    // the editor after the warm-up. Blocks kept inside Xlib are JUCE's
    // window code (JUCE 7.0.5 makes a colormap for every window and never
    // frees it; Xlib keeps its event queue) and the host's are the host's:
    // both are printed above and not held against the plug-in.
    if (leaks.pluginOwnBlocks > 0)
        failures.add (juce::String (leaks.pluginOwnBlocks) + " blocks made by the plug-in's module outlived the editor");

    if (dropped > 0)
        failures.add ("the leak tracking overflowed");

    std::cout << "result: " << (failures.isEmpty() ? juce::String ("passed") : "failed (" + failures.joinIntoString ("; ") + ")") << std::endl;

    if (! failures.isEmpty())
        throw HostError (ExitCode::failed, "editor-cycles: " + failures.joinIntoString ("; "));

    return 0;
}
