/*
 * One processor is taken through a series of parameter settings and its state is saved after each.
 * The last of these blocks, with the values moved off their defaults, is parsed back to XML and
 * becomes the base for the altered variants. Edited XML or edited text is put back into the same
 * binary layout that a real save has, and each result goes to a file of its own. The processor
 * keeps its values between steps, so the order in main decides what each seed holds.
 */
#include "fuzz/FuzzChecks.h"

#include <cstdio>
#include <cstdlib>

// Writes the fuzzers' seed corpora: real saved states of the processor
// (defaults, changed values, the extremes, other-case and foreign roots,
// missing elements and values, "<?" in a comment, a CDATA section, an
// attribute value and as an instruction) and the texts a host shows and users type.
//
//   marrowlight_fuzz_seeds <state dir> <text dir>

namespace
{
    void write (const juce::File& dir, const juce::String& name, const juce::MemoryBlock& block)
    {
        // Zero bytes also count as success here, but replaceWithData then deletes the file instead
        // of leaving an empty one.
        if (! dir.getChildFile (name).replaceWithData (block.getData(), block.getSize()))
        {
            std::fprintf (stderr, "cannot write %s\n", dir.getChildFile (name).getFullPathName().toRawUTF8());
            std::exit (1);
        }
    }

    juce::MemoryBlock saved (PT2399EffectDSMProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    juce::MemoryBlock wrapped (const juce::XmlElement& xml)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (xml, block);
        return block;
    }

    // A saved block with text put into its document before the first PARAM,
    // the length field made to match.
    juce::MemoryBlock withTextBeforeFirstParam (const juce::MemoryBlock& block, const char* insert)
    {
        const auto* bytes = static_cast<const char*> (block.getData());
        auto text = juce::String::fromUTF8 (bytes + 8, (int) juce::ByteOrder::littleEndianInt (bytes + 4));
        // The block must hold a PARAM element: without one indexOf gives -1 and the insert lands
        // ahead of the whole document.
        const auto at = text.indexOf ("<PARAM");
        text = text.substring (0, at) + insert + text.substring (at);

        juce::MemoryBlock result;
        juce::MemoryOutputStream out (result, false);
        out.writeInt (0x21324356);
        // Counts the document's UTF-8 bytes without the closing 0, so a ten-byte insert makes the
        // field 10 larger.
        out.writeInt ((int) text.getNumBytesAsUTF8());
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        out.writeByte (0);
        // The stream grows its block ahead of need; flushing trims result to the bytes written
        // before it is returned.
        out.flush();
        return result;
    }

    void setAll (PT2399EffectDSMProcessor& processor, float normalised)
    {
        // The framework's copyState, which saved() reaches, first flushes parameter values into
        // the tree, so a save straight after this loop holds them.
        for (auto* parameter : processor.getParameters())
            parameter->setValueNotifyingHost (normalised);
    }

