#include "engine/PT2399EffectDSMProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Texts on which the framework's XML parser fails, and which no saved state
// of ours holds, are ignored with every parameter as it was:
// - broken UTF-8: the parser steps over a multi-byte sequence by its first
//   byte alone, so a broken sequence at the end of the text makes it read
//   past the end of its buffer (an AddressSanitizer build reports it;
//   elsewhere it reads stray memory);
//   an overlong form reads, but the framework writes it back cut short, so
//   the plug-in would save a state that no longer loads;
// - a processing instruction inside the document, where the parser meets
//   one: one followed by text in an element makes the parser loop for ever.
//   "<?" inside a comment, a CDATA section or an attribute value is text and
//   loads.

namespace
{
    std::vector<float> rawValues (PT2399EffectDSMProcessor& p)
    {
        std::vector<float> values;
        for (auto* param : p.getParameters())
            values.push_back (p.apvts.getRawParameterValue (dynamic_cast<juce::RangedAudioParameter*> (param)->getParameterID())->load());
        return values;
    }

    juce::MemoryBlock blockAround (const std::string& text)
    {
        juce::MemoryBlock block;
        juce::MemoryOutputStream out (block, false);
        out.writeInt (0x21324356);
        out.writeInt ((int) text.size());
        out.write (text.data(), text.size());
        out.writeByte (0);
        out.flush();
        return block;
    }

    const std::string prologue = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PT2399DSM_PARAMS>";
    const std::string rpin6Element = "<PARAM id=\"RPIN6\" value=\"20.0\"/>";

    void restore (PT2399EffectDSMProcessor& p, const std::string& text)
    {
        const auto block = blockAround (text);
        p.setStateInformation (block.getData(), (int) block.getSize());
    }

    void expectIgnored (const std::string& text)
    {
        PT2399EffectDSMProcessor p;
        auto* rpin6 = p.apvts.getParameter ("RPIN6");
        rpin6->setValueNotifyingHost (rpin6->convertTo0to1 (42.17f));
        const auto before = rawValues (p);

        restore (p, text);

        EXPECT_EQ (rawValues (p), before);
    }

    void expectRestoredRpin6 (const std::string& text, float expected)
    {
        PT2399EffectDSMProcessor p;
        restore (p, text);
        EXPECT_FLOAT_EQ (p.apvts.getRawParameterValue ("RPIN6")->load(), expected);
    }
}

TEST (BrokenUtf8State, IsIgnoredWithEveryParameterAsItWas)
{
    const std::string cases[] {
        prologue + rpin6Element + "\xff",                    // a byte that starts no sequence
        prologue + rpin6Element + "\xe2\x82",                // a sequence cut short by the end
        prologue + "<PARAM id=\"RPIN6\" value=\"20.0\xc3",  // cut short inside a value
        prologue + rpin6Element + "</PT2399DSM_PARAMS\xf0",  // inside the closing tag
        prologue + rpin6Element + "<NOTE text=\"\xc3\x28\"/></PT2399DSM_PARAMS>", // a lead byte without its continuation
        prologue + rpin6Element + "<NOTE\xc0\xb2/></PT2399DSM_PARAMS>",             // an overlong form of "2"
        prologue + rpin6Element + "<NOTE text=\"\xed\xa0\x80\"/></PT2399DSM_PARAMS>", // a surrogate
        prologue + rpin6Element + "<NOTE text=\"\xf4\x90\x80\x80\"/></PT2399DSM_PARAMS>", // above U+10FFFF
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE ("case of " + std::to_string (text.size()) + " bytes");
        expectIgnored (text);
    }
}

