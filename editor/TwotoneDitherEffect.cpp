// The two-tone ordered-dither image effect: every pixel becomes black or a
// light tone, decided by a 4 x 4 Bayer matrix. Flat regions get the panel's
// grey and a threshold pattern squeezed towards the middle; edges get white
// and the full pattern. The editor holds one and sets it on no component.

#include "editor/PT2399EffectEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace
{
    constexpr int bayerMatrix4x4[16] {
         0,  8,  2, 10,
        12,  4, 14,  6,
         3, 11,  1,  9,
        15,  7, 13,  5
    };

    constexpr juce::uint8 flatTone = 202;   // the editor's panel grey
    constexpr juce::uint8 edgeTone = 255;

    int lumaOf (juce::Colour colour) noexcept
    {
        // The weights add up to 256, so the shift leaves 0..255.
        return (54 * (int) colour.getRed() + 183 * (int) colour.getGreen() + 19 * (int) colour.getBlue()) >> 8;
    }

    // Halves away from zero, unlike juce::roundToInt.
    int roundHalfAway (float value) noexcept
    {
        return (int) std::round (value);
    }

    void drawAtOrigin (juce::Graphics& g, const juce::Image& image, float opacity)
    {
        g.setOpacity (opacity);
        g.drawImageAt (image, 0, 0, false);
    }
}

PT2399EffectEditor::TwotoneDitherEffect::~TwotoneDitherEffect() = default;

void PT2399EffectEditor::TwotoneDitherEffect::applyEffect (juce::Image& sourceImage, juce::Graphics& destContext,
                                                           float /*scaleFactor*/, float alpha)
{
    if (! sourceImage.isValid())
        return;

    if (strength < 0.0f)
    {
        drawAtOrigin (destContext, sourceImage, alpha);
        return;
    }

    const auto s = std::min (strength, 2.0f);

    if (s <= 0.001f)
    {
        drawAtOrigin (destContext, sourceImage, alpha);
        return;
    }

    const auto width = sourceImage.getWidth();
    const auto height = sourceImage.getHeight();

    // Each pixel's luma is read three times (itself, as a right and as a
    // lower neighbour), so it is taken once.
    std::vector<int> luma ((size_t) width * (size_t) height);

    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            luma[(size_t) y * (size_t) width + (size_t) x] = lumaOf (sourceImage.getPixelAt (x, y));

    const auto lumaAt = [&] (int x, int y) { return luma[(size_t) y * (size_t) width + (size_t) x]; };

    juce::Image output (juce::Image::ARGB, width, height, true);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            const auto l = lumaAt (x, y);
            const auto lRight = lumaAt (std::min (x + 1, width - 1), y);
            const auto lDown = lumaAt (x, std::min (y + 1, height - 1));
            const auto contrast = std::max (std::abs (l - lRight), std::abs (l - lDown));

            const auto edge = juce::jlimit (0.0f, 1.0f, (float) (contrast - 6) / 28.0f);
            const auto amount = (edge * 0.65f + 0.35f) * s;
            const auto excess = std::max (amount - 1.0f, 0.0f);
            const auto spread = excess * 20.0f;
            const auto lo = roundHalfAway (64.0f - spread);
            const auto hi = roundHalfAway (spread + 192.0f);

            bool lit;

            if (l <= lo)
            {
                lit = false;
            }
            else if (l >= hi)
            {
                lit = true;
            }
            else
            {
                const auto t = (l - lo) * 255 / (hi - lo);
                const auto m = bayerMatrix4x4[((y & 3) << 2) | (x & 3)];
                const auto d = (m * 255 + 7) / 15;
                const auto c = juce::jlimit (0.0f, 1.0f, amount);
                const auto gain = excess * 0.35f + 1.0f;
                const auto threshold = juce::jlimit (0, 255, roundHalfAway (((float) d - 128.0f) * c * gain + 128.0f));
                lit = t >= threshold;
            }

            const auto tone = lit ? (edge < 0.22f ? flatTone : edgeTone) : (juce::uint8) 0;
            output.setPixelAt (x, y, juce::Colour (tone, tone, tone, sourceImage.getPixelAt (x, y).getAlpha()));
        }
    }

    if (s < 1.0f)
    {
        drawAtOrigin (destContext, sourceImage, alpha);
        drawAtOrigin (destContext, output, s * alpha);
    }
    else
    {
        drawAtOrigin (destContext, output, alpha);
    }
}
