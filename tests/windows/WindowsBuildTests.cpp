// The Windows module and host, run under Wine, against the Linux ones: the
// same identity, parameter texts and saved state, and the same audio up to
// the two C runtimes' maths. Run by scripts/windows.sh right after it makes
// the Windows build; skipped otherwise.

#include "editor/PT2399EffectEditor.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <set>

namespace
{
    // Holds what one run of a program left behind. exitCode stays -1 when the program could not be
    // started, so a check for exit code 0 fails in that case too, and err then says which command
    // it was.
    struct CommandResult
    {
        int exitCode = -1;
        juce::String out, err;
    };

    // Runs a program and collects its stdout and stderr apart, so that the
    // compared text holds only what the host printed.
    CommandResult runCommand (const juce::StringArray& command)
    {
        // Stderr goes through a temporary file because the ChildProcess below captures stdout
        // alone. The file is deleted when this object goes out of scope, so its text has to be
        // read before the return.
        juce::TemporaryFile errFile;
        // With sh -c, the argument after the script becomes $0 and the rest become "$@". The error
        // file's path therefore lands in $0 and the command, added below, in "$@", where the
        // quotes keep arguments with spaces in one piece. exec puts the program in the shell's
        // place, so the exit code read later is the program's own.
        juce::StringArray args { "/bin/sh", "-c", "exec \"$@\" 2>\"$0\"", errFile.getFile().getFullPathName() };
        args.addArray (command);

        CommandResult result;
        juce::ChildProcess process;

        if (! process.start (args, juce::ChildProcess::wantStdOut))
        {
            result.err = "could not start " + command.joinIntoString (" ");
            return result;
        }

        // Reading comes before waiting: it drains the pipe until the program closes its stdout,
        // whereas a program with much to print would block on a full pipe if nobody read it.
        // Carriage returns are dropped so that Windows line endings do not make equal lines
        // differ.
        result.out = process.readAllProcessOutput().removeCharacters ("\r");
        process.waitForProcessToFinish (60000);
        result.exitCode = (int) process.getExitCode();
        result.err = errFile.getFile().loadFileAsString().removeCharacters ("\r");
        return result;
    }

    // Used as the message of failed exit code checks, so that the log shows what the host printed.
    juce::String describe (const CommandResult& r)
    {
        return "exit " + juce::String (r.exitCode) + "\n--- stdout\n" + r.out + "\n--- stderr\n" + r.err;
    }

    // The end is trimmed first, otherwise trailing line breaks could add empty lines and upset the
    // comparison of line counts.
    juce::StringArray lines (const juce::String& text)
    {
        return juce::StringArray::fromLines (text.trimEnd());
    }

    // Drops the lines whose value is bound to differ between the two sides, such as paths. A line
    // goes when it starts with the key, a colon and a space: "module" drops "module: Z:\x" but
    // keeps "modules: 2".
    juce::StringArray linesWithout (const juce::String& text, const juce::StringArray& droppedKeys)
    {
        juce::StringArray kept;

        for (const auto& line : lines (text))
        {
            bool drop = false;

            for (const auto& key : droppedKeys)
                drop = drop || line.startsWith (key + ": ");

            if (! drop)
                kept.add (line);
        }

        return kept;
    }

    // Prints the first differing line so that a failure says where.
    void expectSameLines (const juce::StringArray& onLinux, const juce::StringArray& onWindows, const char* what)
    {
        // A difference in length is reported without stopping, so the loop below can still point
        // at the first line that differs. When one text is just the start of the other, this is
        // the sole failure. The line number in the message below counts from 0.
        EXPECT_EQ (onLinux.size(), onWindows.size()) << what;

        for (int i = 0; i < juce::jmin (onLinux.size(), onWindows.size()); ++i)
            if (onLinux[i] != onWindows[i])
            {
                ADD_FAILURE() << what << ", line " << i << ":\n  linux:   " << onLinux[i] << "\n  windows: " << onWindows[i];
                return;
            }
    }

    // A decoded file. read stays false until the samples have really been read, so callers check
    // it before they trust the buffer or the rate.
    struct Audio
    {
        juce::AudioBuffer<float> buffer;
        double sampleRate = 0.0;
        bool read = false;
    };

