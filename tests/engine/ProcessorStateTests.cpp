/*
 * Tests how the processor saves and restores its state, and its fixed answers to the host on bus
 * layouts, tail length, MIDI and programs. The state tests save to bytes, patch or rebuild those
 * bytes, restore them into a processor and compare snapshots of the raw values. A block is a
 * 4-byte magic, a 32-bit little-endian text length, XML text and a closing 0. Targets start with
 * values that differ from those in the block, so a restore that does nothing shows up, and so does
 * one that takes a block it should reject.
 */
#include "engine/PT2399EffectDSMProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace
{
    using Bytes = std::vector<uint8_t>;
    using Snapshot = std::map<std::string, float>;

    // Holds real-unit values keyed by id, so comparing two snapshots does not depend on parameter
    // order.
    Snapshot snapshot (PT2399EffectDSMProcessor& p)
    {
        Snapshot values;
        for (auto* param : p.getParameters())
            if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
                values[ranged->getParameterID().toStdString()] = p.apvts.getRawParameterValue (ranged->getParameterID())->load();
        return values;
    }

    void setReal (PT2399EffectDSMProcessor& p, const char* id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        // ASSERT_NE returns from this helper only; the calling test runs on.
        ASSERT_NE (param, nullptr) << id;
        // The conversion snaps and clamps, so the held value can differ from the one passed: a
        // level of -12 would end at -96.
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // A value for every parameter that differs from its default and
    // survives the trip through the normalised form.
    const std::map<std::string, float> changedValues {
        { "INPUT_LEVEL", -6.0f }, { "DRY_LEVEL", 3.5f }, { "WET_LEVEL", -96.0f },
        { "RPIN6", 42.17f }, { "FEEDBACK_HPF", 123.0f }, { "FEEDBACK", 1.25f },
        { "OVERSAMPLE", 2.0f }, { "C3", 47.0f }, { "C6", 180.5f },
        { "BRIGHTNESS", 55.0f }, { "BOOST_ACTIVATED", 1.0f }, { "PASSTHROUGH", 1.0f },
    };

    // Afterwards no parameter is at its default, so a test can tell a restored default from an
    // untouched value.
    void applyChangedValues (PT2399EffectDSMProcessor& p)
    {
        for (const auto& [id, value] : changedValues)
            setReal (p, id.c_str(), value);
    }

    void expectSnapshotsEqual (const Snapshot& actual, const Snapshot& expected, const std::string& context)
    {
        // Equal sizes plus a lookup of each expected id show that both sides hold the same ids;
        // at() throws if one is missing.
        ASSERT_EQ (actual.size(), expected.size()) << context;
        for (const auto& [id, value] : expected)
            EXPECT_FLOAT_EQ (actual.at (id), value) << context << ": " << id;
    }

    Bytes saveState (PT2399EffectDSMProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return Bytes (data, data + block.getSize());
    }

    void restoreState (PT2399EffectDSMProcessor& p, const Bytes& bytes)
    {
        // A valid pointer even for the empty block.
        static const uint8_t none = 0;
        p.setStateInformation (bytes.empty() ? &none : bytes.data(), (int) bytes.size());
    }

    uint32_t readLittleEndian32 (const Bytes& b, size_t offset)
    {
        // Each byte is widened to unsigned before the shift. Otherwise it would promote to int,
        // and a byte of 0x80 or more shifted by 24 would reach the sign bit. The caller must make
        // sure that four bytes exist at offset.
        return (uint32_t) b[offset] | ((uint32_t) b[offset + 1] << 8) | ((uint32_t) b[offset + 2] << 16) | ((uint32_t) b[offset + 3] << 24);
    }

    void writeLittleEndian32 (Bytes& b, size_t offset, uint32_t v)
    {
        // Low byte first: 0x80000000 is written as 00 00 00 80.
        for (int i = 0; i < 4; ++i)
            b[offset + (size_t) i] = (uint8_t) (v >> (8 * i));
    }

    // A block in the binary XML layout around arbitrary text.
    Bytes wrapText (const std::string& text)
    {
        // The 9 extra bytes are 4 for the magic, 4 for the length and 1 for the closing 0, which
        // the zero fill supplies. For "abc" that makes 12 bytes, with a length field of 3, the
        // text at 8 to 10 and the 0 at 11.
        Bytes b (text.size() + 9, 0);
        const uint8_t magic[] = { 0x56, 0x43, 0x32, 0x21 };
        std::copy (std::begin (magic), std::end (magic), b.begin());
        std::copy (text.begin(), text.end(), b.begin() + 8);
        writeLittleEndian32 (b, 4, (uint32_t) text.size());
        return b;
    }

    std::string paramsXml (const char* rootName, const std::string& children)
    {
        // A space and not a line break follows the XML declaration, as in the saved text. children
        // goes in unescaped, so it must already be well-formed.
        return std::string ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <") + rootName + ">" + children + "</" + rootName + ">";
    }
}

//==============================================================================

TEST (SavedState, ByteLayoutOfTheBinaryXmlWrapper)
{
    PT2399EffectDSMProcessor p;
    applyChangedValues (p);
    const auto bytes = saveState (p);

    // Bytes are indexed from here on, so the block must first be known to hold its 9 fixed bytes
    // and some text.
    ASSERT_GT (bytes.size(), 9u);
    EXPECT_EQ (bytes[0], 0x56);
    EXPECT_EQ (bytes[1], 0x43);
    EXPECT_EQ (bytes[2], 0x32);
    EXPECT_EQ (bytes[3], 0x21);
    EXPECT_EQ (readLittleEndian32 (bytes, 4), (uint32_t) bytes.size() - 9);
    EXPECT_EQ (bytes.back(), 0);

    // Drops the 8 header bytes and the closing 0, which leaves the bytes that the length field
    // counts.
    const std::string text (bytes.begin() + 8, bytes.end() - 1);
    EXPECT_EQ (text.find ('\0'), std::string::npos);
    EXPECT_EQ (text.find ('\n'), std::string::npos);
    EXPECT_EQ (text.find ('\r'), std::string::npos);
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ (text.rfind ("<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PT2399DSM_PARAMS", 0), 0u) << text;

    const auto xml = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PT2399DSM_PARAMS");

    // One PARAM per parameter, value in real units.
    std::map<std::string, int> seen;
    for (auto* child : xml->getChildIterator())
    {
        EXPECT_EQ (child->getTagName(), "PARAM");
        const auto id = child->getStringAttribute ("id").toStdString();
        ++seen[id];
        // Has to hold before the at() below, which throws for an unknown id.
        ASSERT_TRUE (changedValues.count (id)) << id;
        ASSERT_TRUE (child->hasAttribute ("value")) << id;
        // INPUT_LEVEL is stored as -6, not as its normalised 0.25.
        EXPECT_FLOAT_EQ ((float) child->getDoubleAttribute ("value"), changedValues.at (id)) << id;
    }

    // Each id seen is known to be in changedValues, so equal counts mean that none is missing.
    EXPECT_EQ (seen.size(), changedValues.size());
    for (const auto& [id, count] : seen)
        EXPECT_EQ (count, 1) << id;

    // The whole destination block is replaced, not appended to.
    juce::MemoryBlock reused (5000, true);
    p.getStateInformation (reused);
    EXPECT_EQ (reused.getSize(), bytes.size());
}

TEST (SavedState, StateSavedAfterConstructionRestoresTheDefaults)
{
    PT2399EffectDSMProcessor original;
    const auto defaults = snapshot (original);
    const auto bytes = saveState (original);

    PT2399EffectDSMProcessor target;
    // Without this step the target would already hold the defaults, and the test would pass even
    // if nothing was read.
    applyChangedValues (target);
    restoreState (target, bytes);

    expectSnapshotsEqual (snapshot (target), defaults, "defaults");
}

TEST (SavedState, StateSavedAfterChangesRestoresEveryValueIntoAFreshProcessor)
{
    PT2399EffectDSMProcessor original;
    applyChangedValues (original);
    const auto expected = snapshot (original);
    // Confirms that the values arrived as intended, so the later comparison is not between two
    // sets of defaults.
    for (const auto& [id, value] : changedValues)
        ASSERT_FLOAT_EQ (expected.at (id), value) << id;

    PT2399EffectDSMProcessor fresh;
    restoreState (fresh, saveState (original));
    expectSnapshotsEqual (snapshot (fresh), expected, "restored");

    // Saving the restored processor gives the same block back.
    EXPECT_EQ (saveState (fresh), saveState (original));
}

TEST (SavedState, RejectedBlocksLeaveEveryParameterAsItWas)
{
    PT2399EffectDSMProcessor source;
    // Each target below holds changed values, so a block built from these defaults would alter the
    // snapshot if it were accepted.
    const auto valid = saveState (source); // the defaults

    auto withMagicByte0 = valid;
    withMagicByte0[0] = 0x57;
    auto withMagicByte3 = valid;
    withMagicByte3[3] = 0x22;
    auto lengthZero = valid;
    // The text is still in place; only the field says that there is none.
    writeLittleEndian32 (lengthZero, 4, 0);
    auto lengthTopBit = valid;
    // The low 31 bits keep the right length. The top bit alone makes the field negative when it is
    // read as a signed 32-bit integer.
    writeLittleEndian32 (lengthTopBit, 4, 0x80000000u | (uint32_t) (valid.size() - 9));
    auto lengthAllOnes = valid;
    // Reads as -1 when signed. Such a field gets the block rejected, unlike the moderate overshoot
    // in LengthFieldAndTrailingBytes, which is cut to the bytes present.
    writeLittleEndian32 (lengthAllOnes, 4, 0xffffffffu);

    // Both values differ from the -6 and 42.17 in the targets, so reading these children in spite
    // of a wrong root would be noticed.
    const std::string defaultsChildren = "<PARAM id=\"INPUT_LEVEL\" value=\"0.0\"/><PARAM id=\"RPIN6\" value=\"10.0\"/>";

    struct Case { const char* name; Bytes bytes; };
    // The cut XML keeps 60 - 8 = 52 text bytes: 39 for the declaration and the space after it,
    // then 13 that stop inside the root name, so there is no complete element to parse.
    const std::vector<Case> cases = {
        { "empty",                 {} },
        { "four bytes",            Bytes (valid.begin(), valid.begin() + 4) },
        { "eight bytes",           Bytes (valid.begin(), valid.begin() + 8) },
        { "wrong magic, byte 0",   withMagicByte0 },
        { "wrong magic, byte 3",   withMagicByte3 },
        { "length field 0",        lengthZero },
        { "length top bit set",    lengthTopBit },
        { "length all ones",       lengthAllOnes },
        { "text not XML",          wrapText ("this is not xml at all") },
        { "XML cut short",         Bytes (valid.begin(), valid.begin() + 60) },
        { "other root name",       wrapText (paramsXml ("OTHER_PARAMS", defaultsChildren)) },
        { "root name with suffix", wrapText (paramsXml ("PT2399DSM_PARAMS2", defaultsChildren)) },
    };

    for (const auto& c : cases)
    {
        // A new target for each case keeps one wrongly accepted block from spoiling the cases
        // after it.
        PT2399EffectDSMProcessor target;
        applyChangedValues (target);
        const auto before = snapshot (target);

        restoreState (target, c.bytes);
        expectSnapshotsEqual (snapshot (target), before, c.name);
    }
}

TEST (SavedState, RootNameInOtherLetterCaseIsAccepted)
{
    for (const auto* root : { "pt2399dsm_params", "Pt2399Dsm_Params" })
    {
        PT2399EffectDSMProcessor target;
        // 42 and 47 differ from the defaults, 10 and 100, so finding them shows that the children
        // were read.
        restoreState (target, wrapText (paramsXml (root, "<PARAM id=\"RPIN6\" value=\"42.0\"/><PARAM id=\"C3\" value=\"47.0\"/>")));

        EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue ("RPIN6")->load(), 42.0f) << root;
        EXPECT_FLOAT_EQ (target.apvts.getRawParameterValue ("C3")->load(), 47.0f) << root;

        // What is saved next carries the state's own root name again.
        const auto bytes = saveState (target);
        const std::string text (bytes.begin() + 8, bytes.end() - 1);
        EXPECT_NE (text.find ("<PT2399DSM_PARAMS>"), std::string::npos) << text;
        // The search is case-sensitive, so the state's own spelling does not match here.
        EXPECT_EQ (text.find (root), std::string::npos) << text;
    }
}

