/*
 * Starts the host program as a child process and turns what it prints and writes into values a
 * test can compare. runHost supplies the built bundle and passes on to runHostOn, whose captured
 * text value() and table() then parse. readWav and writeWav carry audio between files and float
 * buffers, usually inside a TempFolder. Trouble comes back as data rather than exceptions: exit
 * code -1, "<missing>", no rows or an empty buffer.
 */
#include "HostProcess.h"

juce::File hostProgram()
{
    return juce::File (MARROWLIGHT_HOST_PATH);
}

juce::File builtBundle()
{
    // Three levels up from the module: a/b/c/module gives a.
    return juce::File (MARROWLIGHT_MODULE_PATH).getParentDirectory().getParentDirectory().getParentDirectory();
}

juce::String HostRun::value (const juce::String& key) const
{
    // The colon belongs to the prefix, so the key "output" does not match a line "output level:
    // 3".
    const auto prefix = key + ": ";

    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (prefix))
            return line.substring (prefix.length());

    return "<missing>";
}

std::vector<juce::StringPairArray> HostRun::table() const
{
    std::vector<juce::StringPairArray> rows;
    juce::StringArray columns;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto cells = juce::StringArray::fromTokens (line, "\t", "");

        if (cells.size() > 1 && cells[0] == "index")
        {
            columns = cells;
            continue;
        }

        // Skips text before the header, lines with another number of cells and lines whose first
        // cell is not a number.
        if (columns.isEmpty() || cells.size() != columns.size() || ! cells[0].containsOnly ("0123456789"))
            continue;

        juce::StringPairArray row;

        for (int i = 0; i < columns.size(); ++i)
            row.set (columns[i], cells[i]);

        rows.push_back (row);
    }

    return rows;
}

HostRun runHostOn (const juce::String& bundlePath, const juce::String& command, const juce::StringArray& args)
{
    juce::StringArray commandLine { hostProgram().getFullPathName(), command, bundlePath };
    commandLine.addArray (args);

    HostRun run;
    juce::ChildProcess process;

    if (! process.start (commandLine, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        run.output = "could not start " + commandLine.joinIntoString (" ");
        return run;
    }

    // Reading comes before waiting: a child that fills the pipe would block, and waiting first
    // would then never end.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (-1);
    run.exitCode = (int) process.getExitCode();
    return run;
}

HostRun runHost (const juce::String& command, const juce::StringArray& args)
{
    return runHostOn (builtBundle().getFullPathName(), command, args);
}

TempFolder::TempFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("marrowlight-e2e-" + juce::Uuid().toString()))
{
    folder.createDirectory();
}

TempFolder::~TempFolder()
{
    folder.deleteRecursively();
}

WavData readWav (const juce::File& file)
{
    WavData data;
    auto stream = file.createInputStream();

    if (stream == nullptr)
        return data;

    juce::WavAudioFormat wav;
    // The reader takes over the stream, and the true flag deletes it if opening fails, so
    // release() leaks nothing.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

    if (reader == nullptr)
        return data;

    data.sampleRate = reader->sampleRate;
    data.bitsPerSample = reader->bitsPerSample;
    data.floatingPoint = reader->usesFloatingPointData;
    data.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&data.audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return data;
}

void writeWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate, int bitsPerSample)
{
    // An output stream on an existing file appends, so the old file must go first.
    file.deleteFile();
    juce::WavAudioFormat wav;
    auto stream = file.createOutputStream();
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                          (unsigned int) audio.getNumChannels(),
                                                                          bitsPerSample, {}, 0));
    if (writer != nullptr)
    {
        // The writer owns the stream once it exists; releasing earlier would leak it on failure.
        stream.release();
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
}
