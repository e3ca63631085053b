/*
 * Runs the plug-in through a separate host command and judges it by exit code and printed output,
 * read as key-value lines, as a parameter table or as raw text. The tests cover identity and
 * buses, parameter defaults, text entry, saving and restoring state, and the failure paths. State
 * tests link several runs through files in a temporary folder, so values must survive outside the
 * process that set them. Expected normalised values on skewed ranges are worked out here,
 * independently of the plug-in.
 */
#include "HostProcess.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    // Normalised value of a real one on a skewed range, as JUCE's range maps it.
    double skewedNormalised (float value, float start, float end, float skew)
    {
        // Takes the position within the range and raises it to the skew: 47 on 22..200 with skew
        // 0.5 gives (25 / 178)^0.5, about 0.375. The value must not lie below start, or the power
        // of a negative number is NaN.
        return (double) std::pow ((value - start) / (end - start), skew);
    }

    // (9.5 / 99.5)^0.4, about 0.391.
    const double rpin6Default = skewedNormalised (10.0f, 0.5f, 100.0f, 0.4f);
    // (78 / 178)^0.5, about 0.662; C3 and C6 share this range and default.
    const double capacitorDefault = skewedNormalised (100.0f, 22.0f, 200.0f, 0.5f);

    double number (const juce::String& text)
    {
        // Text that does not start with a number reads as 0, which is also a valid expected value
        // here. The comparisons of displayed text beside it tell the two apart.
        return text.getDoubleValue();
    }
}

TEST (HostInfo, ShowsIdentityClassIdsBusesLayoutsAndPrograms)
{
    // The exit code is asserted first, because after a failed run each missing line would only add
    // noise.
    const auto run = runHost ("info");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // Keys must match the printed labels exactly, and values are compared as whole strings, so a
    // change of wording in the host's output fails here as well as a change in the plug-in.
    const struct { const char* key; const char* expected; } lines[] = {
        { "name", "MARROWLIGHT" },
        { "vendor", "PALEBROOK WORKS" },
        { "version", "1.0.0" },
        { "category", "Fx" },
        { "factory vendor", "PALEBROOK WORKS" },
        { "audio component class id", "ABCDEF01 9182FAEB 5042524B 4D52574C" },
        { "edit controller class id", "ABCDEF01 1234ABCD 5042524B 4D52574C" },
        { "midi input", "no" },
        { "midi output", "no" },
        { "input buses", "1" },
        { "input bus 0", "Input, default Stereo (2 channels), enabled by default" },
        { "output buses", "1" },
        { "output bus 0", "Output, default Stereo (2 channels), enabled by default" },
        { "layout mono/mono", "accepted" },
        { "layout stereo/stereo", "accepted" },
        { "layout mono/stereo", "refused" },
        { "layout stereo/mono", "refused" },
        { "layout 5.1/5.1", "refused" },
        { "tail seconds", "2" },
        { "program lists", "1" },
        { "programs", "1" },
        { "program 0", "Default" },
    };

    // A disabled layout is left out: VST3 lets a host deactivate buses and
    // JUCE's wrapper takes that whatever the plug-in's own check says.
    for (const auto& line : lines)
        EXPECT_EQ (run.value (line.key), juce::String (line.expected)) << line.key;

    // Looks for category, vendor and version together on one line, apart from the separate
    // key-value lines checked above.
    EXPECT_TRUE (run.output.contains ("| Fx | PALEBROOK WORKS | 1.0.0 |")) << run.output;
}

