#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Settings and signals shared by the model's identity tests and its
// benchmarks, so that both drive the two models the same way.
namespace ModelWorkload
{
    struct Settings
    {
        float rpin6 = 10.0f;
        float feedbackHpf = 10.0f;
        float feedback = 0.5f;
        float c3 = 100.0f;
        float c6 = 100.0f;
        float brightness = 0.5f;
        bool boost = true;
    };

    // The setters in the order block processing calls them, once per block.
    template <typename Model>
    void applySettings (Model& model, const Settings& s)
    {
        model.setBrightness (s.brightness);
        model.setBoostActivated (s.boost);
        model.setFeedbackHpf (s.feedbackHpf);
        model.setRpin6 (s.rpin6);
        model.setFeedback (s.feedback);
        model.setC3 (s.c3);
        model.setC6 (s.c6);
    }

    // Every setting at its extremes (C3/C6 also past their 150 nF clamp),
    // plus one ordinary mid setting.
    inline const std::vector<Settings>& extremeSettings()
    {
        static const std::vector<Settings> table {
            { 10.0f,  10.0f,  0.5f, 100.0f, 100.0f, 0.5f, true  },
            { 0.5f,   440.0f, 2.0f, 22.0f,  22.0f,  0.0f, false },
            { 100.0f, 10.0f,  0.0f, 150.0f, 150.0f, 1.0f, true  },
            { 0.5f,   10.0f,  2.0f, 200.0f, 200.0f, 1.0f, true  },
            { 100.0f, 440.0f, 0.0f, 22.0f,  200.0f, 0.0f, false },
            { 37.3f,  120.0f, 1.1f, 47.0f,  68.0f,  0.3f, true  },
            { 0.5f,   440.0f, 0.0f, 150.0f, 22.0f,  1.0f, false },
        };
        return table;
    }

    // A deterministic test signal: segments of noise, sines, clicks,
    // silence and loud (clipping) noise, different for each seed.
    class Signal
    {
    public:
        Signal (uint32_t seed, double sampleRate) : state (seed | 1u), rate (sampleRate) {}

        float next()
        {
            const auto segmentLength = (int64_t) (rate * 0.125);
            const auto segment = (int) ((position / segmentLength + seedOffset()) % 6);
            const double t = (double) position / rate;
            ++position;

            switch (segment)
            {
                case 0:  return 0.5f * noise();
                case 1:  return 0.8f * (float) std::sin (2.0 * 3.141592653589793 * 440.0 * t);
                case 2:  return (position % (int64_t) (rate * 0.02)) == 0 ? 1.0f : 0.0f;
                case 3:  return 0.0f;
                case 4:  return 4.0f * noise();
                default: return 2.0f * (float) std::sin (2.0 * 3.141592653589793 * 3100.0 * t) + 0.05f * noise();
            }
        }

        void fill (float* out, int n)
        {
            for (int i = 0; i < n; ++i)
                out[i] = next();
        }

    private:
        uint32_t state;
        double rate;
        int64_t position = 0;

        int64_t seedOffset() const noexcept { return (int64_t) (initialSeed % 6u); }

        float noise()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return (float) (int32_t) state * 4.656612873077392578125e-10f;
        }

        const uint32_t initialSeed = state;
    };
}
