// The two-tone dither effect, checked pixel by pixel on small images drawn
// into a transparent destination.

#include "editor/PT2399EffectEditor.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
    using Effect = PT2399EffectEditor::TwotoneDitherEffect;

    constexpr juce::uint32 black = 0xff000000;
    constexpr juce::uint32 grey202 = 0xffcacaca;
    constexpr juce::uint32 white = 0xffffffff;

    // A grey (v, v, v) has luma v.
    juce::Colour grey (int v, juce::uint8 alpha = 255)
    {
        return juce::Colour ((juce::uint8) v, (juce::uint8) v, (juce::uint8) v, alpha);
    }

    juce::Image makeImage (int w, int h, const std::function<juce::Colour (int, int)>& colourAt)
    {
        juce::Image image (juce::Image::ARGB, w, h, true);

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.setPixelAt (x, y, colourAt (x, y));

        return image;
    }

    juce::Image uniform (int v, int size = 8)
    {
        return makeImage (size, size, [v] (int, int) { return grey (v); });
    }

    // Two columns: the tested luma on the left, a contrasting one on the
    // right, so that every left pixel sits on a full edge (contrast >= 34).
    // Row 0 has matrix entry 0, row 3 entry 15.
    juce::Image edgeColumn (int v)
    {
        return makeImage (2, 4, [v] (int x, int) { return grey (x == 0 ? v : (v < 128 ? 255 : 0)); });
    }

    juce::Image apply (juce::Image source, float strength, float alpha = 1.0f,
                       juce::Colour background = juce::Colours::transparentBlack)
    {
        const auto w = source.isValid() ? source.getWidth() : 4;
        const auto h = source.isValid() ? source.getHeight() : 4;
        juce::Image dest (juce::Image::ARGB, w, h, true);
        dest.clear (dest.getBounds(), background);

        {
            juce::Graphics g (dest);
            Effect effect;
            effect.strength = strength;
            effect.applyEffect (source, g, 1.0f, alpha);
        }

        return dest;
    }

    juce::uint32 argb (const juce::Image& image, int x, int y)
    {
        return image.getPixelAt (x, y).getARGB();
    }

    int bayer (int x, int y)
    {
        static constexpr int matrix[4][4] { { 0, 8, 2, 10 }, { 12, 4, 14, 6 }, { 3, 11, 1, 9 }, { 15, 7, 13, 5 } };
        return matrix[y & 3][x & 3];
    }

    void expectPattern (const juce::Image& image, juce::uint32 litColour, const std::function<bool (int, int)>& lit)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                EXPECT_EQ (argb (image, x, y), lit (x, y) ? litColour : black) << "at (" << x << ", " << y << ")";
    }
}

TEST (TwotoneDitherEffect, StrengthAtOrBelowTheFloorDrawsTheSourceUnchanged)
{
    const auto source = makeImage (6, 5, [] (int x, int y) { return juce::Colour ((juce::uint8) (40 * x), (juce::uint8) (50 * y), 77); });

    for (const auto strength : { -1.0f, 0.0f, 0.001f })
    {
        SCOPED_TRACE (strength);
        const auto out = apply (source, strength);

        for (int y = 0; y < source.getHeight(); ++y)
            for (int x = 0; x < source.getWidth(); ++x)
                EXPECT_EQ (argb (out, x, y), argb (source, x, y)) << "at (" << x << ", " << y << ")";
    }
}

TEST (TwotoneDitherEffect, StrengthBelowOneBlendsTheDitherOverTheSource)
{
    // Luma 128 still dithers to a checkerboard at half strength; each tone
    // lands half-way over the source grey.
    const auto out = apply (uniform (128), 0.5f);

    for (int y = 0; y < 8; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const auto pixel = out.getPixelAt (x, y);
            const auto expected = (x + y) % 2 == 0 ? (128 + 202) / 2 : 128 / 2;
            EXPECT_EQ (pixel.getAlpha(), 255);
            EXPECT_NEAR (pixel.getRed(), expected, 2) << "at (" << x << ", " << y << ")";
            EXPECT_NEAR (pixel.getGreen(), expected, 2);
            EXPECT_NEAR (pixel.getBlue(), expected, 2);
        }
    }
}