// How a restored tree's PARAM elements map onto the parameters.
TEST (SavedState, ParamElementsAreMatchedById)
{
    PT2399EffectDSMProcessor target;
    applyChangedValues (target);

    // An element with a value sets it, an element without one resets the parameter to its default,
    // and a parameter with no element is left alone. The unknown id must be passed over without
    // disturbing the elements around it.
    const std::string children =
        "<PARAM id=\"DRY_LEVEL\" value=\"-3.0\"/>"   // set
        "<PARAM id=\"RPIN6\"/>"                      // no value: default
        "<PARAM id=\"C6\" value=\"66.0\"/>"          // set
        "<PARAM id=\"NOT_A_PARAMETER\" value=\"1\"/>" // no such parameter
        "<PARAM id=\"BOOST_ACTIVATED\" value=\"0\"/>";

    restoreState (target, wrapText (paramsXml ("PT2399DSM_PARAMS", children)));
    const auto after = snapshot (target);

    auto expected = changedValues;
    expected["DRY_LEVEL"] = -3.0f;
    // This is the default, not the 42.17 set before the restore.
    expected["RPIN6"] = 10.0f;
    expected["C6"] = 66.0f;
    expected["BOOST_ACTIVATED"] = 0.0f;

    // Everything without an element keeps its current value.
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (after.at (id), value) << id;

    // The next save holds all twelve again with their values.
    const auto bytes = saveState (target);
    // Skips the 8 header bytes; the 9 taken off the size are those and the closing 0.
    const auto xml = juce::parseXML (juce::String::fromUTF8 ((const char*) bytes.data() + 8, (int) bytes.size() - 9));
    ASSERT_NE (xml, nullptr);
    std::map<std::string, float> saved;
    for (auto* child : xml->getChildIterator())
        saved[child->getStringAttribute ("id").toStdString()] = (float) child->getDoubleAttribute ("value");
    for (const auto& [id, value] : expected)
        EXPECT_FLOAT_EQ (saved[id], value) << id;
}

