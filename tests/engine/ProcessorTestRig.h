/*
 * Runs a PT2399EffectDSMProcessor without a host: parameters go in as real values, audio is
 * processed in place, and the waveform points it leaves are drained into a vector. The free
 * functions build input buffers, copy them and compare them bit for bit, so two rigs fed alike can
 * be checked against each other.
 */
#pragma once

#include "engine/PT2399EffectDSMProcessor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

// A processor driven the way a host drives it: real parameter values set
// through the parameters, audio in blocks, display points drained.
struct ProcessorRig
{
    std::unique_ptr<PT2399EffectDSMProcessor> processor = std::make_unique<PT2399EffectDSMProcessor>();
    juce::MidiBuffer midi;

    void set (const char* id, float realValue)
    {
        // An unknown id gives null. The assertion then leaves only this method; the calling test
        // runs on with the failure recorded.
        auto* p = processor->apvts.getParameter (id);
        ASSERT_NE (p, nullptr) << id;
        // The host-facing setter takes 0 to 1, so the real value first goes through the
        // parameter's own range.
        p->setValueNotifyingHost (p->convertTo0to1 (realValue));
    }

    void prepare (double rate, int blockSize) { processor->prepareToPlay (rate, blockSize); }

    void process (juce::AudioBuffer<float>& buffer) { processor->processBlock (buffer, midi); }

    // Runs the whole buffer through in consecutive blocks of blockSize.
    void processInBlocks (juce::AudioBuffer<float>& buffer, int blockSize)
    {
        for (int start = 0; start < buffer.getNumSamples(); start += blockSize)
        {
            // The last block may be shorter: 1000 samples in blocks of 256 end with 232. A
            // blockSize of 0 would never advance.
            const int n = std::min (blockSize, buffer.getNumSamples() - start);
            // This buffer only refers to the caller's samples from start on, so the output lands
            // in the caller's buffer.
            juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, n);
            process (block);
        }
    }

    std::vector<float> drain()
    {
        std::vector<float> points;
        float v = 0.0f;
        while (processor->popWaveformSample (v))
            points.push_back (v);
        return points;
    }
};

// Calls f for the whole of channel 0 before channel 1, which matters when f keeps state.
inline juce::AudioBuffer<float> makeBuffer (int channels, int samples, const std::function<float (int channel, int index)>& f)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, f (c, i));
    return b;
}

// Deterministic programme material: a tone per channel plus a little noise.
inline juce::AudioBuffer<float> programme (int channels, int samples, double rate, float amplitude = 0.4f)
{
    // The seed must not be 0, since the xorshift below would stay at 0. The state runs on across
    // channels, so their noise differs.
    uint32_t noise = 0x1234abcdu;
    return makeBuffer (channels, samples, [&] (int c, int i)
    {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        const double t = (double) i / rate;
        return amplitude * (float) std::sin (2.0 * 3.141592653589793 * (220.0 + 110.0 * c) * t)
               + 0.1f * amplitude * (float) ((double) (int32_t) noise / 2147483648.0);
    });
}

// Comparing bytes tells 0.0f from -0.0f and lets identical NaNs match, unlike ==.
inline bool sameSamples (const juce::AudioBuffer<float>& a, int channelA, const juce::AudioBuffer<float>& b, int channelB)
{
    if (a.getNumSamples() != b.getNumSamples())
        return false;
    for (int i = 0; i < a.getNumSamples(); ++i)
        if (std::memcmp (a.getReadPointer (channelA) + i, b.getReadPointer (channelB) + i, sizeof (float)) != 0)
            return false;
    return true;
}

inline juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& b)
{
    juce::AudioBuffer<float> c;
    c.makeCopyOf (b);
    return c;
}

// Channels 0 and 1 bit for bit, and the same display points.
inline void expectSameStereoOutput (const juce::AudioBuffer<float>& a, ProcessorRig& rigA,
                                    const juce::AudioBuffer<float>& b, ProcessorRig& rigB)
{
    EXPECT_TRUE (sameSamples (a, 0, b, 0));
    EXPECT_TRUE (sameSamples (a, 1, b, 1));
    // Draining empties both rigs, so only points since the last drain are compared.
    EXPECT_EQ (rigA.drain(), rigB.drain());
}
