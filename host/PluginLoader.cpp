/*
 * Loads a VST3 bundle, creates instances from it and reads facts that JUCE's hosting does not pass
 * on directly. The constructor checks the bundle from the outside in (folder, module file,
 * loading, entry point, listed types), so each failure gets its own message. The handle it opens
 * is held until destruction and also serves to query the factory directly. The free functions work
 * on a live instance instead, reaching its component through JUCE's extension visitor. Instances
 * must be destroyed before the LoadedPlugin that made them.
 */
#include "PluginLoader.h"
#include "HostError.h"
#include "Vst3Interfaces.h"

#include <cstring>

#if JUCE_WINDOWS
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #ifndef WIN32_LEAN_AND_MEAN
  #define WIN32_LEAN_AND_MEAN
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
 #include <sys/utsname.h>
#endif

namespace
{
    juce::String fromChar8 (const char* text, size_t capacity)
    {
        // The length is capped at the field's size, as a fixed-size field that is completely full
        // has no terminating zero.
        return juce::String::fromUTF8 (text, (int) strnlen (text, capacity));
    }

    juce::String fromString128 (const Steinberg::Vst::String128 text)
    {
        return juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (text)));
    }

    // Outside Windows a TUID holds its four words most significant byte first.
    std::array<juce::uint32, 4> wordsFromTuid (const Steinberg::TUID tuid)
    {
        // Bytes 12 34 56 78 (hex) become the word 0x12345678. The cast to uint8 matters where char
        // is signed: a byte of 0x80 or more would otherwise spread ones over the bits above it.
        std::array<juce::uint32, 4> words {};

        for (size_t w = 0; w < 4; ++w)
            for (size_t b = 0; b < 4; ++b)
                words[w] = (words[w] << 8) | (juce::uint8) tuid[w * 4 + b];

       #if JUCE_WINDOWS
        // On Windows it is a COM GUID: the first word, and each half of the
        // second, least significant byte first.
        const auto byte = [&tuid] (size_t i) { return (juce::uint32) (juce::uint8) tuid[i]; };
        // Overwrites the first two words from the loop; the last two are right as they are. Bytes
        // 78 56 34 12 give 0x12345678 here, and for the second word 34 12 78 56 gives the same.
        words[0] = byte (0) | (byte (1) << 8) | (byte (2) << 16) | (byte (3) << 24);
        words[1] = (byte (4) << 16) | (byte (5) << 24) | byte (6) | (byte (7) << 8);
       #endif

        return words;
    }

   #if JUCE_WINDOWS
    // A Windows bundle keeps its module as Contents/x86_64-win/<name>.vst3.
    juce::String moduleFolderName()  { return "x86_64-win"; }
    juce::String moduleExtension()   { return ".vst3"; }

    void* openModule (const juce::File& file)      { return (void*) LoadLibraryW (file.getFullPathName().toWideCharPointer()); }
    void* findSymbol (void* module, const char* name) { return (void*) GetProcAddress ((HMODULE) module, name); }
    void closeModule (void* module)                { FreeLibrary ((HMODULE) module); }
    juce::String loaderError()                     { return "Windows error " + juce::String ((int) GetLastError()); }
   #else
    juce::String moduleFolderName()
    {
        // On a 64-bit PC this gives "x86_64-linux", the name of the bundle's folder for that
        // machine; the fixed name steps in only when uname fails.
        utsname names {};
        return (uname (&names) == 0 ? juce::String (names.machine) : juce::String ("x86_64")) + "-linux";
    }

    juce::String moduleExtension()   { return ".so"; }

    // RTLD_LOCAL keeps the module's symbols from resolving those of libraries loaded later, and
    // RTLD_LAZY puts off binding functions until their first call.
    void* openModule (const juce::File& file)      { return dlopen (file.getFullPathName().toRawUTF8(), RTLD_LAZY | RTLD_LOCAL); }
    void* findSymbol (void* module, const char* name) { return dlsym (module, name); }
    void closeModule (void* module)                { dlclose (module); }
    // dlerror describes the latest failure and clears it, so this has to be called straight after
    // the call that failed, and once.
    juce::String loaderError()                     { return juce::String (dlerror()); }
   #endif

    using GetFactoryFunction = Steinberg::IPluginFactory* (PLUGIN_API*)();
}