TEST (TwotoneDitherEffect, StrengthTwoWidensTheDitherAndThreeActsAsTwo)
{
    // Flat luma 100: black throughout at strength 1, but at strength 2 the
    // thresholds of matrix entries 0, 1 and 2 drop below it.
    expectPattern (apply (uniform (100), 1.0f), grey202, [] (int, int) { return false; });

    for (const auto strength : { 2.0f, 3.0f })
    {
        SCOPED_TRACE (strength);
        expectPattern (apply (uniform (100), strength), grey202, [] (int x, int y) { return bayer (x, y) <= 2; });

        // On a full edge the band widens to 44..212: luma 50 at entry 0 is lit
        // and luma 200 at entry 15 is not, the reverse of strength 1.
        EXPECT_EQ (argb (apply (edgeColumn (50), strength), 0, 0), white);
        EXPECT_EQ (argb (apply (edgeColumn (200), strength), 0, 3), black);
    }

    EXPECT_EQ (argb (apply (edgeColumn (50), 1.0f), 0, 0), black);
    EXPECT_EQ (argb (apply (edgeColumn (200), 1.0f), 0, 3), white);
}

TEST (TwotoneDitherEffect, BandLimitsOnAFullEdgeAtStrengthOne)
{
    // Entry 0 has threshold 0 and entry 15 threshold 255 on a full edge, so
    // only the band limits decide these pixels.
    struct Case { int luma; int row; juce::uint32 expected; };

    for (const auto& c : { Case { 64, 0, black }, Case { 65, 0, white },
                           Case { 191, 3, black }, Case { 192, 3, white } })
    {
        SCOPED_TRACE (c.luma);
        EXPECT_EQ (argb (apply (edgeColumn (c.luma), 1.0f), 0, c.row), c.expected);
    }
}

TEST (TwotoneDitherEffect, UniformAreasAtStrengthOne)
{
    struct Case { int luma; std::function<bool (int, int)> lit; };

    const Case cases[] {
        { 105, [] (int, int) { return false; } },
        { 106, [] (int x, int y) { return bayer (x, y) == 0; } },
        { 128, [] (int x, int y) { return (x + y) % 2 == 0; } },
        { 150, [] (int x, int y) { return bayer (x, y) != 15; } },
        { 151, [] (int, int) { return true; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.luma);
        expectPattern (apply (uniform (c.luma), 1.0f), grey202, c.lit);
    }
}

TEST (TwotoneDitherEffect, ContrastTwelveKeepsGreyAndThirteenTurnsWhite)
{
    // Luma 220 is lit whatever the threshold; only the tone changes.
    for (const auto& [contrast, tone] : { std::pair { 12, grey202 }, std::pair { 13, white } })
    {
        SCOPED_TRACE (contrast);
        const auto out = apply (makeImage (2, 1, [c = contrast] (int x, int) { return grey (x == 0 ? 220 : 220 - c); }), 1.0f);
        EXPECT_EQ (argb (out, 0, 0), tone);
        EXPECT_EQ (argb (out, 1, 0), grey202);   // compared with itself: flat
    }
}

TEST (TwotoneDitherEffect, EveryPixelKeepsItsAlpha)
{
    const juce::uint8 alphas[] { 0, 1, 64, 128, 200, 255 };
    const auto source = makeImage (6, 2, [&] (int x, int y) { return grey (y == 0 ? 220 : 30, alphas[x]); });
    const auto out = apply (source, 1.0f);

    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ (out.getPixelAt (x, y).getAlpha(), alphas[x]) << "at (" << x << ", " << y << ")";

    EXPECT_EQ (argb (out, 0, 0), 0u);
    EXPECT_EQ (argb (out, 0, 1), 0u);
}

TEST (TwotoneDitherEffect, SinglePixelImageFollowsTheFlatRule)
{
    EXPECT_EQ (argb (apply (uniform (128, 1), 1.0f), 0, 0), grey202);
    EXPECT_EQ (argb (apply (uniform (105, 1), 1.0f), 0, 0), black);

    const auto halfTransparent = apply (makeImage (1, 1, [] (int, int) { return grey (240, 128); }), 1.0f);
    EXPECT_EQ (halfTransparent.getPixelAt (0, 0).getAlpha(), 128);
}

TEST (TwotoneDitherEffect, InvalidImageDrawsNothing)
{
    for (const auto strength : { -1.0f, 0.5f, 1.0f })
    {
        SCOPED_TRACE (strength);
        const auto out = apply (juce::Image(), strength, 1.0f, juce::Colours::red);

        for (int y = 0; y < out.getHeight(); ++y)
            for (int x = 0; x < out.getWidth(); ++x)
                EXPECT_EQ (argb (out, x, y), juce::Colours::red.getARGB());
    }
}