    Audio readWav (const juce::File& file)
    {
        Audio audio;
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the true argument has the stream deleted
        // as well when no reader can be made for it.
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));

        if (reader == nullptr)
            return audio;

        audio.sampleRate = reader->sampleRate;
        audio.buffer.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
        audio.read = reader->read (&audio.buffer, 0, (int) reader->lengthInSamples, 0, true, true);
        return audio;
    }

    // A short stereo phrase with sharp onsets, a sustained tone and noise,
    // written once here so that both hosts read the very same samples.
    void writeTestInput (const juce::File& file)
    {
        constexpr double rate = 48000.0;
        constexpr int length = 48000;
        juce::AudioBuffer<float> buffer (2, length);
        // A fixed seed and unsigned 32-bit arithmetic, which wraps by definition, give the same
        // noise on each run.
        juce::uint32 noise = 12345u;

        for (int i = 0; i < length; ++i)
        {
            noise = noise * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. The range 0 to 16777215
            // becomes -1 up to just under 1: 0 gives -1, and 8388608 gives 0.
            const auto white = (float) (noise >> 8) / 8388608.0f - 1.0f;
            const auto t = (double) i / rate;
            // Time since the last onset. It starts again every 0.25 s, which is 12000 samples, so
            // the one second of input holds four onsets. By the end of each the envelope below has
            // fallen to exp (-4.5), about 0.011.
            const auto onset = std::fmod (t, 0.25);
            const auto pluck = std::exp (-onset * 18.0) * std::sin (2.0 * juce::MathConstants<double>::pi * 196.0 * t);
            // Noise sounds in the first 10 ms after an onset, about 480 samples. With it the left
            // channel stays within 0.5 + 0.4 = 0.9 and the right within 0.3 + 0.2 = 0.5, so the
            // input does not clip.
            const auto burst = onset < 0.01 ? 0.4f * white : 0.0f;
            buffer.setSample (0, i, (float) (0.5 * pluck) + burst);
            buffer.setSample (1, i, (float) (0.3 * pluck * std::cos (7.0 * t)) - 0.5f * burst);
        }

        // JUCE's file output stream appends to a file that exists, so an input from an earlier run
        // has to go first.
        file.deleteFile();
        juce::WavAudioFormat wav;
        // The writer owns the released stream. Its destructor completes the file when this
        // function returns, so the input is ready before a host is started on it.
        std::unique_ptr<juce::AudioFormatWriter> writer (
            wav.createWriterFor (file.createOutputStream().release(), rate, 2, 32, {}, 0));
        ASSERT_NE (writer, nullptr);
        ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, length));
    }

    class WindowsBuild : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // A Windows build left from an earlier run may be older than this
            // Linux build: the checks run when scripts/windows.sh has just
            // made it, not in the plain test run.
            if (juce::String (std::getenv ("MARROWLIGHT_WINE_CHECKS")) != "1")
                GTEST_SKIP() << "the Windows checks run from scripts/windows.sh";

            if (! windowsHost.existsAsFile() || ! windowsModule.existsAsFile()
                || ! winePrefix.getChildFile ("system.reg").existsAsFile())
                GTEST_SKIP() << "no Windows build with a Wine prefix in " << windowsBuild.getFullPathName()
                             << " (scripts/windows.sh makes it)";

            ASSERT_TRUE (linuxHost.existsAsFile()) << linuxHost.getFullPathName();

            // The cases run in parallel: another one may have just made it.
            ASSERT_TRUE (work.createDirectory() || work.isDirectory());
        }

        // Wine maps the Unix root to drive Z:.
        static juce::String windowsPath (const juce::File& file)
        {
            // For example, /tmp/in.wav becomes Z:\tmp\in.wav.
            return "Z:" + file.getFullPathName().replaceCharacter ('/', '\\');
        }

        enum class Side { native, wine };

        // One host command on one side: the bundle goes first, and the files
        // named in the arguments (by index) are spelled as that side spells them.
        CommandResult runHost (Side side, const juce::String& command, juce::StringArray args,
                               const std::map<int, juce::File>& files = {}) const
        {
            const bool onWindows = side == Side::wine;

            // The indexes count within the arguments as the caller passed them, so this has to
            // come before the two inserts below, which shift everything by two. For { "--in",
            // "in", "--out", "out" } the indexes 1 and 3 replace "in" and "out", which are mere
            // placeholders.
            for (const auto& [index, file] : files)
                args.set (index, onWindows ? windowsPath (file) : file.getFullPathName());

            // Both inserts go to the front, so the later one ends up first: the host receives the
            // command, then the bundle, then the arguments.
            args.insert (0, onWindows ? windowsPath (windowsBundle) : linuxBundle.getFullPathName());
            args.insert (0, command);

            juce::StringArray program { linuxHost.getFullPathName() };

            // env sets the variables for this one process. WINEPREFIX selects the build's own
            // prefix, WINEDEBUG=-all silences Wine's debug messages, and the overrides disable
            // mscoree and mshtml, which keeps Wine from offering to install Mono and Gecko in the
            // middle of an unattended run.
            if (onWindows)
                program = { "env", "WINEPREFIX=" + winePrefix.getFullPathName(), "WINEDEBUG=-all",
                            "WINEDLLOVERRIDES=mscoree,mshtml=", "wine", windowsHost.getFullPathName() };

            program.addArray (args);
            return runCommand (program);
        }

        // Runs the native side to its end, then the Wine side, with the same files. It therefore
        // suits commands that print their result. Where a command writes a file, the tests call
        // runHost once per side with separate files, or the second run would overwrite the first.
        std::pair<CommandResult, CommandResult> runBoth (const juce::String& command, const juce::StringArray& args,
                                                         const std::map<int, juce::File>& files = {}) const
        {
            return { runHost (Side::native, command, args, files), runHost (Side::wine, command, args, files) };
        }

        // Measurements go to the test's output and to a report that
        // scripts/windows.sh prints after the run.
        void report (const juce::String& line) const
        {
            std::cout << line << std::endl;
            // Appending lets the lines of several tests gather in one report. Nothing in these
            // tests empties it.
            work.getChildFile ("report.txt").appendText (line + "\n");
        }

        // Returns what follows the prefix on each matching line: "DLL Name: KERNEL32.dll" gives
        // "KERNEL32.dll". If objdump fails, the list is empty, so callers have to check for that.
        static juce::StringArray objdumpLines (const juce::File& binary, const juce::String& prefix)
        {
            const auto r = runCommand ({ "x86_64-w64-mingw32-objdump", "-p", binary.getFullPathName() });
            juce::StringArray found;

            for (const auto& line : lines (r.out))
                if (line.trim().startsWith (prefix))
                    found.add (line.trim().fromFirstOccurrenceOf (prefix, false, false).trim());

            return found;
        }

        // The paths below are built from one another, and members are initialised in the order of
        // their declaration. windowsBuild must stay ahead of those derived from it, and
        // windowsBundle ahead of windowsModule.
        const juce::File windowsBuild { MARROWLIGHT_WINDOWS_BUILD_DIR };
        const juce::File windowsHost = windowsBuild.getChildFile ("host/marrowlight-host.exe");
        const juce::File windowsBundle = windowsBuild.getChildFile ("Marrowlight_artefacts/Release/VST3/MARROWLIGHT.vst3");
        // The bundle is a directory and is what the host is given; this is the binary inside it,
        // which objdump reads.
        const juce::File windowsModule = windowsBundle.getChildFile ("Contents/x86_64-win/MARROWLIGHT.vst3");
        const juce::File winePrefix = windowsBuild.getChildFile ("wine-prefix");
        const juce::File work = windowsBuild.getChildFile ("wine-checks");
        const juce::File linuxHost { MARROWLIGHT_LINUX_HOST };
        // The macro names the directory that holds the module, two levels inside the bundle
        // (Contents, then the architecture), hence the two steps up.
        const juce::File linuxBundle = juce::File (MARROWLIGHT_LINUX_MODULE_DIR).getParentDirectory().getParentDirectory();
    };

    // Statically linked: a Windows machine without MinGW's runtime DLLs must
    // load both, so each import must be one of Windows' own DLLs (Wine ships
    // a builtin for every one of those) and none may come from MinGW.
    TEST_F (WindowsBuild, ModuleAndHostImportOnlyWindowsOwnDlls)
    {
        const auto system32 = winePrefix.getChildFile ("drive_c/windows/system32");
        juce::Array<juce::File> mingwDlls;
        for (const auto* dir : { "/usr/x86_64-w64-mingw32/lib", "/usr/lib/gcc/x86_64-w64-mingw32" })
            mingwDlls.addArray (juce::File (dir).findChildFiles (juce::File::findFiles, true, "*.dll"));

        // Names are kept in lower case because imports may be spelled in any case, while Linux
        // file names and this set tell the cases apart.
        std::set<juce::String> mingwNames;
        for (const auto& dll : mingwDlls)
            mingwNames.insert (dll.getFileName().toLowerCase());

        for (const auto& binary : { windowsModule, windowsHost })
        {
            const auto imports = objdumpLines (binary, "DLL Name:");
            // With no imports found the loop below would check nothing and pass, so an empty list
            // is itself a failure.
            EXPECT_FALSE (imports.isEmpty()) << binary.getFullPathName();
            report (binary.getFileName() + " imports: " + imports.joinIntoString (" "));

            for (const auto& dll : imports)
            {
                // The two checks complement each other: a MinGW DLL that had been copied into the
                // prefix's system32 would pass this one and be caught by the next.
                EXPECT_TRUE (system32.getChildFile (dll.toLowerCase()).existsAsFile()) << dll << " is not a Windows DLL";
                EXPECT_EQ (mingwNames.count (dll.toLowerCase()), 0u) << dll << " comes with MinGW";
            }
        }
    }

    TEST_F (WindowsBuild, ModuleExportsTheVst3EntryPoints)
    {
        const auto r = runCommand ({ "x86_64-w64-mingw32-objdump", "-p", windowsModule.getFullPathName() });
        // When the heading is missing this is empty, no exports are collected and the final
        // comparison fails.
        const auto table = r.out.fromFirstOccurrenceOf ("[Ordinal/Name Pointer] Table", false, false);
        juce::StringArray exports;

        // The table's rows ("[   0] ExitDll") run up to the first blank line.
        for (const auto& line : lines (table.fromFirstOccurrenceOf ("\n", false, false)))
        {
            if (! line.trim().startsWithChar ('['))
                break;

            exports.add (line.fromFirstOccurrenceOf ("]", false, false).trim());
        }

        // Sorting makes the expected text independent of the table's order. The comparison is
        // exact, so an additional export fails as surely as a missing one.
        exports.sort (false);
        EXPECT_EQ (exports.joinIntoString (" ").toStdString(), "ExitDll GetPluginFactory InitDll");
    }

    // An aligned 32-byte move to a stack slot faults on Windows whenever the
    // frame sits on a 16-byte boundary only; the toolchain has the assembler
    // make every such move unaligned, and this keeps it so.
    TEST_F (WindowsBuild, ModuleMakesNoAlignedWideVectorMoves)
    {
        const auto r = runCommand ({ "x86_64-w64-mingw32-objdump", "-d", "--no-show-raw-insn", windowsModule.getFullPathName() });
        // An objdump that failed would give no lines to search, and the count of 0 would look like
        // success.
        ASSERT_EQ (r.exitCode, 0) << r.err;
        // objdump prints AT&T syntax, source first. The first alternative finds stores, a ymm or
        // zmm register followed by a memory operand in parentheses, and the second finds loads,
        // the other way round. "vmovaps %ymm0,0x20(%rsp)" matches; "vmovaps %ymm1,%ymm0" touches
        // no memory and does not, and neither do xmm moves, which need 16 bytes of alignment at
        // most.
        const std::regex alignedWideMove (R"(\bvmov(aps|apd|dqa|dqa32|dqa64)\b.*%[yz]mm.*\(|\bvmov(aps|apd|dqa|dqa32|dqa64)\b.*\(.*%[yz]mm)");
        int found = 0;
        juce::String first;

        for (const auto& line : lines (r.out))
            if ((line.contains ("vmova") || line.contains ("vmovdqa"))
                && std::regex_search (line.toStdString(), alignedWideMove) && found++ == 0)
                first = line;

        EXPECT_EQ (found, 0) << "first: " << first;
    }

    TEST_F (WindowsBuild, IdentityAndBusesAsOnLinux)
    {
        const auto [onLinux, onWindows] = runBoth ("info", {});
        ASSERT_EQ (onLinux.exitCode, 0) << describe (onLinux);
        ASSERT_EQ (onWindows.exitCode, 0) << describe (onWindows);

        // The path lines are left out of the comparison below because they differ by nature, so
        // the Windows one is checked here: the host must have resolved the bundle to the module
        // inside it.
        EXPECT_TRUE (onWindows.out.contains ("module: " + windowsPath (windowsModule) + "\n")) << onWindows.out;
        expectSameLines (linesWithout (onLinux.out, { "bundle", "module" }),
                         linesWithout (onWindows.out, { "bundle", "module" }), "info");
    }

    TEST_F (WindowsBuild, ParametersAndTypedTextsAsOnLinux)
    {
        {
            const auto [onLinux, onWindows] = runBoth ("params", {});
            ASSERT_EQ (onLinux.exitCode, 0) << describe (onLinux);
            ASSERT_EQ (onWindows.exitCode, 0) << describe (onWindows);
            expectSameLines (lines (onLinux.out), lines (onWindows.out), "params");
        }

        // Texts through each kind of reader: levels with "inf", delay in ms,
        // a choice, the framework's default number, and unit trimming.
        const std::pair<const char*, const char*> typed[] = {
            { "DRY_LEVEL", "-inf" }, { "WET_LEVEL", "-6.5 dB" }, { "INPUT_LEVEL", "1e1" },
            { "RPIN6", "250 ms" },   { "RPIN6", "29.7" },        { "FEEDBACK_HPF", "120Hz" },
            { "FEEDBACK", "0.85" },  { "OVERSAMPLE", "4x" },     { "C3", "47 nF" },
            { "BRIGHTNESS", "33%" }, { "BOOST_ACTIVATED", "1" }, { "PASSTHROUGH", "off" },
        };

        for (const auto& [id, text] : typed)
        {
            const auto [onLinux, onWindows] = runBoth ("text", { id, text });
            // The exit codes are compared with each other and not with 0: a text that one side
            // refuses must be refused by the other as well.
            EXPECT_EQ (onLinux.exitCode, onWindows.exitCode) << id << " " << text << "\n" << describe (onWindows);
            expectSameLines (lines (onLinux.out), lines (onWindows.out), (juce::String ("text ") + id + " " + text).toRawUTF8());
        }
    }

    // A state saved on one platform restores on the other: both save the
    // same bytes, and each side reads the other's file to the same table.
    TEST_F (WindowsBuild, SavedStateIsTheSameOnBothPlatforms)
    {
        const auto onLinuxState = work.getChildFile ("state-linux.bin");
        const auto onWindowsState = work.getChildFile ("state-windows.bin");
        // Without this, a host that wrote nothing could pass on the file of an earlier run.
        onLinuxState.deleteFile();
        onWindowsState.deleteFile();

        // "file" is a placeholder at index 0, replaced by each side's own path. The settings that
        // follow are the same for both.
        const juce::StringArray sets { "file", "--set", "RPIN6=40", "--set", "FEEDBACK=0.6", "--set", "OVERSAMPLE=2",
                                       "--set", "DRY_LEVEL=-96", "--set", "C6=47", "--set", "BOOST_ACTIVATED=1",
                                       "--norm", "BRIGHTNESS=0.25" };
        const auto onLinux = runHost (Side::native, "state-save", sets, { { 0, onLinuxState } });
        const auto onWindows = runHost (Side::wine, "state-save", sets, { { 0, onWindowsState } });
        ASSERT_EQ (onLinux.exitCode, 0) << describe (onLinux);
        ASSERT_EQ (onWindows.exitCode, 0) << describe (onWindows);

        juce::MemoryBlock onLinuxBytes, onWindowsBytes;
        ASSERT_TRUE (onLinuxState.loadFileAsData (onLinuxBytes));
        ASSERT_TRUE (onWindowsState.loadFileAsData (onWindowsBytes));
        // Two files that were equally empty would satisfy the comparison below, so some content is
        // required first.
        EXPECT_GT (onWindowsBytes.getSize(), 9u);
        EXPECT_TRUE (onLinuxBytes == onWindowsBytes) << "the saved states differ";

        // Each side now loads the file that the other wrote. Lines starting with "state: " stay
        // out of the comparison, as the two sides were given different paths.
        const auto onLinuxReadsWindows = runHost (Side::native, "state-load", { "file" }, { { 0, onWindowsState } });
        const auto onWindowsReadsLinux = runHost (Side::wine, "state-load", { "file" }, { { 0, onLinuxState } });
        ASSERT_EQ (onLinuxReadsWindows.exitCode, 0) << describe (onLinuxReadsWindows);
        ASSERT_EQ (onWindowsReadsLinux.exitCode, 0) << describe (onWindowsReadsLinux);
        expectSameLines (linesWithout (onLinuxReadsWindows.out, { "state" }),
                         linesWithout (onWindowsReadsLinux.out, { "state" }), "state-load");
    }

    // One set of render options. The name becomes part of the output file names, the report and
    // the recorded property, so it has to be unique and fit for a file name.
    struct RenderCase
    {
        const char* name;
        juce::StringArray options;
    };

    // Both hosts render the same input with the same settings; the outputs
    // are compared sample by sample and the largest difference reported.
    TEST_F (WindowsBuild, RenderMatchesLinux)
    {
        const auto input = work.getChildFile ("input.wav");
        writeTestInput (input);

        const RenderCase cases[] = {
            { "default", {} },
            { "long-feedback", { "--set", "RPIN6=60", "--set", "FEEDBACK=0.8", "--set", "OVERSAMPLE=2", "--blocks", "512,77,1024" } },
            { "bright-boost-mono", { "--set", "BRIGHTNESS=80", "--set", "BOOST_ACTIVATED=1", "--set", "C3=47", "--mono", "--block", "64" } },
        };

        for (const auto& c : cases)
        {
            const auto onLinuxOut = work.getChildFile (juce::String ("render-") + c.name + "-linux.wav");
            const auto onWindowsOut = work.getChildFile (juce::String ("render-") + c.name + "-windows.wav");
            onLinuxOut.deleteFile();
            onWindowsOut.deleteFile();

            auto args = juce::StringArray { "--in", "in", "--out", "out" };
            // The options go after the file arguments, which keeps the placeholders at indexes 1
            // and 3 whatever a case adds.
            args.addArray (c.options);
            const auto onLinux = runHost (Side::native, "render", args, { { 1, input }, { 3, onLinuxOut } });
            const auto onWindows = runHost (Side::wine, "render", args, { { 1, input }, { 3, onWindowsOut } });
            ASSERT_EQ (onLinux.exitCode, 0) << c.name << "\n" << describe (onLinux);
            ASSERT_EQ (onWindows.exitCode, 0) << c.name << "\n" << describe (onWindows);

            const auto a = readWav (onLinuxOut), b = readWav (onWindowsOut);
            ASSERT_TRUE (a.read && b.read) << c.name;
            // The loop below reads both buffers within the bounds of the first, so the shapes must
            // agree before it starts.
            ASSERT_EQ (a.sampleRate, b.sampleRate) << c.name;
            ASSERT_EQ (a.buffer.getNumChannels(), b.buffer.getNumChannels()) << c.name;
            ASSERT_EQ (a.buffer.getNumSamples(), b.buffer.getNumSamples()) << c.name;

            float largest = 0.0f, peak = 0.0f;
            // The earliest differing frame over all channels, or -1 when there is none. If channel
            // 0 first differs at frame 500 and channel 1 at frame 20, it ends as 20.
            juce::int64 differing = 0, firstDifference = -1;

            for (int ch = 0; ch < a.buffer.getNumChannels(); ++ch)
                for (int i = 0; i < a.buffer.getNumSamples(); ++i)
                {
                    const auto x = a.buffer.getSample (ch, i), y = b.buffer.getSample (ch, i);
                    // A NaN would slip through the maximum below, since comparing with it is false
                    // and std::max then keeps the old value.
                    ASSERT_TRUE (std::isfinite (y)) << c.name << " channel " << ch << " sample " << i;
                    peak = std::max (peak, std::abs (x));

                    if (x != y)
                    {
                        ++differing;
                        largest = std::max (largest, std::abs (x - y));
                        if (firstDifference < 0 || i < firstDifference)
                            firstDifference = i;
                    }
                }

            // The largest difference relative to the peak of the Linux render: 0.0001 against a
            // peak of 0.5 is a ratio of 0.0002, about -74 dB. gainToDecibels stops at -100 dB by
            // default, so smaller ratios are reported as -100, and identical renders as minus
            // infinity.
            const auto relativeDb = largest > 0.0f ? juce::Decibels::gainToDecibels (largest / peak) : -std::numeric_limits<float>::infinity();
            // Without MARROWLIGHT_SAME_FLOAT_MATHS the size of the difference is reported but not
            // judged. A reader of the report has to notice when it grows.
            report ("render " + juce::String (c.name) + ": " + juce::String (a.buffer.getNumSamples()) + " frames x "
                    + juce::String (a.buffer.getNumChannels()) + " channels, peak " + juce::String (peak, 6)
                    + ", samples differing " + juce::String (differing) + ", first at frame " + juce::String (firstDifference)
                    + ", largest difference " + juce::String (largest, 9) + " (" + juce::String (relativeDb, 1) + " dB re peak)");
            RecordProperty (std::string ("largest_difference_") + c.name, juce::String (largest, 9).toStdString());
            // Two silent renders would match perfectly, so the reference must hold a signal.
            EXPECT_GT (peak, 0.01f) << c.name << ": the render is silent";

           #if MARROWLIGHT_SAME_FLOAT_MATHS
            // The same float maths on both sides: nothing else may differ.
            EXPECT_EQ (differing, 0) << c.name;
           #endif
        }
    }

    // The largest difference in any one colour channel, with alpha ignored: (200, 100, 50) against
    // (190, 140, 50) gives 40.
    int channelDistance (juce::Colour a, juce::Colour b)
    {
        return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                           std::abs ((int) a.getGreen() - (int) b.getGreen()),
                           std::abs ((int) a.getBlue() - (int) b.getBlue()) });
    }

    // A text of the editor's layout and the area it is drawn in, in the
    // editor's coordinates (the screenshots show the editor alone).
    struct LaidOutText
    {
        juce::String text;
        juce::Rectangle<int> area;
        bool isButton = false;
    };

    // Every text the editor shows when it opens, found in an editor built
    // here, whose layout is the one both screenshots were taken of. Texts
    // written later (the CPU readout) are empty here and left out.
    std::vector<LaidOutText> editorTexts()
    {
        PT2399EffectDSMProcessor processor;
        PT2399EffectEditor editor (processor);
        std::vector<LaidOutText> found;

        std::function<void (juce::Component&)> visit = [&] (juce::Component& parent)
        {
            for (auto* child : parent.getChildren())
            {
                if (! child->isVisible())
                    continue;

                const auto area = editor.getLocalArea (child, child->getLocalBounds());

                if (auto* label = dynamic_cast<juce::Label*> (child); label != nullptr && label->getText().isNotEmpty())
                    found.push_back ({ label->getText(), area, false });

                // Inside the outline that the look-and-feel draws round the button.
                if (auto* button = dynamic_cast<juce::TextButton*> (child); button != nullptr && button->getButtonText().isNotEmpty())
                    found.push_back ({ button->getButtonText(), area.reduced (3), true });

                visit (*child);
            }
        };

        visit (editor);
        return found;
    }

    // The box round the pixels of an area that stand out from its most
    // common colour: the drawn text.
    juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area)
    {
        area = area.getIntersection (image.getBounds());
        std::map<juce::uint32, int> counts;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                ++counts[image.getPixelAt (x, y).getARGB()];

        if (counts.empty())
            return {};

        const auto background = juce::Colour (std::max_element (counts.begin(), counts.end(),
                                                                 [] (auto& a, auto& b) { return a.second < b.second; })->first);
        int left = area.getRight(), right = area.getX() - 1, top = area.getBottom(), bottom = area.getY() - 1;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (channelDistance (image.getPixelAt (x, y), background) > 64)
                {
                    left = std::min (left, x);
                    right = std::max (right, x);
                    top = std::min (top, y);
                    bottom = std::max (bottom, y);
                }

        return right < left ? juce::Rectangle<int>() : juce::Rectangle<int> (left, top, right - left + 1, bottom - top + 1);
    }

    // The editor opens under Wine through the module's VST3 view, and its
    // film strips and layout land where they land on Linux. Its texts are
    // drawn in the same face at the same size: each one as wide as on
    // Linux, and the preset buttons' arrows as tall (a face without them
    // would show the button text cut short to "..").
    TEST_F (WindowsBuild, EditorOpensUnderWineAsOnLinux)
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display (scripts/windows.sh runs the checks under xvfb-run)";

        if (! runCommand ({ linuxHost.getFullPathName(), "help" }).out.contains ("screenshot <bundle>"))
            GTEST_SKIP() << "the host has no screenshot command";

        const auto linuxShot = work.getChildFile ("editor-linux.png");
        const auto windowsShot = work.getChildFile ("editor-windows.png");
        linuxShot.deleteFile();
        windowsShot.deleteFile();

        const auto onLinux = runHost (Side::native, "screenshot", { "png" }, { { 0, linuxShot } });
        const auto onWindows = runHost (Side::wine, "screenshot", { "png" }, { { 0, windowsShot } });
        ASSERT_EQ (onLinux.exitCode, 0) << describe (onLinux);
        ASSERT_EQ (onWindows.exitCode, 0) << describe (onWindows);

        const auto a = juce::ImageFileFormat::loadFrom (linuxShot);
        const auto b = juce::ImageFileFormat::loadFrom (windowsShot);
        ASSERT_TRUE (a.isValid() && b.isValid());
        EXPECT_EQ (b.getBounds(), juce::Rectangle<int> (0, 0, 678, 340));
        ASSERT_EQ (a.getBounds(), b.getBounds());

        int differing = 0;
        std::set<juce::uint32> colours;

        for (int y = 0; y < b.getHeight(); ++y)
            for (int x = 0; x < b.getWidth(); ++x)
            {
                colours.insert (b.getPixelAt (x, y).getARGB());
                differing += channelDistance (a.getPixelAt (x, y), b.getPixelAt (x, y)) > 32 ? 1 : 0;
            }

        const auto share = (double) differing / (double) (b.getWidth() * b.getHeight());
        report ("editor: " + juce::String (b.getWidth()) + " x " + juce::String (b.getHeight()) + ", "
                + juce::String ((int) colours.size()) + " colours under Wine, "
                + juce::String (100.0 * share, 2) + "% of pixels differ from Linux by more than 32 levels");
        EXPECT_GT (colours.size(), 100u) << "the window under Wine is nearly blank";

        const auto texts = editorTexts();
        EXPECT_TRUE (std::any_of (texts.begin(), texts.end(), [] (auto& t) { return t.text == "MARROWLIGHT"; }))
            << "the editor's texts were not found";
        int buttons = 0;

        for (const auto& t : texts)
        {
            const auto inkA = inkBounds (a, t.area), inkB = inkBounds (b, t.area);
            report ("text \"" + t.text + "\": drawn " + juce::String (inkA.getWidth()) + " x " + juce::String (inkA.getHeight())
                    + " on Linux, " + juce::String (inkB.getWidth()) + " x " + juce::String (inkB.getHeight()) + " under Wine");
            EXPECT_FALSE (inkA.isEmpty()) << t.text << ": nothing drawn on Linux";
            EXPECT_LE (std::abs (inkA.getWidth() - inkB.getWidth()), 2) << t.text << ": another width under Wine";

            if (t.isButton)
            {
                ++buttons;
                EXPECT_LE (std::abs (inkA.getHeight() - inkB.getHeight()), 2) << t.text << ": another glyph under Wine";
            }
        }

        EXPECT_EQ (buttons, 2) << "the preset buttons were not found";
    }
}