TEST (SavedState, LengthFieldAndTrailingBytes)
{
    PT2399EffectDSMProcessor source;
    applyChangedValues (source);
    const auto expected = snapshot (source);
    const auto valid = saveState (source);

    // A length field past the end is cut to the bytes present.
    auto longLength = valid;
    // With L text bytes the block is L + 9 long, so the field claims L + 1009.
    writeLittleEndian32 (longLength, 4, (uint32_t) valid.size() + 1000);

    // Without the trailing 0, and with a length field that ends there.
    auto noTerminator = Bytes (valid.begin(), valid.end() - 1);
    // This block is L + 8 long and its field says L + 58, so the text ends only where the block
    // does.
    writeLittleEndian32 (noTerminator, 4, (uint32_t) noTerminator.size() + 50);

    // Bytes after the L text bytes are not read.
    auto trailingGarbage = valid;
    // The field still says L, so these bytes lie past the text and its closing 0 and must have no
    // effect.
    for (const char c : std::string ("<garbage>not xml"))
        trailingGarbage.push_back ((uint8_t) c);

    for (const auto* bytes : { &longLength, &noTerminator, &trailingGarbage })
    {
        PT2399EffectDSMProcessor target;
        restoreState (target, *bytes);
        expectSnapshotsEqual (snapshot (target), expected, "length variant");
    }
}