// Before the check, the first two cases never returned.
TEST (ProcessingInstructionInState, IsIgnoredWithEveryParameterAsItWas)
{
    const std::string cases[] {
        prologue + "<?x?>t</PT2399DSM_PARAMS>",
        prologue + rpin6Element + "<?pi data?>&amp;</PT2399DSM_PARAMS>",
        prologue + rpin6Element + "<?pi?></PT2399DSM_PARAMS>",
        prologue + "<?xml version=\"1.0\"?>" + rpin6Element + "</PT2399DSM_PARAMS>",
        "<?xml version=\"1.0\"?><?pi?><PT2399DSM_PARAMS>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + "<A><!-- c --><?x?>t</A>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + "<PARAM id=\"RPIN6\" <?x?> value=\"20.0\"/></PT2399DSM_PARAMS>",
        prologue + "<PARAM id=\"RPIN6\" value=<?x?>\"20.0\"/></PT2399DSM_PARAMS>",
        prologue + "t<![CDATA[c]]><?x?>t</PT2399DSM_PARAMS>",
        prologue + "<A></A <?x?>><?x?>t</PT2399DSM_PARAMS>",
        // The parser ends an element at an attribute without quotes and
        // reads the rest of its tag as text, quotes and all ...
        prologue + "<A b=c d=\"<?x?>\"t</PT2399DSM_PARAMS>",
        // ... and reads an entity on to the next ';', into a comment here.
        prologue + "&x<!-- ;<?x?>t -->" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + "<A b=\"&x\" c=\" ;\"/><?x?>t</PT2399DSM_PARAMS>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        expectIgnored (text);
    }
}

// What the checks must still let through: valid UTF-8 beyond ASCII in an
// element the state does not use, and a document with or without the
// declaration (after leading white space too).
TEST (StateTextChecks, LetValidTextThrough)
{
    const std::string body = rpin6Element + "<NOTE text=\"Caf\xc3\xa9 \xe2\x9c\x93 \xf0\x9f\x8e\xb8\"/></PT2399DSM_PARAMS>";
    const std::string cases[] {
        prologue + body,
        "<PT2399DSM_PARAMS>" + body,
        " \n" + prologue + body,
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        expectRestoredRpin6 (text, 20.0f);
    }
}

// "<?" where the parser reads it as text: in a comment, a CDATA section or
// an attribute value, or after the root element, where it stops reading.
TEST (StateTextChecks, LetInstructionTextThroughWhereItIsNoInstruction)
{
    const std::string cases[] {
        prologue + "<!-- saved by <?test?> tool -->" + rpin6Element + "</PT2399DSM_PARAMS>",
        "<?xml version=\"1.0\"?><!-- <?x?> --> <PT2399DSM_PARAMS>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + rpin6Element + "t<!-- <?x?> -->t</PT2399DSM_PARAMS>",
        prologue + "<![CDATA[ <?x?> text ]]>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + "<NOTE text=\"a <?b?> c\"/>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + "<NOTE text='&amp;<?b?>' other = \"<?\"/>" + rpin6Element + "</PT2399DSM_PARAMS>",
        prologue + rpin6Element + "</PT2399DSM_PARAMS><?after?>text",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        expectRestoredRpin6 (text, 20.0f);
    }
}

// A state saved by the plug-in, with a comment put in by another tool.
TEST (StateTextChecks, SavedStateWithAnInstructionInACommentRestores)
{
    PT2399EffectDSMProcessor saver;
    auto* rpin6 = saver.apvts.getParameter ("RPIN6");
    rpin6->setValueNotifyingHost (rpin6->convertTo0to1 (40.0f));
    juce::MemoryBlock saved;
    saver.getStateInformation (saved);

    std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const auto firstParam = text.find ("<PARAM");
    ASSERT_NE (firstParam, std::string::npos);
    text.insert (firstParam, "<!-- saved by <?test?> tool -->");

    expectRestoredRpin6 (text, 40.0f);
}

// Whatever a block held, the state the plug-in saves afterwards loads again
// to the same values: a project saved after opening a damaged one must not
// lose its settings on the next load.
TEST (StateTextChecks, StateSavedAfterAnyBlockLoadsAgain)
{
    const std::string cases[] {
        prologue + rpin6Element + "<NOTE\xc0\xb2/></PT2399DSM_PARAMS>",
        prologue + rpin6Element + "<NOTE text=\"Caf\xc3\xa9\"/></PT2399DSM_PARAMS>",
        prologue + rpin6Element + "<?pi?></PT2399DSM_PARAMS>",
    };

    for (const auto& text : cases)
    {
        SCOPED_TRACE (text);
        PT2399EffectDSMProcessor first;
        restore (first, text);
        juce::MemoryBlock saved;
        first.getStateInformation (saved);

        PT2399EffectDSMProcessor second;
        auto* rpin6 = second.apvts.getParameter ("RPIN6");
        rpin6->setValueNotifyingHost (rpin6->convertTo0to1 (42.17f));
        second.setStateInformation (saved.getData(), (int) saved.getSize());

        EXPECT_EQ (rawValues (second), rawValues (first));
    }
}