TEST (HostParams, TwelveParametersInHostOrderWithTheirDefaults)
{
    const auto run = runHost ("params");
    ASSERT_EQ (run.exitCode, 0) << run.output;

    // The position in this array is the expected host index. Hosts may store automation by
    // position, so a reordering should fail even when all the names are still there.
    const struct { const char* id; const char* name; double normalised; const char* text; } expected[] = {
        { "INPUT_LEVEL",     "Input Level",     0.5,              "0.0 dB" },
        { "DRY_LEVEL",       "Dry Level",       0.5,              "0.0 dB" },
        { "WET_LEVEL",       "Wet Level",       0.5,              "0.0 dB" },
        { "RPIN6",           "Delay Time",      rpin6Default,     "144.3 ms" },
        { "FEEDBACK_HPF",    "HPF",             0.0,              "10 Hz" },
        { "FEEDBACK",        "Feedback",        0.0,              "0.0000000" },
        { "OVERSAMPLE",      "Oversample",      0.8,              "16x" },
        { "C3",              "DSM",             capacitorDefault, "100.0 nF" },
        { "C6",              "Demod",           capacitorDefault, "100.0 nF" },
        { "BRIGHTNESS",      "Brightness",      0.0,              "0%" },
        { "BOOST_ACTIVATED", "Boost Activated", 0.0,              "Off" },
        { "PASSTHROUGH",     "Passthrough",     0.0,              "Off" },
    };

    const auto rows = run.table();

    // The twelve come first; JUCE's wrapper adds its Bypass after them.
    ASSERT_EQ (rows.size(), std::size (expected) + 1) << run.output;
    // Reading the last row relies on the size assertion above, which rules out an empty table.
    EXPECT_EQ (rows.back()["name"], "Bypass");
    EXPECT_EQ (rows.back()["id"], "-");

    // Stops at the plug-in's own parameters, leaving out the Bypass row. The size assertion keeps
    // rows[i] within bounds.
    for (size_t i = 0; i < std::size (expected); ++i)
    {
        const auto& row = rows[i];
        const auto& want = expected[i];
        SCOPED_TRACE (want.id);

        EXPECT_EQ (row["index"], juce::String ((int) i));
        EXPECT_EQ (row["id"], want.id);
        EXPECT_EQ (row["name"], want.name);
        // The tolerance absorbs rounding from float arithmetic and from printing the number as
        // text.
        EXPECT_NEAR (number (row["default"]), want.normalised, 1.0e-6);
        EXPECT_EQ (row["default_text"], want.text);
        // Compared as printed text: with no options given, an instance must start exactly at its
        // defaults.
        EXPECT_EQ (row["normalised"], row["default"]);
        EXPECT_EQ (row["text"], want.text);
    }
}

TEST (HostText, TypedTextIsReadByTheParameter)
{
    // Some normalised values follow from simple ranges: 100 Hz on 10..440 is 90 / 430, about
    // 0.209, and 55 % is 0.55. Others check the limits, where "0" for RPIN6 lands on the lowest
    // delay and "inf ms" on the highest.
    const struct { const char* id; const char* typed; double normalised; const char* text; } cases[] = {
        { "INPUT_LEVEL",  "-inf dB",  0.0,    "-inf dB" },
        { "WET_LEVEL",    "inf",      0.0,    "-inf dB" },
        { "DRY_LEVEL",    "+INF",     0.0,    "-inf dB" },
        { "INPUT_LEVEL",  "-6 dB",    0.25,   "-6.0 dB" },
        { "INPUT_LEVEL",  "3",        0.6625, "3.0 dB" },
        // Between the floor and -12 dB a level cannot be held: it reads as
        // the step's bottom, which shows as silence.
        { "DRY_LEVEL",    "-50 dB",   0.05,   "-inf dB" },
        { "RPIN6",        "144.3 ms", rpin6Default, "144.3 ms" },
        { "RPIN6",        "inf ms",   1.0,    "1175.7 ms" },
        { "RPIN6",        "0",        0.0,    "35.4 ms" },
        { "FEEDBACK_HPF", "100Hz",    90.0 / 430.0, "100 Hz" },
        { "FEEDBACK",     "1",        0.66,   "1.0000000" },
        { "OVERSAMPLE",   "32x",      1.0,    "32x" },
        { "C3",           "47 nF",    skewedNormalised (47.0f, 22.0f, 200.0f, 0.5f), "47.0 nF" },
        { "BRIGHTNESS",   "55 %",     0.55,   "55%" },
        { "PASSTHROUGH",  "On",       1.0,    "On" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.id) + " \"" + c.typed + "\"");
        // Each case gets its own run, so text typed for one parameter cannot affect the next case.
        const auto run = runHost ("text", { c.id, c.typed });
        ASSERT_EQ (run.exitCode, 0) << run.output;
        // The number and the text are both checked, since display rounding can hide a wrong value
        // and a right value can still be shown wrongly.
        EXPECT_NEAR (number (run.value ("normalised")), c.normalised, 1.0e-6);
        EXPECT_EQ (run.value ("text"), c.text);
    }
}