//==============================================================================

TEST (Processor, AcceptsOnlyEqualMonoOrStereoMainBuses)
{
    using Set = juce::AudioChannelSet;
    struct Case { const char* name; std::vector<Set> inputs; std::vector<Set> outputs; bool accepted; };
    // Accepted means one input and one output bus with the same set, mono or stereo. Two discrete
    // channels equal stereo in count but not in type and are refused, so comparing channel counts
    // would not be enough.
    const Case cases[] = {
        { "mono/mono",         { Set::mono() },                { Set::mono() },               true },
        { "stereo/stereo",     { Set::stereo() },              { Set::stereo() },             true },
        { "mono/stereo",       { Set::mono() },                { Set::stereo() },             false },
        { "stereo/mono",       { Set::stereo() },              { Set::mono() },               false },
        { "both disabled",     { Set::disabled() },            { Set::disabled() },           false },
        { "input disabled",    { Set::disabled() },            { Set::stereo() },             false },
        { "no input bus",      {},                             { Set::stereo() },             false },
        { "no buses",          {},                             {},                            false },
        { "two discrete",      { Set::discreteChannels (2) },  { Set::discreteChannels (2) }, false },
        { "one discrete",      { Set::discreteChannels (1) },  { Set::discreteChannels (1) }, false },
        { "LCR",               { Set::createLCR() },           { Set::createLCR() },          false },
        { "quadraphonic",      { Set::quadraphonic() },        { Set::quadraphonic() },       false },
        { "5.1",               { Set::create5point1() },       { Set::create5point1() },      false },
    };

    PT2399EffectDSMProcessor p;

    for (const auto& c : cases)
    {
        // With nothing added the layout has no bus at all, which is a different case from a bus
        // that is present but disabled.
        juce::AudioProcessor::BusesLayout layout;
        for (const auto& s : c.inputs)
            layout.inputBuses.add (s);
        for (const auto& s : c.outputs)
            layout.outputBuses.add (s);

        // This only asks and leaves the current layout alone, so one processor serves the whole
        // table and still has its starting buses for the checks after the loop.
        EXPECT_EQ (p.isBusesLayoutSupported (layout), c.accepted) << c.name;
    }

    // The buses the processor starts with.
    EXPECT_EQ (p.getBusCount (true), 1);
    EXPECT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getCurrentLayout(), Set::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabled());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabled());
}

