/*
 * Turns the command line into a checked HostArguments and holds the help text. A single pass over
 * the arguments converts each option's value as it is met and notes which options were given.
 * Checks that depend on the command follow: which options it accepts, how many arguments it takes
 * and which combinations make sense. Numbers all go through parseNumber, and the small parse
 * helpers add their own range rules on top. Errors are thrown as HostError, with the usage exit
 * code for a malformed command line and the parameter exit code for a bad parameter value; files
 * and parameter IDs are not looked up at this stage.
 */
#include "HostArguments.h"
#include "HostError.h"

#include <cmath>
#include <cstdlib>
#include <locale>
#include <sstream>

namespace
{
    // The helpers dereference an optional right after a check that ends here, so this must throw
    // and not return.
    [[noreturn]] void usageError (const juce::String& message)
    {
        throw HostError (ExitCode::usage, message + " (see marrowlight-host --help)");
    }

    // Splits at the first '=', so "gain=0.5" gives the ID "gain" and the value 0.5. The ID is kept
    // as typed, without trimming.
    ParameterAssignment parseAssignment (const juce::String& option, const juce::String& text, bool normalised)
    {
        // One test covers both bad forms: -1 when there is no '=' and 0 when nothing stands before
        // it.
        const auto equals = text.indexOfChar ('=');

        if (equals <= 0)
            usageError (option + " needs ID=value, got \"" + text + "\"");

        ParameterAssignment assignment;
        assignment.id = text.substring (0, equals);
        assignment.normalised = normalised;

        // Further '=' signs stay in the value, so "gain=1=2" fails as a number. From here on the
        // form is right and the content wrong, hence the parameter exit code instead of the usage
        // one.
        const auto valueText = text.substring (equals + 1);
        const auto value = parseNumber (valueText);

        if (! value.has_value())
            throw HostError (ExitCode::parameter, option + " " + assignment.id + ": \"" + valueText + "\" is not a number");

        // A value in real units passes unchecked, because the parameter's range is not known while
        // parsing.
        if (normalised && (*value < 0.0 || *value > 1.0))
            throw HostError (ExitCode::parameter, option + " " + assignment.id + ": a normalised value lies in 0..1, got " + valueText);

        assignment.value = *value;
        return assignment;
    }

    // "SECONDS:ID=x" of a --norm-at.
    TimedAssignment parseTimedAssignment (const juce::String& option, const juce::String& text)
    {
        // The first colon ends the time: "0.5:gain=0.25" gives 0.5 s and "gain=0.25". A missing
        // colon (-1) and an empty time (0) are both refused.
        const auto colon = text.indexOfChar (':');

        if (colon <= 0)
            usageError (option + " needs SECONDS:ID=x, got \"" + text + "\"");

        const auto seconds = parseNumber (text.substring (0, colon));

        if (! seconds.has_value() || *seconds < 0.0)
            usageError (option + " needs a non-negative time in seconds before the colon, got \"" + text + "\"");

        return { *seconds, parseAssignment (option, text.substring (colon + 1), true) };
    }

    // Zero is the caller's choice: --tail 0 asks for no tail and is accepted, while --seconds 0 or
    // --rate 0 would leave no signal to make and is refused.
    double parsePositive (const juce::String& option, const juce::String& text, bool allowZero)
    {
        const auto value = parseNumber (text);

        if (! value.has_value() || *value < 0.0 || (! allowZero && *value == 0.0))
            usageError (option + " needs a " + juce::String (allowZero ? "non-negative" : "positive") + " number, got \"" + text + "\"");

        return *value;
    }

    // Both limits are inclusive. They are tested before the cast, so the double is known to fit an
    // int. A value counts as whole by its size and not its spelling: "1e2" is 100, while "2.5" is
    // refused.
    int parseCount (const juce::String& option, const juce::String& text, int lowest, int highest)
    {
        const auto value = parseNumber (text);

        if (! value.has_value() || *value < lowest || *value > highest || std::floor (*value) != *value)
            usageError (option + " needs a whole number from " + juce::String (lowest) + " to " + juce::String (highest)
                        + ", got \"" + text + "\"");

        return (int) *value;
    }

    // The lower limit matters to the render loop, which advances by the block size and would stand
    // still on zero. The text may be a single item of a --blocks list, so the message speaks of
    // sizes in the plural.
    int parseBlockSize (const juce::String& option, const juce::String& text)
    {
        const auto value = parseNumber (text);

        if (! value.has_value() || *value < 1.0 || *value > 1048576.0 || std::floor (*value) != *value)
            usageError (option + " needs whole block sizes from 1 to 1048576, got \"" + text + "\"");

        return (int) *value;
    }
}