// Gives each state test its own temporary folder, plus one set of changes with the texts they
// should produce.
class HostState : public ::testing::Test
{
protected:
    TempFolder temp;

    // Every parameter away from its default, through both ways of setting.
    const juce::StringArray changes { "--set", "INPUT_LEVEL=-6", "--set", "DRY_LEVEL=3", "--set", "WET_LEVEL=-3",
                                      "--set", "RPIN6=40", "--set", "FEEDBACK_HPF=100", "--set", "FEEDBACK=0.5",
                                      "--set", "OVERSAMPLE=2", "--set", "C3=47", "--norm", "C6=0.25",
                                      "--set", "BRIGHTNESS=55", "--set", "BOOST_ACTIVATED=1", "--norm", "PASSTHROUGH=1" };

    // Listed in host order, since the test matches them to table rows by index. C6 at 0.25
    // normalised is 22 + 178 * 0.25^2 = 33.125, shown as 33.1 nF, and OVERSAMPLE=2 is a choice
    // index, shown as 4x.
    const std::vector<const char*> changedTexts { "-6.0 dB", "3.0 dB", "-3.0 dB", "488.1 ms", "100 Hz", "0.5000000",
                                                  "4x", "47.0 nF", "33.1 nF", "55%", "On", "On" };
};

TEST_F (HostState, SavedStateRestoresEveryValueInAFreshInstance)
{
    // The state file path is the command's positional argument and comes ahead of the options.
    juce::StringArray saveArgs { temp.path ("changed.state") };
    saveArgs.addArray (changes);
    const auto saved = runHost ("state-save", saveArgs);
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    // Loads with no --set options, so values away from the defaults can come only from the file.
    const auto loaded = runHost ("state-load", { temp.path ("changed.state") });
    ASSERT_EQ (loaded.exitCode, 0) << loaded.output;
    EXPECT_TRUE (loaded.output.contains ("state: restored")) << loaded.output;

    const auto savedRows = saved.table();
    const auto loadedRows = loaded.table();
    ASSERT_EQ (loadedRows.size(), savedRows.size());
    // At least, not equal: the table also holds the wrapper's Bypass row, which has no entry in
    // changedTexts. The check keeps the loop within both tables.
    ASSERT_GE (loadedRows.size(), changedTexts.size());

    for (size_t i = 0; i < changedTexts.size(); ++i)
    {
        SCOPED_TRACE (loadedRows[i]["id"]);
        // The saving run is checked first, so a change that never took effect is not mistaken for
        // a failed restore.
        EXPECT_EQ (savedRows[i]["text"], changedTexts[i]);
        EXPECT_EQ (loadedRows[i]["text"], changedTexts[i]);
        // Value and normalised columns must match as printed, which catches a drift too small for
        // the rounded display text to show.
        EXPECT_EQ (loadedRows[i]["value"], savedRows[i]["value"]);
        EXPECT_EQ (loadedRows[i]["normalised"], savedRows[i]["normalised"]);
    }
}

