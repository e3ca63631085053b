#include "engine/PT2399EffectDSMProcessor.h"
#include "tests/editor/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

// What a host does while the user opens and closes the plug-in's window:
// its audio thread keeps calling processBlock and automating parameters,
// the message thread (this test's main thread) builds the editor, lets its
// timer and the attachments' updates run, paints it, saves and restores the
// state, and deletes the editor again.
// Under ThreadSanitizer this shows any data race between the two sides.

namespace
{
    // The host's audio thread: stereo noise in blocks of varying size, a
    // random parameter moved before every block, OVERSAMPLE switched now
    // and then. Counts blocks and non-finite samples.
    class AudioThread
    {
    public:
        explicit AudioThread (PT2399EffectDSMProcessor& p) : processor (p), thread ([this] { run(); }) {}

        ~AudioThread()
        {
            stop();
        }

        void stop()
        {
            running = false;
            if (thread.joinable())
                thread.join();
        }

        std::atomic<int> blocks { 0 };
        std::atomic<int> nonFiniteSamples { 0 };

    private:
        void run()
        {
            juce::Random random (2399);
            juce::AudioBuffer<float> buffer (2, maximumBlock);
            juce::MidiBuffer midi;
            auto& parameters = processor.getParameters();

            while (running)
            {
                const int n = 1 + random.nextInt (maximumBlock);
                buffer.setSize (2, n, false, false, true);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);

                auto* parameter = parameters[random.nextInt (parameters.size())];

                // The oversample switch rebuilds the models; keep it rare and
                // low so that the blocks stay quick.
                if (parameter == processor.apvts.getParameter (ParameterIDs::oversample))
                    parameter->setValueNotifyingHost ((float) random.nextInt (3) / 5.0f);
                else
                    parameter->setValueNotifyingHost (random.nextFloat());

                processor.processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            ++nonFiniteSamples;

                ++blocks;
            }
        }

        static constexpr int maximumBlock = 256;
        PT2399EffectDSMProcessor& processor;
        std::atomic<bool> running { true };
        std::thread thread;
    };

    // Runs the message loop for a while: timer ticks, attachment updates.
    void runMessageLoopFor (int milliseconds)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;

        while (juce::Time::getMillisecondCounter() < end)
        {
            dispatchPendingMessages();
            juce::Thread::sleep (1);
        }
    }
}

TEST (EditorWhileProcessing, OpenAndCloseRepeatedlyWhileAudioRunsAndParametersMove)
{
    PT2399EffectDSMProcessor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 256);
    processor.prepareToPlay (48000.0, 256);

    AudioThread audio (processor);

    for (int round = 0; round < 12; ++round)
    {
        SCOPED_TRACE (round);

        // As the framework's wrapper opens the view.
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (processor.getActiveEditor(), editor.get());

        runMessageLoopFor (40);
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        EXPECT_EQ (snapshot.getWidth(), editor->getWidth());

        // The host saves and restores the project while the view is open.
        juce::MemoryBlock state;
        processor.getStateInformation (state);
        processor.setStateInformation (state.getData(), (int) state.getSize());
        runMessageLoopFor (10);

        editor.reset();
        EXPECT_EQ (processor.getActiveEditor(), nullptr);
        dispatchPendingMessages();
    }

    // Make sure the audio side really ran alongside.
    const int blocksSoFar = audio.blocks.load();
    while (audio.blocks.load() < blocksSoFar + 10)
        std::this_thread::yield();

    audio.stop();
    EXPECT_GT (audio.blocks.load(), 0);
    EXPECT_EQ (audio.nonFiniteSamples.load(), 0);

    for (auto* parameter : processor.getParameters())
        EXPECT_TRUE (std::isfinite (parameter->getValue())) << parameter->getName (64);
}