// A relative path is resolved against the working directory; an absolute one is taken as it is.
LoadedPlugin::LoadedPlugin (const juce::String& bundlePath)
    : bundle (juce::File::getCurrentWorkingDirectory().getChildFile (bundlePath))
{
    if (! bundle.exists())
        throw HostError (ExitCode::bundle, "no bundle at " + bundle.getFullPathName());

    if (! bundle.isDirectory() || ! bundle.hasFileExtension (".vst3"))
        throw HostError (ExitCode::bundle, bundle.getFullPathName() + " is not a .vst3 bundle (a folder named *.vst3)");

    // The module must carry the bundle's name: on 64-bit PC Linux, Gain.vst3 is expected to hold
    // Contents/x86_64-linux/Gain.so.
    moduleFile = bundle.getChildFile ("Contents")
                       .getChildFile (moduleFolderName())
                       .getChildFile (bundle.getFileNameWithoutExtension() + moduleExtension());

    if (! moduleFile.existsAsFile())
        throw HostError (ExitCode::bundle, "broken bundle: no module at " + moduleFile.getFullPathName());

    // Opened here first so that a module that does not load is reported with
    // the loader's own reason; JUCE's hosting then shares this handle.
    moduleHandle = openModule (moduleFile);

    if (moduleHandle == nullptr)
        throw HostError (ExitCode::bundle, "broken bundle: the module does not load: " + loaderError());

    if (findSymbol (moduleHandle, "GetPluginFactory") == nullptr)
    {
        // A constructor that throws never gets its destructor run, so the module has to be closed
        // by hand before each throw from here on.
        closeModule (moduleHandle);
        moduleHandle = nullptr;
        throw HostError (ExitCode::bundle, "broken bundle: " + moduleFile.getFullPathName() + " has no GetPluginFactory");
    }

    juce::OwnedArray<juce::PluginDescription> types;
   #if JUCE_WINDOWS
    // JUCE's Windows hosting opens the module inside the bundle by its own path.
    format.findAllTypesForFile (types, moduleFile.getFullPathName());
   #else
    format.findAllTypesForFile (types, bundle.getFullPathName());
   #endif

    if (types.isEmpty())
    {
        closeModule (moduleHandle);
        moduleHandle = nullptr;
        throw HostError (ExitCode::bundle, "broken bundle: the factory of " + moduleFile.getFullPathName() + " lists no audio effect");
    }

    // Copied, because the array owns the descriptions and goes at the end of the constructor. When
    // a bundle lists several types, the first is the one used.
    description = *types.getFirst();
}

LoadedPlugin::~LoadedPlugin()
{
    // The loader counts its opens, so this gives back only the reference taken in the constructor.
    if (moduleHandle != nullptr)
        closeModule (moduleHandle);
}

std::unique_ptr<juce::AudioPluginInstance> LoadedPlugin::createInstance (double sampleRate, int blockSize)
{
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, sampleRate, blockSize, error);

    if (instance == nullptr)
        throw HostError (ExitCode::bundle, "could not create an instance of " + description.name
                                               + (error.isNotEmpty() ? ": " + error : juce::String()));

    return instance;
}