TEST_F (HostState, StateThePluginDoesNotTakeChangesNothing)
{
    // Only two parameters leave their defaults, and neither is among those set before loading
    // below, so restored and untouched instances differ in four parameters.
    const auto saved = runHost ("state-save", { temp.path ("good.state"), "--set", "RPIN6=40", "--set", "C6=150" });
    ASSERT_EQ (saved.exitCode, 0) << saved.output;

    juce::MemoryBlock good;
    ASSERT_TRUE (temp.file ("good.state").loadFileAsData (good));

    // Returns an altered copy and leaves good intact for the other cases. There is no bounds
    // check: offset plus the number of bytes must fit in the block.
    auto patched = [&good] (size_t offset, std::initializer_list<juce::uint8> bytes)
    {
        auto block = good;
        size_t i = offset;

        for (auto b : bytes)
            static_cast<juce::uint8*> (block.getData())[i++] = b;

        return block;
    };

    // Same length, so the length field still holds.
    auto renamedRoot = [&good] (const std::string& name)
    {
        // Built with an explicit size because the data is binary and may hold zero bytes, where a
        // plain C string would end early.
        std::string bytes (static_cast<const char*> (good.getData()), good.getSize());
        const std::string root ("PT2399DSM_PARAMS");

        // Replaces each occurrence, so opening and closing tags still agree. The new name must
        // have the same length and must not contain the old one, or the search would find it again
        // at the same place and never end.
        for (auto at = bytes.find (root); at != std::string::npos; at = bytes.find (root, at))
            bytes.replace (at, root.size(), name);

        return juce::MemoryBlock (bytes.data(), bytes.size());
    };

    // The patches follow the layout of JUCE's binary XML: four bytes of magic, a four-byte
    // little-endian length, then the text from byte 8. Byte 7 is therefore the top byte of the
    // length, and 0x80 there makes it negative as a signed 32-bit number. The last case is the one
    // that must load, showing that the root name is matched without regard to case.
    const struct { const char* name; juce::MemoryBlock bytes; bool accepted; } cases[] = {
        { "empty",              {},                                            false },
        { "eight bytes",        juce::MemoryBlock (good.getData(), 8),         false },
        { "cut in half",        juce::MemoryBlock (good.getData(), good.getSize() / 2), false },
        { "other magic",        patched (0, { 0x57 }),                         false },
        { "length field 0",     patched (4, { 0, 0, 0, 0 }),                   false },
        { "length top bit set", patched (7, { 0x80 }),                         false },
        { "text not XML",       patched (8, { 'n', 'o', 't', ' ', 'x', 'm' }), false },
        { "other root element", renamedRoot ("XT2399DSM_PARAMS"),              false },
        { "root in lower case", renamedRoot ("pt2399dsm_params"),              true },
    };

    // The instance holds values of its own before the file comes.
    const juce::StringArray before { "--set", "FEEDBACK_HPF=200", "--set", "BRIGHTNESS=30" };
    // What the table looks like with these settings and no state file. A rejected file must leave
    // exactly this.
    const auto reference = runHost ("params", before).table();
    // An accepted file must give this table instead, so FEEDBACK_HPF and BRIGHTNESS have to go
    // back to the saved defaults, beyond RPIN6 and C6 taking their saved values.
    const auto goodRows = saved.table();

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = temp.file (juce::String (c.name).replaceCharacter (' ', '_') + ".state");
        // replaceWithData deletes the file for no bytes; an empty file is wanted.
        ASSERT_TRUE (file.create().wasOk() && (c.bytes.isEmpty() || file.replaceWithData (c.bytes.getData(), c.bytes.getSize())));

        // The same settings as the reference run, so a difference in the table can come only from
        // the state file.
        juce::StringArray args { file.getFullPathName() };
        args.addArray (before);
        const auto run = runHost ("state-load", args);
        const auto rows = run.table();
        const auto& expected = c.accepted ? goodRows : reference;

        // A rejected state gives exit code 4 yet still prints the parameter table, which lets the
        // rows be compared below.
        EXPECT_EQ (run.exitCode, c.accepted ? 0 : 4) << run.output;
        EXPECT_TRUE (run.output.contains (c.accepted ? "state: restored" : "state: rejected")) << run.output;
        ASSERT_EQ (rows.size(), expected.size()) << run.output;

        for (size_t i = 0; i < rows.size(); ++i)
        {
            // Goes through all rows, Bypass included, so a file that was partly applied before
            // being rejected shows up whichever parameter it touched.
            EXPECT_EQ (rows[i]["value"], expected[i]["value"]) << rows[i]["id"];
            EXPECT_EQ (rows[i]["text"], expected[i]["text"]) << rows[i]["id"];
        }
    }
}