TEST (Processor, NameTailMidiAndPrograms)
{
    PT2399EffectDSMProcessor p;
    EXPECT_EQ (p.getName(), "MARROWLIGHT");
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_TRUE (p.hasEditor());

    for (const float rpin6 : { 0.5f, 10.0f, 100.0f })
    {
        setReal (p, "RPIN6", rpin6);
        // The tail is a fixed 2 seconds and does not follow the delay time, not even at 100, where
        // the delay text reads 1175.7 ms.
        EXPECT_EQ (p.getTailLengthSeconds(), 2.0) << rpin6;
    }

    // Selecting or renaming a program has no effect, with a valid index or not: program 0 stays
    // current, and its name is still "Default" in the check further down.
    for (const int index : { 0, 3, -1 })
    {
        p.setCurrentProgram (index);
        p.changeProgramName (index, "Renamed");
        EXPECT_EQ (p.getNumPrograms(), 1);
        EXPECT_EQ (p.getCurrentProgram(), 0);
    }

    // VST3 needs named programs: the single one is "Default".
    EXPECT_EQ (p.getProgramName (0), "Default");
    // An index past either end gives an empty name.
    EXPECT_EQ (p.getProgramName (1), juce::String());
    EXPECT_EQ (p.getProgramName (-1), juce::String());
}