// Accepts text that is a finite number from end to end, apart from surrounding spaces, and gives
// nullopt for everything else. Callers therefore need no checks of their own for NaN or infinity.
std::optional<double> parseNumber (const juce::String& text)
{
    const auto trimmed = text.trim().toStdString();

    if (trimmed.empty())
        return std::nullopt;

    // The classic locale, so that a decimal point is always '.'.
    std::istringstream stream (trimmed);
    stream.imbue (std::locale::classic());
    double value = 0.0;
    stream >> value;

    // Reading a number up to the last character sets eof, so its absence shows that something was
    // left over: "12abc" stops at 'a' and "1,5" at the comma. A number too large for a double,
    // such as 1e999, sets fail.
    if (stream.fail() || ! stream.eof() || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

// Options may stand before, between or after the positional arguments, but the command has to come
// first. When an option with a single value is repeated, the last one wins; --set, --norm and
// --norm-at accumulate.
HostArguments parseArguments (const juce::StringArray& args)
{
    HostArguments result;

    if (args.isEmpty())
        usageError ("no command given");

    result.command = args[0];

    // Folded into one name so that the tests for help below need a single spelling.
    if (result.command == "--help" || result.command == "-h")
        result.command = "help";

    // A new command needs an entry here, and further down its own options and argument count where
    // they differ from the defaults (the parameter options and one argument).
    const juce::StringArray knownCommands { "help", "info", "params", "text", "state-save", "state-load", "render",
                                            "screenshot", "editor-cycles", "validate" };

    if (! knownCommands.contains (result.command))
        usageError ("unknown command \"" + result.command + "\"");

    bool optionsEnded = false;
    // Both options write to blockSizes and the later one replaces the earlier, so the list alone
    // cannot show that both were given.
    bool sawBlock = false, sawBlocks = false;
    // Names are gathered here and judged after the loop, so that a --help further along still wins
    // over an option that does not suit the command.
    juce::StringArray optionsGiven;

    for (int i = 1; i < args.size(); ++i)
    {
        const auto& arg = args[i];

        // Two dashes make an option, so typed text such as "-6 dB" passes as an argument. Text
        // that itself starts with two dashes needs a "--" before it.
        if (optionsEnded || ! arg.startsWith ("--"))
        {
            result.positional.add (arg);
            continue;
        }

        if (arg == "--")
        {
            // The marker itself is dropped; a second "--" after it counts as an ordinary argument.
            optionsEnded = true;
            continue;
        }

        if (arg == "--help")
        {
            // Parsing goes on, so a malformed or unknown option after --help is still reported.
            result.command = "help";
            continue;
        }

        // Placed after the tests for "--" and --help, which every command takes and which
        // therefore appear in no list of allowed options.
        optionsGiven.addIfNotAlreadyThere (arg);

        if (arg == "--mono")
        {
            result.mono = true;
            continue;
        }

        if (arg == "--xvfb")
        {
            result.xvfb = true;
            continue;
        }

        // Has to agree with the chain of comparisons below: an option listed here but not handled
        // there would have its value consumed without effect.
        static const juce::StringArray valueOptions { "--set", "--norm", "--norm-at", "--state", "--in", "--out", "--input-out", "--signal",
                                                      "--seconds", "--rate", "--block", "--blocks", "--tail",
                                                      "--width", "--height", "--render-seconds", "--cycles", "--only" };

        if (! valueOptions.contains (arg))
            usageError ("unknown option " + arg);

        if (i + 1 >= args.size())
            usageError (arg + " needs a value");

        // Takes the next argument whatever it looks like and steps over it, so a value may begin
        // with dashes. In "--tail --mono" the text "--mono" is read as the tail length and refused
        // as a number.
        const auto value = args[++i];

        // Both kinds go into one list, each with its normalised flag, because they are applied in
        // command-line order; separate lists would lose that order.
        if (arg == "--set" || arg == "--norm")
            result.assignments.push_back (parseAssignment (arg, value, arg == "--norm"));
        else if (arg == "--norm-at")
            result.timedAssignments.push_back (parseTimedAssignment (arg, value));
        else if (arg == "--state")
            result.stateFile = value;
        else if (arg == "--in")
            result.inFile = value;
        else if (arg == "--out")
            result.outFile = value;
        else if (arg == "--input-out")
            result.inputOutFile = value;
        else if (arg == "--signal")
            result.signal = value;
        else if (arg == "--seconds")
            result.seconds = parsePositive (arg, value, false);
        else if (arg == "--rate")
            result.sampleRate = parsePositive (arg, value, false);
        else if (arg == "--tail")
            result.tailSeconds = parsePositive (arg, value, true);
        else if (arg == "--block")
        {
            sawBlock = true;
            result.blockSizes = { parseBlockSize (arg, value) };
        }
        else if (arg == "--blocks")
        {
            sawBlocks = true;
            // A repeated --blocks starts afresh instead of adding to the sizes of the one before.
            result.blockSizes.clear();

            // Empty items are kept as tokens, so "64,,32" is refused by parseBlockSize instead of
            // being read as two sizes. An empty value yields no items and is caught by the check
            // after the loop.
            for (const auto& item : juce::StringArray::fromTokens (value, ",", ""))
                result.blockSizes.push_back (parseBlockSize (arg, item));

            if (result.blockSizes.empty())
                usageError ("--blocks needs a comma-separated list of block sizes");
        }
        else if (arg == "--width")
            result.width = parseCount (arg, value, 1, 16384);
        else if (arg == "--height")
            result.height = parseCount (arg, value, 1, 16384);
        else if (arg == "--cycles")
            result.cycles = parseCount (arg, value, 1, 10000);
        else if (arg == "--render-seconds")
            result.renderSeconds = parsePositive (arg, value, true);
        else if (arg == "--only")
            result.only = value;
    }

    // Leaves before the checks on options and arguments, so "render --help" works without a bundle
    // or an output file.
    if (result.command == "help")
        return result;

    const bool isRender = result.command == "render";

    // The options each command takes beyond --set, --norm and --state.
    const juce::StringArray audioOptions { "--in", "--out", "--input-out", "--signal", "--seconds", "--rate", "--block",
                                           "--blocks", "--tail", "--mono", "--norm-at" };
    // The first three are also in audioOptions, being shared with render. The overlap decides
    // which message an unsuitable option gets below.
    const juce::StringArray editorAudioOptions { "--signal", "--rate", "--block", "--xvfb" };
    const juce::StringArray parameterOptions { "--set", "--norm", "--state" };
    // A copy to be extended for the command; info, params, text and the state commands keep it as
    // it is.
    juce::StringArray allowed (parameterOptions);

    if (isRender)
    {
        allowed.addArray (audioOptions);
    }
    else if (result.command == "screenshot" || result.command == "editor-cycles")
    {
        allowed.addArray (editorAudioOptions);
        allowed.addArray (result.command == "screenshot" ? juce::StringArray { "--width", "--height", "--render-seconds" }
                                                         : juce::StringArray { "--cycles" });
    }
    else if (result.command == "validate")
    {
        // Assigned, not added to: validate takes none of the parameter options.
        allowed = juce::StringArray { "--xvfb", "--only" };
    }

    for (const auto& option : optionsGiven)
    {
        if (allowed.contains (option))
            continue;

        // The hint is given for options that belong to render alone. With info, --tail gets it,
        // but --block is said not to apply to info, since the editor commands take it too.
        if (audioOptions.contains (option) && ! editorAudioOptions.contains (option))
            usageError ("the audio options belong to the render command");

        usageError (option + " does not apply to " + result.command);
    }

    // --state has passed the check above because it is among the parameter options, so this
    // command has to turn it away separately.
    if (result.command == "state-load" && result.stateFile.isNotEmpty())
        usageError ("state-load takes its state file as an argument, not with --state");

    // The counts include the bundle: text takes the bundle, an ID and the typed text. The exact
    // match lets runRender index the positional arguments without checking their number.
    const int wanted = result.command == "text" ? 3
                     : (result.command == "state-save" || result.command == "state-load" || result.command == "screenshot") ? 2
                     : 1;

    if (result.positional.size() != wanted)
        usageError (result.command + " takes " + juce::String (wanted) + " argument(s), got " + juce::String (result.positional.size()));

    if (isRender)
    {
        if (sawBlock && sawBlocks)
            usageError ("give either --block or --blocks");

        if (result.outFile.isEmpty())
            usageError ("render needs --out <file.wav>");

        // Comparing the two flags for equality catches both mistakes at once: neither source
        // given, or both.
        if (result.inFile.isNotEmpty() == result.signal.isNotEmpty())
            usageError ("render needs exactly one of --in <file.wav> and --signal click|sine|pluck|silence");

        if (result.inFile.isNotEmpty() && (result.sampleRate || result.seconds))
            usageError ("--rate and --seconds apply to generated signals; a WAV brings its own");
    }

    // Applies to the editor commands as well as to render. An empty name means that no signal was
    // chosen and is left to the command's default.
    if (result.signal.isNotEmpty() && ! juce::StringArray { "click", "sine", "pluck", "silence" }.contains (result.signal))
        usageError ("unknown signal \"" + result.signal + "\" (click, sine, pluck or silence)");

    return result;
}

juce::String helpText()
{
    // A raw string, printed with its line breaks and columns as they stand. The options, limits
    // and defaults it names are set in code elsewhere, so a change to the lists above has to be
    // repeated here by hand.
    return R"(marrowlight-host: a command-line VST3 host (JUCE VST3 hosting). It loads a
.vst3 bundle by path through the module's factory, as a DAW does.

usage: marrowlight-host <command> <arguments> [options]

commands
  info <bundle>                    identity, factory classes and their ids, MIDI,
                                   buses, accepted and refused layouts, programs
  params <bundle>                  every parameter in host order (tab-separated table)
  text <bundle> <ID> <typed text>  convert typed text through the parameter ID
  state-save <bundle> <file>       write the plug-in's saved state to file
  state-load <bundle> <file>       restore file into a fresh instance (after its
                                   --set/--norm), then print every parameter (value
                                   from the saved state, and text); exit 4 when the
                                   plug-in does not take the file
  render <bundle> --out <out.wav> (--in <in.wav> | --signal click|sine|pluck|silence)
                                   run audio through the plug-in, block by block
  screenshot <bundle> <out.png>    open the plug-in's editor in a window, as a
                                   DAW does, and save a PNG of it (with --signal
                                   or --render-seconds while audio runs through)
  editor-cycles <bundle>           open and close the editor repeatedly while
                                   audio runs; report parameters changed and
                                   heap blocks left behind; exit 8 on a fault
  validate <bundle> [--only TEXT]  the checks a demanding DAW makes, one line
                                   each, closing "N passed, N failed"; exit 8
                                   when any fails (--only: those naming TEXT)
  help, --help, -h                 this text

options for every command (they act on the new instance, in this order;
state-load applies --set/--norm before its file)
  --state <file>    restore a saved state first
  --set ID=value    set a parameter in real units (dB, kOhm, Hz, nF, %, choice
                    index, 0/1), by editing the PARAM element in the plug-in's
                    saved state and restoring it
  --norm ID=x       set a parameter's normalised value 0..1 through the hosted
                    parameter; --set and --norm apply in command-line order

render options
  --in <file.wav>      input WAV, mono or stereo, any rate and bit depth;
                       the plug-in runs at the file's rate
  --signal <name>      generated input instead: click (one sample of 0.5 at
                       0.1 s), sine (440 Hz, -12 dBFS), pluck (a plucked-
                       string phrase, 7 notes in 1.6 s) or silence
  --seconds S          length of a generated signal (default 1, pluck 2)
  --rate R             sample rate of a generated signal (default 48000)
  --block N            block size (default 512)
  --blocks N,N,...     block sizes used in turn, cycled (uneven blocks)
  --mono               mono in and out (a stereo input file is mixed down)
  --tail S             seconds run after the input ends (default: the
                       plug-in's tail length)
  --input-out <file>   also write the input as it goes in (after --mono),
                       32-bit float, without the tail
  --norm-at S:ID=x     during the render, S seconds after its start: set a
                       parameter's normalised value through the hosted
                       parameter, as automation between blocks does (the
                       block is cut there); repeatable, applied in time order
  The output is a 32-bit float WAV at the same rate and channel count.

editor options (screenshot, editor-cycles)
  --signal <name>      audio that runs, looped and in real time, while the
                       editor is open (screenshot: none unless given;
                       editor-cycles: pluck); --rate R and --block N set its
                       sample rate (48000) and block size (512)
  --render-seconds S   screenshot: seconds the editor shows the audio before
                       the capture (default 2 with --signal)
  --width W --height H screenshot: the captured area from the editor's top
                       left (default: the editor's own size)
  --cycles N           editor-cycles: how many times (default 20)
  --xvfb               use a private virtual display (Xvfb) even when
                       DISPLAY is set; without DISPLAY one is always used
                       (validate takes it too)

output
  Plain text on stdout: "key: value" lines; params, state-save and
  state-load print a table, a header row and tab-separated columns:
  index id vst_id name default default_text normalised value text
  (value: the real value as stored in the saved state; "-" where none).

exit codes
  0 ok, 1 bad command line, 2 missing or broken bundle, 3 unknown parameter
  ID or bad value, 4 unreadable state file or a state the plug-in did not
  take, 5 unreadable or unsuitable WAV or an output file not written, 6 the
  plug-in refused a request, 7 no display to be had or the editor's window
  could not be read, 8 a check failed (validate, editor-cycles).
  Errors go to stderr as "error: <message>".
)";
}