    // A changed state's XML with one element's value replaced.
    std::unique_ptr<juce::XmlElement> withValue (const juce::XmlElement& xml, const char* id, const char* value)
    {
        // Editing a copy keeps the caller's XML usable for the next variant; an id that matches no
        // child gives an unchanged copy.
        auto copy = std::make_unique<juce::XmlElement> (xml);

        for (auto* child : copy->getChildIterator())
            if (child->getStringAttribute ("id") == id)
                child->setAttribute ("value", value);

        return copy;
    }
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: %s <state dir> <text dir>\n", argv[0]);
        return 2;
    }

    fuzzchecks::initialiseJuce();
    const juce::File stateDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    const juce::File textDir (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));
    stateDir.createDirectory();
    textDir.createDirectory();

    PT2399EffectDSMProcessor processor;
    write (stateDir, "defaults", saved (processor));

    setAll (processor, 0.0f);
    write (stateDir, "all-lowest", saved (processor));
    setAll (processor, 1.0f);
    write (stateDir, "all-highest", saved (processor));

    fuzzchecks::applyNonDefaultValues (processor);
    const auto changed = saved (processor);
    write (stateDir, "changed", changed);

    const auto xml = juce::AudioProcessor::getXmlFromBinary (changed.getData(), (int) changed.getSize());

    auto lowerCase = std::make_unique<juce::XmlElement> (*xml);
    lowerCase->setTagName ("pt2399dsm_params");
    write (stateDir, "lower-case-root", wrapped (*lowerCase));

    auto foreign = std::make_unique<juce::XmlElement> (*xml);
    foreign->setTagName ("OTHER_PLUGIN_PARAMS");
    write (stateDir, "foreign-root", wrapped (*foreign));

    auto missing = std::make_unique<juce::XmlElement> (*xml);
    // On loading, setStateInformation finds no element with this id and appends one with the
    // parameter's current value.
    missing->removeChildElement (missing->getChildElement (3), true);
    write (stateDir, "missing-element", wrapped (*missing));

    auto noValue = std::make_unique<juce::XmlElement> (*xml);
    // The id stays, so loading neither appends a replacement element nor applies the finite check,
    // which needs a value property.
    noValue->getChildElement (0)->removeAttribute ("value");
    write (stateDir, "missing-value", wrapped (*noValue));

    write (stateDir, "nan-rpin6", wrapped (*withValue (*xml, "RPIN6", "nan")));
    write (stateDir, "inf-c3", wrapped (*withValue (*xml, "C3", "inf")));
    // 1e30 is below float's limit of about 3.4e38, so unlike nan and inf it passes the finite
    // check and reaches the framework.
    write (stateDir, "huge-oversample", wrapped (*withValue (*xml, "OVERSAMPLE", "1e30")));

    // "<?" as text, which loads, and as a processing instruction, which does not.
    write (stateDir, "instruction-text-in-comment", withTextBeforeFirstParam (changed, "<!-- saved by <?test?> tool -->"));
    write (stateDir, "instruction-text-in-cdata", withTextBeforeFirstParam (changed, "<![CDATA[ <?x?> ]]>"));
    write (stateDir, "instruction-text-in-attribute", withTextBeforeFirstParam (changed, "<NOTE text=\"a <?b?> c\"/>"));
    // After the root's opening tag, skipSpace meets the instruction and setStateInformation
    // returns before the framework parses anything.
    write (stateDir, "instruction-before-text", withTextBeforeFirstParam (changed, "<?pi?>text"));

    // Texts: the parameters' own texts at a few values, then typed ones.
    juce::StringArray texts;

    for (auto* parameter : processor.getParameters())
        for (const float normalised : { 0.0f, 0.03f, 0.25f, 0.5f, 0.66f, 1.0f })
            texts.addIfNotAlreadyThere (parameter->getText (normalised, 0));

    // 1e39 is beyond float's range, while 1e-45 rounds to the smallest subnormal, about 1.4e-45.
    texts.addArray ({ "-inf dB", "144.3 ms", "1e3", "nan", "inf", "-inf", "+inf", "Infinity", "INF", "NaN",
                      "-6dB", "3", "abc", "", " ", "100Hz", "47 nF", "55 %", "0", "-0", "1e-45", "1e39",
                      "-1e39", "0x10", "12.5.6", "--3", "16x", "On", "off", "yes", "1175.7 ms" });

    for (int i = 0; i < texts.size(); ++i)
        write (textDir, "text-" + juce::String (i), juce::MemoryBlock (texts[i].toRawUTF8(), texts[i].getNumBytesAsUTF8()));

    // States are counted from the directory, including files already there; texts are counted from
    // the list.
    std::printf ("seeds: %d states in %s, %d texts in %s\n", stateDir.getNumberOfChildFiles (juce::File::findFiles),
                 stateDir.getFullPathName().toRawUTF8(), texts.size(), textDir.getFullPathName().toRawUTF8());
    return 0;
}
