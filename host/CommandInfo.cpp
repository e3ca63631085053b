/*
 * Prints what a plug-in reports about itself as plain "key: value" lines, from its description and
 * factory classes to buses, layouts, latency, programs and parameter count. The parameter options
 * act before any of this is read, so an answer that depends on a parameter, such as latency or
 * tail, reflects them. Two helpers turn a bus and a layout question into text; the rest is one
 * pass from top to bottom through runInfo.
 */
#include "Commands.h"
#include "HostSession.h"

#include <iostream>

namespace
{
    // Describes the defaults, not what is in use now, so the text does not follow the layout the
    // session has chosen. A stereo bus reads as its name and then "default Stereo (2 channels),
    // enabled by default".
    juce::String describeBus (const juce::AudioProcessor::Bus& bus)
    {
        const auto layout = bus.getDefaultLayout();
        return bus.getName() + ", default " + layout.getDescription() + " (" + juce::String (layout.size())
             + " channels), " + (bus.isEnabledByDefault() ? "enabled" : "disabled") + " by default";
    }

    // Offers exactly one input and one output bus. JUCE refuses a layout whose bus counts differ
    // from the instance's, so a plug-in with an extra side-chain bus gets "refused" for such a
    // pair whatever its main buses can do. This is a question and does not switch the layout.
    juce::String layoutVerdict (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (input);
        layout.outputBuses.add (output);
        return instance.checkBusesLayoutSupported (layout) ? "accepted" : "refused";
    }
}

int runInfo (const HostArguments& args)
{
    HostSession session (args.positional[0]);
    auto& instance = *session.instance;
    applyParameterOptions (instance, *session.parameters, args);

    const auto& description = session.plugin.getDescription();
    std::cout << "name: " << description.name << std::endl
              << "vendor: " << description.manufacturerName << std::endl
              << "version: " << description.version << std::endl
              << "category: " << description.category << std::endl
              << "format: " << description.pluginFormatName << std::endl
              << "bundle: " << session.plugin.getBundle().getFullPathName() << std::endl
              << "module: " << session.plugin.getModuleFile().getFullPathName() << std::endl;

    const auto factory = session.plugin.readFactory();
    std::cout << "factory vendor: " << factory.vendor << std::endl
              << "factory url: " << factory.url << std::endl
              << "factory email: " << factory.email << std::endl
              << "factory classes: " << factory.classes.size() << std::endl;

    // The dash means "none found yet" and is also what gets printed when no class matches.
    juce::String audioComponentId = "-";

    for (size_t i = 0; i < factory.classes.size(); ++i)
    {
        const auto& entry = factory.classes[i];
        std::cout << "class " << i << ": " << entry.category << " | " << entry.name << " | " << entry.subCategories
                  << " | " << entry.vendor << " | " << entry.version << " | " << entry.sdkVersion << " | "
                  << classIdToString (entry.classId) << std::endl;

        // The first audio class wins: if classes 0 and 2 both match, the dash is gone after class
        // 0 and class 2 changes nothing.
        if (entry.category == "Audio Module Class" && audioComponentId == "-")
            audioComponentId = classIdToString (entry.classId);
    }

    std::cout << "audio component class id: " << audioComponentId << std::endl
              << "edit controller class id: " << classIdToString (readControllerClassId (instance)) << std::endl
              << "midi input: " << (instance.acceptsMidi() ? "yes" : "no") << std::endl
              << "midi output: " << (instance.producesMidi() ? "yes" : "no") << std::endl;

    for (const bool isInput : { true, false })
    {
        const auto direction = juce::String (isInput ? "input" : "output");
        std::cout << direction << " buses: " << instance.getBusCount (isInput) << std::endl;

        // The index stays below the bus count for this direction, so getBus has a bus to return.
        for (int i = 0; i < instance.getBusCount (isInput); ++i)
            std::cout << direction << " bus " << i << ": " << describeBus (*instance.getBus (isInput, i)) << std::endl;
    }

    using Set = juce::AudioChannelSet;
    // The disabled pair asks about buses with no channels at all, while 5.1 asks for six channels
    // on each side.
    const struct { const char* name; Set input, output; } layouts[] = {
        { "mono/mono",         Set::mono(),          Set::mono() },
        { "stereo/stereo",     Set::stereo(),        Set::stereo() },
        { "mono/stereo",       Set::mono(),          Set::stereo() },
        { "stereo/mono",       Set::stereo(),        Set::mono() },
        { "disabled/disabled", Set::disabled(),      Set::disabled() },
        { "5.1/5.1",           Set::create5point1(), Set::create5point1() },
    };

    for (const auto& layout : layouts)
        std::cout << "layout " << layout.name << ": " << layoutVerdict (instance, layout.input, layout.output) << std::endl;

    std::cout << "latency samples: " << instance.getLatencySamples() << std::endl
              << "tail seconds: " << formatNormalised (instance.getTailLengthSeconds()) << std::endl;

    const auto programLists = readProgramLists (instance);
    std::cout << "program lists: " << programLists.size() << std::endl;

    for (size_t i = 0; i < programLists.size(); ++i)
    {
        const auto& list = programLists[i];
        std::cout << "program list " << i << ": " << list.name << ", " << list.programNames.size() << " programs" << std::endl;

        // The first list is the one hosts show; its programs get lines of their own.
        if (i == 0)
        {
            // Printed only inside the loop, so a plug-in without program lists gets no "programs"
            // line.
            std::cout << "programs: " << list.programNames.size() << std::endl;

            for (int p = 0; p < list.programNames.size(); ++p)
                std::cout << "program " << p << ": " << list.programNames[p] << std::endl;
        }
    }

    std::cout << "parameters: " << session.parameters->getEntries().size() << std::endl;
    return 0;
}