// Asks the module's factory itself, without creating an instance. A missing factory gives an empty
// listing, not an error.
FactoryListing LoadedPlugin::readFactory() const
{
    FactoryListing listing;
    const auto getFactory = reinterpret_cast<GetFactoryFunction> (findSymbol (moduleHandle, "GetPluginFactory"));

    if (getFactory == nullptr)
        return listing;

    auto* factory = getFactory();

    if (factory == nullptr)
        return listing;

    Steinberg::PFactoryInfo factoryInfo {};

    if (factory->getFactoryInfo (&factoryInfo) == Steinberg::kResultOk)
    {
        listing.vendor = fromChar8 (factoryInfo.vendor, sizeof (factoryInfo.vendor));
        listing.url = fromChar8 (factoryInfo.url, sizeof (factoryInfo.url));
        listing.email = fromChar8 (factoryInfo.email, sizeof (factoryInfo.email));
    }

    // IPluginFactory2 is an optional extension; where a module lacks it the pointer stays null and
    // the fields read through it stay empty.
    Steinberg::IPluginFactory2* factory2 = nullptr;
    factory->queryInterface (Steinberg::IPluginFactory2::iid, reinterpret_cast<void**> (&factory2));

    for (Steinberg::int32 i = 0; i < factory->countClasses(); ++i)
    {
        FactoryClass entry;
        Steinberg::PClassInfo info {};

        // A class that cannot be read is left out, so a position in the listing need not equal the
        // factory's index.
        if (factory->getClassInfo (i, &info) != Steinberg::kResultOk)
            continue;

        entry.category = fromChar8 (info.category, sizeof (info.category));
        entry.name = fromChar8 (info.name, sizeof (info.name));
        entry.classId = wordsFromTuid (info.cid);
        entry.cardinality = (int) info.cardinality;

        Steinberg::PClassInfo2 info2 {};

        if (factory2 != nullptr && factory2->getClassInfo2 (i, &info2) == Steinberg::kResultOk)
        {
            entry.subCategories = fromChar8 (info2.subCategories, sizeof (info2.subCategories));
            entry.vendor = fromChar8 (info2.vendor, sizeof (info2.vendor));
            entry.version = fromChar8 (info2.version, sizeof (info2.version));
            entry.sdkVersion = fromChar8 (info2.sdkVersion, sizeof (info2.sdkVersion));
        }

        listing.classes.push_back (entry);
    }

    // Both the query and GetPluginFactory handed over a reference, and each is given back once.
    if (factory2 != nullptr)
        factory2->release();

    factory->release();
    return listing;
}

// Returns a borrowed pointer: callers must not release it or keep it beyond the instance. It is
// null when the instance offers no VST3 client.
Steinberg::Vst::IComponent* componentOf (juce::AudioPluginInstance& instance)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    };

    Visitor visitor;
    instance.getExtensions (visitor);
    return visitor.component;
}

std::vector<ProgramList> readProgramLists (juce::AudioPluginInstance& instance)
{
    std::vector<ProgramList> lists;
    auto* component = componentOf (instance);

    if (component == nullptr)
        return lists;

    Steinberg::Vst::IUnitInfo* unitInfo = nullptr;

    // Unit information is optional in VST3, so a plug-in without it simply has no program lists.
    if (component->queryInterface (Steinberg::Vst::IUnitInfo::iid, reinterpret_cast<void**> (&unitInfo)) != Steinberg::kResultOk
        || unitInfo == nullptr)
        return lists;

    for (Steinberg::int32 i = 0; i < unitInfo->getProgramListCount(); ++i)
    {
        Steinberg::Vst::ProgramListInfo info {};

        if (unitInfo->getProgramListInfo (i, info) != Steinberg::kResultOk)
            continue;

        ProgramList list;
        list.name = fromString128 (info.name);

        for (Steinberg::int32 p = 0; p < info.programCount; ++p)
        {
            Steinberg::Vst::String128 name {};
            // A name that cannot be read is added as an empty string, so that the position in the
            // list stays equal to the program number.
            list.programNames.add (unitInfo->getProgramName (info.id, p, name) == Steinberg::kResultOk
                                       ? fromString128 (name) : juce::String());
        }

        lists.push_back (list);
    }

    unitInfo->release();
    return lists;
}

std::array<juce::uint32, 4> readControllerClassId (juce::AudioPluginInstance& instance)
{
    // Stays unused on failure: without a component, or when the call does not succeed, the result
    // is four zero words.
    Steinberg::TUID tuid {};

    if (auto* component = componentOf (instance))
        if (component->getControllerClassId (tuid) == Steinberg::kResultOk)
            return wordsFromTuid (tuid);

    return {};
}

juce::String classIdToString (const std::array<juce::uint32, 4>& id)
{
    juce::StringArray words;

    // Widening to 64 bits keeps a word with its top bit set positive. Padding restores leading
    // zeros, so 0x1F prints as "0000001F" and every word has eight digits.
    for (auto word : id)
        words.add (juce::String::toHexString ((juce::int64) word).paddedLeft ('0', 8).toUpperCase());

    return words.joinIntoString (" ");
}
