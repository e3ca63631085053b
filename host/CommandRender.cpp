/*
 * Renders a WAV file or a generated signal through the plug-in offline, writes the result as a WAV
 * and prints levels and timing. The input is settled first, because its sample rate and channel
 * count decide how the session is opened and which layout is asked for. Parameter options are
 * applied next, then the plug-in is prepared, and one loop feeds it blocks in place, cutting them
 * where a timed parameter change falls. The output buffer is sized in advance for input plus tail,
 * and is written and measured after the loop has filled it. Failures to read or write audio leave
 * as HostError with ExitCode::audio.
 */
#include "AudioAnalysis.h"
#include "Commands.h"
#include "HostError.h"
#include "HostSession.h"
#include "TestSignals.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <iostream>

namespace
{
    struct RenderInput
    {
        juce::AudioBuffer<float> audio;
        double sampleRate = 48000.0;
        juce::String description;
    };

    RenderInput readWav (const juce::String& path)
    {
        // A relative path is resolved against the working directory; getChildFile takes an
        // absolute path as it stands.
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);

        if (! file.existsAsFile())
            throw HostError (ExitCode::audio, "no WAV file at " + file.getFullPathName());

        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            throw HostError (ExitCode::audio, "cannot read " + file.getFullPathName());

        // The reader owns the stream once it opens; on failure it deletes it.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (stream.release(), true));

        if (reader == nullptr)
            throw HostError (ExitCode::audio, file.getFullPathName() + " is not a WAV file this host can read");

        if (reader->numChannels != 1 && reader->numChannels != 2)
            throw HostError (ExitCode::audio, file.getFullPathName() + " has " + juce::String (reader->numChannels)
                                                  + " channels; mono or stereo only");

        // The rate becomes the plug-in's rate and later a divisor for the audio length, so zero
        // must not get past here.
        if (reader->sampleRate < 8000.0 || reader->sampleRate > 768000.0)
            throw HostError (ExitCode::audio, file.getFullPathName() + " has an unusable sample rate of " + juce::String (reader->sampleRate));

        // An hour at 768 kHz is far beyond any use here and still fits an int.
        if (reader->lengthInSamples > (juce::int64) 3600 * 768000)
            throw HostError (ExitCode::audio, file.getFullPathName() + " is too long");

        RenderInput input;
        input.sampleRate = reader->sampleRate;
        input.audio.setSize ((int) reader->numChannels, (int) reader->lengthInSamples);

        if (! reader->read (&input.audio, 0, (int) reader->lengthInSamples, 0, true, true))
            throw HostError (ExitCode::audio, "cannot read the samples of " + file.getFullPathName());

        input.description = "file " + file.getFullPathName() + ", " + juce::String (reader->bitsPerSample) + "-bit"
                          + (reader->usesFloatingPointData ? " float" : "") + ", "
                          + juce::String ((int) reader->numChannels) + " channels";
        return input;
    }

    // Averages the two channels, so equal samples of 1.0 and 1.0 stay at 1.0 instead of summing to
    // 2.0, while 0.8 and -0.8 cancel to 0. Audio with one channel is left as it is.
    void mixToMono (juce::AudioBuffer<float>& audio)
    {
        if (audio.getNumChannels() != 2)
            return;

        juce::AudioBuffer<float> mono (1, audio.getNumSamples());

        for (int i = 0; i < audio.getNumSamples(); ++i)
            mono.setSample (0, i, 0.5f * (audio.getSample (0, i) + audio.getSample (1, i)));

        audio = std::move (mono);
    }

    void writeWav (const juce::String& path, const juce::AudioBuffer<float>& audio, double sampleRate)
    {
        const auto file = juce::File::getCurrentWorkingDirectory().getChildFile (path);
        // FileOutputStream continues at the end of an existing file, so the old file has to go
        // first or the new WAV would be appended to it.
        file.deleteFile();
        auto stream = std::make_unique<juce::FileOutputStream> (file);

        if (! stream->openedOk())
            throw HostError (ExitCode::audio, "cannot write " + file.getFullPathName());

        juce::WavAudioFormat wav;
        // The stream is passed without giving it up: when no writer can be made, the unique_ptr
        // still holds it and closes it as the exception unwinds. A depth of 32 bits selects float
        // samples, so output peaks above 1.0 are stored unclipped.
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate,
                                                                              (unsigned int) audio.getNumChannels(),
                                                                              32, {}, 0));
        if (writer == nullptr)
            throw HostError (ExitCode::audio, "cannot make a 32-bit float WAV writer for " + file.getFullPathName());

        stream.release(); // the writer owns the stream now

        if (! writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()))
            throw HostError (ExitCode::audio, "cannot write the samples of " + file.getFullPathName());
    }

    juce::String joinBlockSizes (const std::vector<int>& sizes)
    {
        juce::StringArray items;

        for (auto size : sizes)
            items.add (juce::String (size));

        return items.joinIntoString (",");
    }
}