TEST (HostErrors, FailWithAMessageAndTheirExitCode)
{
    const TempFolder temp;

    // An existing but empty bundle folder, which separates "no module" from "no bundle" for a path
    // that is missing altogether.
    const auto noModule = temp.file ("Hollow.vst3");
    noModule.createDirectory();

    const auto junkModule = temp.file ("Junk.vst3");
    // The module sits where a VST3 bundle keeps its x86-64 Linux binary, so the lookup succeeds
    // and the failure comes from loading it.
    junkModule.getChildFile ("Contents/x86_64-linux").createDirectory();
    junkModule.getChildFile ("Contents/x86_64-linux/Junk.so").replaceWithText ("not a shared object");

    // Starts with the letters of a real WAV header, so a check of the first four bytes alone would
    // accept it.
    temp.file ("text.wav").replaceWithText ("RIFF? no, just text");

    juce::AudioBuffer<float> quad (4, 480);
    // A new AudioBuffer holds unset memory, so it is cleared before being written out. The result
    // is a well-formed file of 10 ms, leaving the channel count as the reason to refuse it.
    quad.clear();
    writeWav (temp.file ("quad.wav"), quad, 48000.0, 16);

    const auto bundle = builtBundle().getFullPathName();
    // Exit codes group the failures: 1 for a bad option value, 2 for the bundle or module, 3 for
    // parameters, 4 for state files and 5 for WAV files. The lower-case "rpin6" shows that
    // parameter IDs are case-sensitive, and 1.5 lies outside the normalised range.
    const struct { juce::String bundle; const char* command; juce::StringArray args; int exitCode; const char* message; } cases[] = {
        { temp.path ("Missing.vst3"), "info", {}, 2, "no bundle at" },
        { noModule.getFullPathName(), "info", {}, 2, "no module at" },
        { junkModule.getFullPathName(), "params", {}, 2, "the module does not load" },
        { bundle, "params", { "--set", "NOPE=1" }, 3, "unknown parameter ID \"NOPE\"" },
        { bundle, "params", { "--norm", "rpin6=0.5" }, 3, "unknown parameter ID \"rpin6\"" },
        { bundle, "text", { "NOPE", "1" }, 3, "unknown parameter ID \"NOPE\"" },
        { bundle, "params", { "--set", "RPIN6=fast" }, 3, "is not a number" },
        { bundle, "params", { "--norm", "RPIN6=1.5" }, 3, "lies in 0..1" },
        { bundle, "state-load", { temp.path ("missing.state") }, 4, "cannot read state file" },
        { bundle, "params", { "--state", temp.path ("missing.state") }, 4, "cannot read state file" },
        { bundle, "render", { "--in", temp.path ("missing.wav"), "--out", temp.path ("out.wav") }, 5, "no WAV file at" },
        { bundle, "render", { "--in", temp.path ("text.wav"), "--out", temp.path ("out.wav") }, 5, "is not a WAV file" },
        { bundle, "render", { "--in", temp.path ("quad.wav"), "--out", temp.path ("out.wav") }, 5, "mono or stereo only" },
        { bundle, "render", { "--signal", "noise", "--out", temp.path ("out.wav") }, 1, "unknown signal" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + " " + c.args.joinIntoString (" "));
        // Takes the bundle path explicitly, since the first three cases need broken bundles in
        // place of the built one.
        const auto run = runHostOn (c.bundle, c.command, c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        // The fragment must appear along with the error prefix, so the right exit code for the
        // wrong reason still fails.
        EXPECT_TRUE (run.output.contains ("error: ") && run.output.contains (c.message)) << run.output;
        EXPECT_FALSE (run.output.contains ("parameters: ")) << "a failed command printed results";
    }

    // The render cases all name this one output file, so a single check after the loop shows that
    // none of them left a file behind.
    EXPECT_FALSE (temp.file ("out.wav").exists());
}
