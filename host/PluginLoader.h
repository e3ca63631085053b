#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>
#include <vector>

// One class listed by the module's factory.
struct FactoryClass
{
    juce::String category;         // "Audio Module Class", "Component Controller Class"
    juce::String name;
    juce::String subCategories;    // "Fx"
    juce::String vendor, version, sdkVersion;
    std::array<juce::uint32, 4> classId {};
    int cardinality = 0;
};

struct FactoryListing
{
    juce::String vendor, url, email;
    std::vector<FactoryClass> classes;
};

// The program list a plug-in exposes through IUnitInfo.
struct ProgramList
{
    juce::String name;
    juce::StringArray programNames;
};

// A .vst3 bundle opened by path, the way a DAW opens one: the module is
// loaded, its factory lists the classes, and instances are made from the
// audio component class. Throws HostError (ExitCode::bundle) when the bundle
// is missing, has no module, the module does not load, or lists no effect.
class LoadedPlugin
{
public:
    explicit LoadedPlugin (const juce::String& bundlePath);
    ~LoadedPlugin();

    const juce::File& getBundle() const noexcept { return bundle; }
    const juce::File& getModuleFile() const noexcept { return moduleFile; }
    const juce::PluginDescription& getDescription() const noexcept { return description; }

    // A new instance; the layout and preparation are the caller's.
    std::unique_ptr<juce::AudioPluginInstance> createInstance (double sampleRate = 48000.0, int blockSize = 512);

    // The factory's own account of the module, read through GetPluginFactory.
    FactoryListing readFactory() const;

private:
    juce::File bundle, moduleFile;
    juce::VST3PluginFormat format;
    juce::PluginDescription description;
    void* moduleHandle = nullptr;

    JUCE_DECLARE_NON_COPYABLE (LoadedPlugin)
};

namespace Steinberg::Vst { class IComponent; }

// The VST3 component behind a hosted instance (not owned), or null.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance);

// The program lists of an instance, read from its component's IUnitInfo.
std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& instance);

// The edit controller class the component names, or all zeros.
std::array<juce::uint32, 4> readControllerClassId (juce::AudioPluginInstance& instance);

juce::String classIdToString (const std::array<juce::uint32, 4>& id);