int runRender (const HostArguments& args)
{
    RenderInput input;

    if (args.inFile.isNotEmpty())
    {
        input = readWav (args.inFile);
    }
    else
    {
        input.sampleRate = args.sampleRate.value_or (48000.0);
        const auto seconds = args.seconds.value_or (defaultSignalSeconds (args.signal));
        input.audio = makeTestSignal (args.signal, input.sampleRate, seconds, args.mono ? 1 : 2);
        input.description = "signal " + args.signal + ", " + formatNormalised (seconds) + " s";
    }

    // A generated signal was already made with one channel, so this changes a stereo input file
    // alone.
    if (args.mono)
        mixToMono (input.audio);

    const auto channels = input.audio.getNumChannels();
    const auto blockSizes = args.blockSizes.empty() ? std::vector<int> { 512 } : args.blockSizes;
    // The list has at least one entry by now, which max_element needs before its result is
    // dereferenced. With sizes 64,512,100 the session, the preparation and the work buffer all get
    // 512, and no block in the loop exceeds it.
    const auto largestBlock = *std::max_element (blockSizes.begin(), blockSizes.end());

    HostSession session (args.positional[0], input.sampleRate, largestBlock);
    auto& instance = *session.instance;

    useLayout (instance, channels);

    // The changes during the render, in time order (ties in command-line
    // order), each at the sample where its time falls; IDs checked first.
    struct Change
    {
        juce::int64 sample;
        ParameterAssignment assignment;
    };

    std::vector<Change> changes;

    for (const auto& timed : args.timedAssignments)
    {
        session.parameters->find (timed.assignment.id);
        // Rounds to the nearest sample: 0.5 s at 48000 Hz is sample 24000.
        changes.push_back ({ std::llround (timed.seconds * input.sampleRate), timed.assignment });
    }

    std::stable_sort (changes.begin(), changes.end(), [] (const Change& a, const Change& b) { return a.sample < b.sample; });

    applyParameterOptions (instance, *session.parameters, args);

    if (args.inputOutFile.isNotEmpty())
        writeWav (args.inputOutFile, input.audio, input.sampleRate);

    // The plug-in is asked for its tail after the parameter options have been applied; an explicit
    // --tail, zero included, takes precedence.
    const auto tailSeconds = args.tailSeconds.value_or (instance.getTailLengthSeconds());
    const auto inputSamples = input.audio.getNumSamples();
    const auto tailSamples = (int) std::llround (tailSeconds * input.sampleRate);
    const auto totalSamples = inputSamples + tailSamples;

    instance.setNonRealtime (true);
    instance.prepareToPlay (input.sampleRate, largestBlock);

    juce::AudioBuffer<float> output (channels, totalSamples);
    juce::AudioBuffer<float> block (channels, largestBlock);
    juce::MidiBuffer midi;
    juce::int64 processTicks = 0;
    size_t nextSize = 0;
    size_t nextChange = 0;

    // Each pass must advance by at least one sample. Changes due at or before position are applied
    // first, so the next one lies strictly ahead and cutting at it cannot give an empty block.
    // With position 512, size 512 and a change at sample 700, the block is 188 samples long and
    // the change is applied at the start of the next. A change at or beyond the total length is
    // not applied, since the loop ends before reaching it.
    for (int position = 0; position < totalSamples;)
    {
        for (; nextChange < changes.size() && changes[nextChange].sample <= position; ++nextChange)
        {
            std::cout << "at sample " << position << ": ";
            setNormalisedValue (*session.parameters, changes[nextChange].assignment);
        }

        auto length = juce::jmin (blockSizes[nextSize], totalSamples - position);
        // The cycle moves on even when a change cuts the block short; the remainder is not made up
        // with the same size.
        nextSize = (nextSize + 1) % blockSizes.size();

        // A block ends where the next change falls.
        if (nextChange < changes.size())
            length = (int) juce::jmin ((juce::int64) length, changes[nextChange].sample - position);

        for (int c = 0; c < channels; ++c)
        {
            // Number of samples still to come from the input. With 1000 input samples, position
            // 512 and length 512 it is 488, leaving 24 of silence; in the tail the difference is
            // zero or negative and is limited to 0.
            const auto fromInput = juce::jlimit (0, length, inputSamples - position);
            // The buffer still holds the plug-in's output from the previous pass. Without
            // clearing, the tail would be fed that output again instead of silence.
            block.clear (c, 0, length);

            if (fromInput > 0)
                block.copyFrom (c, 0, input.audio, c, position, fromInput);
        }

        // A view onto the same memory with the exact length of this block, so the plug-in does not
        // process stale samples up to the largest size.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, length);
        midi.clear();

        // The clock covers processBlock alone; copying and parameter changes stay out of the
        // realtime factor.
        const auto start = juce::Time::getHighResolutionTicks();
        instance.processBlock (view, midi);
        processTicks += juce::Time::getHighResolutionTicks() - start;

        for (int c = 0; c < channels; ++c)
            output.copyFrom (c, position, view, c, 0, length);

        position += length;
    }

    instance.releaseResources();
    writeWav (args.outFile, output, input.sampleRate);

    const auto processSeconds = juce::Time::highResolutionTicksToSeconds (processTicks);
    const auto audioSeconds = (double) totalSamples / input.sampleRate;
    const auto inputLevels = measureLevels (input.audio, inputSamples);
    const auto outputLevels = measureLevels (output, totalSamples);

    // The realtime factor counts the tail as audio: 2 s of input and 0.5 s of tail processed in
    // 0.05 s give 50. When the clock measured no time at all it is reported as 0 to avoid the
    // division. The block sizes shown are those requested, not the pieces cut at parameter
    // changes.
    std::cout << "input: " << input.description << std::endl
              << "sample rate: " << formatNormalised (input.sampleRate) << std::endl
              << "layout: " << (channels == 1 ? "mono" : "stereo") << std::endl
              << "block sizes: " << joinBlockSizes (blockSizes) << " (largest " << largestBlock << ")" << std::endl
              << "input samples: " << inputSamples << std::endl
              << "tail samples: " << tailSamples << std::endl
              << "output: " << juce::File::getCurrentWorkingDirectory().getChildFile (args.outFile).getFullPathName()
              << " (32-bit float WAV, " << totalSamples << " samples, " << channels << " channels)" << std::endl
              << "input peak: " << describeLevel (inputLevels.peak) << std::endl
              << "input rms: " << describeLevel (inputLevels.rms) << std::endl
              << "output peak: " << describeLevel (outputLevels.peak) << std::endl
              << "output rms: " << describeLevel (outputLevels.rms) << std::endl
              << "output non-finite samples: " << outputLevels.nonFinite << std::endl
              << "process seconds: " << formatNormalised (processSeconds) << std::endl
              << "audio seconds: " << formatNormalised (audioSeconds) << std::endl
              << "realtime factor: " << formatNormalised (processSeconds > 0.0 ? audioSeconds / processSeconds : 0.0)
              << " (audio seconds per second of processing)" << std::endl;
    return 0;
}
