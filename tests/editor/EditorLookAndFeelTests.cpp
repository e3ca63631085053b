/*
 * Checks the editor's look-and-feel classes by drawing into off-screen images and reading the
 * pixels back. Film strips are made so that the red value of a drawn pixel gives its frame number,
 * which lets the tests check frame choice, placement and scaling without reference pictures. Where
 * a strip is unusable, the output must equal that of a plain LookAndFeel_V4 pixel for pixel. The
 * knob ring is measured in polar coordinates around the knob's centre, and the font class is
 * checked through the fonts it returns.
 */
#include "editor/PT2399EffectEditor.h"

#include <BinaryData.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using Editor = PT2399EffectEditor;

// JUCE measures rotary angles clockwise from the top, so this is 225° to 495°, a sweep of 270°. On
// the screen angles used below, 0° pointing right and 90° down, the ends are 135° and 45°.
constexpr float rotaryStart = juce::MathConstants<float>::pi * 1.25f;
constexpr float rotaryEnd = juce::MathConstants<float>::pi * 2.75f;

// A strip of solid frames; frame i is opaque with red = i, so a drawn pixel
// names the frame it came from.
juce::Image makeStrip (int frameWidth, int frameHeight, int numFrames)
{
    // Frames are stacked downwards, so frame i starts at row i * frameHeight.
    juce::Image strip (juce::Image::ARGB, frameWidth, frameHeight * numFrames, true);
    juce::Graphics g (strip);

    for (int i = 0; i < numFrames; ++i)
    {
        // The frame number has to fit in eight bits; the longest strip used here has 129 frames.
        // Full opacity keeps the red value exact when it is read back.
        g.setColour (juce::Colour ((juce::uint8) i, (juce::uint8) 0x40, (juce::uint8) 0x80, (juce::uint8) 0xff));
        g.fillRect (0, i * frameHeight, frameWidth, frameHeight);
    }

    return strip;
}

juce::Image render (int width, int height, const std::function<void (juce::Graphics&)>& draw)
{
    // Cleared to transparent, so any pixel with alpha was put there by the callback. The blank and
    // bounds checks depend on that.
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Checked first so that the loops index both images within the same limits.
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight())
        return false;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                return false;

    return true;
}

bool isBlank (const juce::Image& image)
{
    return sameImage (image, juce::Image (juce::Image::ARGB, image.getWidth(), image.getHeight(), true));
}

// The smallest rectangle holding every pixel that is more than half opaque.
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    // Stays empty if no pixel qualifies. The alpha limit keeps faint antialiased edges from
    // widening the result.
    juce::Rectangle<int> bounds;

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > 128)
                bounds = bounds.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                          : bounds.getUnion ({ x, y, 1, 1 });

    return bounds;
}

int frameShownAt (const juce::Image& image, int x, int y)
{
    const auto pixel = image.getPixelAt (x, y);
    // An undrawn pixel also has red 0 and would pass for frame 0, so anything not fully opaque
    // gives -1.
    return pixel.getAlpha() == 0xff ? (int) pixel.getRed() : -1;
}

//==============================================================================
TEST (FilmStripLookAndFeel, SetFilmStripDividesIntoSquareFrames)
{
    struct Case { int width, height, frames, frameHeight; };

    // The frame height is the strip's width and the count is height / width rounded down: 6500 /
    // 64 gives 101 and the last 36 rows go unused. A strip shorter than one frame, 64 x 32, gives
    // zero for both.
    for (const auto& c : { Case { 64, 8256, 129, 64 }, Case { 64, 6500, 101, 64 }, Case { 222, 28638, 129, 222 },
                           Case { 64, 32, 0, 0 }, Case { 10, 10, 1, 10 } })
    {
        Editor::FilmStripLookAndFeel lnf;
        // Set before the strip so the last check shows that loading a strip leaves this flag
        // alone.
        lnf.drawRing = true;
        lnf.setFilmStrip (juce::Image (juce::Image::ARGB, c.width, c.height, true));
        EXPECT_EQ (lnf.numFrames, c.frames) << c.width << " x " << c.height;
        EXPECT_EQ (lnf.frameHeight, c.frameHeight) << c.width << " x " << c.height;
        EXPECT_TRUE (lnf.drawRing);
    }

    // A null image must clear the values left by the strip before it, not just replace the
    // picture.
    Editor::FilmStripLookAndFeel lnf;
    lnf.setFilmStrip (makeStrip (4, 4, 3));
    lnf.setFilmStrip (juce::Image());
    EXPECT_FALSE (lnf.filmStrip.isValid());
    EXPECT_EQ (lnf.numFrames, 0);
    EXPECT_EQ (lnf.frameHeight, 0);
}

struct FrameCase
{
    int numFrames;
    float position;
    int expectedFrame;
};

// The frame is position * (numFrames - 1), rounded and kept within the strip. With 3 frames,
// 0.2499 gives 0.4998 and frame 0, while 0.25 gives 0.5 and frame 1; 1.5 ends at the last frame,
// 128.
const std::vector<FrameCase> frameCases {
    { 129, 0.0f, 0 },
    { 129, 1.0f, 128 },
    { 129, 0.5f, 64 },
    { 22, 0.5f, 11 },      // 21 × 0.5 = 10.5 rounds away from zero
    { 129, -0.25f, 0 },
    { 129, 1.5f, 128 },
    { 3, 0.2499f, 0 },
    { 3, 0.25f, 1 },
    { 1, 0.7f, 0 },
};

TEST (FilmStripLookAndFeel, RotaryFrameFollowsPosition)
{
    juce::Slider slider;

    for (const auto& c : frameCases)
    {
        Editor::FilmStripLookAndFeel lnf;
        // Frames have the same size as the drawing area, so the sampled pixel is not blended by
        // scaling.
        lnf.setFilmStrip (makeStrip (4, 4, c.numFrames));

        const auto image = render (4, 4, [&] (juce::Graphics& g)
        {
            lnf.drawRotarySlider (g, 0, 0, 4, 4, c.position, rotaryStart, rotaryEnd, slider);
        });

        EXPECT_EQ (frameShownAt (image, 2, 2), c.expectedFrame) << c.numFrames << " frames at " << c.position;
    }
}

TEST (FilmStripLookAndFeel, KnobIsASquareCentredInItsArea)
{
    struct Case { int frameSize, x, y, width, height; juce::Rectangle<int> expected; };

    Editor::FilmStripLookAndFeel lnf;
    juce::Slider slider;

    // The side is the smaller of width and height and the spare length is split evenly: for 100 x
    // 60 at x = 7 the left edge is 7 + (100 - 60) / 2 = 27.
    for (const auto& c : { Case { 60, 7, 5, 100, 60, { 27, 5, 60, 60 } },
                           Case { 60, 7, 5, 60, 100, { 7, 25, 60, 60 } },
                           Case { 30, 7, 5, 100, 60, { 27, 5, 60, 60 } },   // scaled up
                           Case { 60, 0, 0, 61, 61, { 0, 0, 61, 61 } } })
    {
        lnf.setFilmStrip (makeStrip (c.frameSize, c.frameSize, 5));

        const auto image = render (120, 120, [&] (juce::Graphics& g)
        {
            lnf.drawRotarySlider (g, c.x, c.y, c.width, c.height, 0.5f, rotaryStart, rotaryEnd, slider);
        });

        EXPECT_EQ (opaqueBounds (image), c.expected) << c.width << " x " << c.height;
        // Position 0.5 over five frames gives 4 * 0.5 = 2.
        EXPECT_EQ (frameShownAt (image, c.expected.getCentreX(), c.expected.getCentreY()), 2);
    }
}

//==============================================================================
// The ring and its ticks, measured from a knob whose frames are transparent.
struct RingPicture
{
    juce::Image image;
    float centreX, centreY;

    // Returns the strongest alpha within 4° of the given angle and between the two radii, or 0 if
    // nothing was drawn there. A high value proves a mark is present, and 0 proves the whole patch
    // is empty.
    float maxAlphaNear (float screenAngleDegrees, float minRadius, float maxRadius) const
    {
        float best = 0.0f;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                // Half a pixel is added so that distances are taken from the pixel's centre, not
                // its corner.
                const auto dx = (float) x + 0.5f - centreX;
                const auto dy = (float) y + 0.5f - centreY;
                const auto r = std::hypot (dx, dy);
                const auto angle = juce::radiansToDegrees (std::atan2 (dy, dx));
                auto diff = std::fmod (std::abs (angle - screenAngleDegrees), 360.0f);
                // Takes the shorter way round: a pixel at -179° and a target of 180° differ by
                // 359°, which becomes 1°.
                diff = std::min (diff, 360.0f - diff);

                if (r >= minRadius && r <= maxRadius && diff <= 4.0f)
                    best = std::max (best, (float) image.getPixelAt (x, y).getAlpha());
            }

        return best;
    }

    // Screen angles (degrees, 0 to 360) of the marks inside the ring.
    std::vector<float> tickAngles() const
    {
        std::vector<float> lit;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto dx = (float) x + 0.5f - centreX;
                const auto dy = (float) y + 0.5f - centreY;
                const auto r = std::hypot (dx, dy);

                // These radii fit a knob of size 62, whose ring lies at radius 30. The band stops
                // short of the ring line, so only the ticks can light it.
                if (r >= 25.5f && r <= 28.5f && image.getPixelAt (x, y).getAlpha() > 0)
                {
                    auto angle = juce::radiansToDegrees (std::atan2 (dy, dx));
                    // Folded into 0 to 360 so the angles sort in one run; -47.25° becomes 312.75°.
                    // A tick lying across 0° would be split in two, but the expected ticks are far
                    // from it.
                    lit.push_back (angle < 0.0f ? angle + 360.0f : angle);
                }
            }

        // The grouping below compares each angle only with the one before it, so it needs sorted
        // input.
        std::sort (lit.begin(), lit.end());

        // Group neighbouring angles; each group is one tick.
        std::vector<std::vector<float>> groups;

        for (auto a : lit)
        {
            // A gap of more than 10° starts a new tick. The expected ticks are at least 90° apart,
            // while the pixels of one tick lie close together.
            if (groups.empty() || a - groups.back().back() > 10.0f)
                groups.emplace_back();

            groups.back().push_back (a);
        }

        std::vector<float> means;

        for (const auto& group : groups)
        {
            float sum = 0.0f;

            for (auto a : group)
                sum += a;

            // Groups are created only when an angle is about to be added, so the size is never
            // zero here.
            means.push_back (sum / (float) group.size());
        }

        return means;
    }
};

RingPicture drawRingedKnob (const juce::String& componentID, int x, int y, int size, bool drawRing = true)
{
    Editor::FilmStripLookAndFeel lnf;
    // Three transparent 10 x 10 frames: the strip counts as usable, so there is no fallback
    // drawing, yet the knob itself leaves no pixels and what remains is the ring.
    lnf.setFilmStrip (juce::Image (juce::Image::ARGB, 10, 30, true));
    lnf.drawRing = drawRing;

    juce::Slider slider;
    // The drawing code picks the extra tick by this ID, so it has to be set before rendering.
    slider.setComponentID (componentID);

    // The four spare pixels on the right and bottom leave room to notice drawing outside the
    // knob's area.
    auto image = render (x + size + 4, y + size + 4, [&] (juce::Graphics& g)
    {
        lnf.drawRotarySlider (g, x, y, size, size, 0.3f, rotaryStart, rotaryEnd, slider);
    });

    return { image, (float) x + (float) size * 0.5f, (float) y + (float) size * 0.5f };
}

TEST (FilmStripLookAndFeel, RingCoversTheArcAndLeavesTheGapAtTheBottom)
{
    const auto picture = drawRingedKnob ("RPIN6", 3, 5, 62);

    // Ring radius 30 around (x + 31, y + 31); the arc spans every screen
    // angle except the 90° gap around straight down.
    for (float angle : { -90.0f, 0.0f, 180.0f, 160.0f, 20.0f, -45.0f })
        EXPECT_GT (picture.maxAlphaNear (angle, 29.0f, 31.0f), 200.0f) << angle;

    // With the 4° tolerance these patches reach from 66° to 114°, well inside the gap between 45°
    // and 135°. The radii take in both the ring and the tick band.
    for (float angle : { 90.0f, 70.0f, 110.0f })
        EXPECT_EQ (picture.maxAlphaNear (angle, 20.0f, 33.0f), 0.0f) << angle;

    // Nothing may be drawn inside or outside the ring line at the top, which bounds its thickness.
    EXPECT_EQ (picture.maxAlphaNear (-90.0f, 0.0f, 24.0f), 0.0f);
    EXPECT_EQ (picture.maxAlphaNear (-90.0f, 32.0f, 40.0f), 0.0f);

    // The ring's colour, taken where the ring covers most of a pixel.
    juce::Colour top;

    // The ring's top edge is expected near y = 5 + 31 - 30 = 6, so twelve rows in the centre
    // column are enough to find its strongest pixel.
    for (int y = 0; y < 12; ++y)
        if (picture.image.getPixelAt (3 + 31, y).getAlpha() > top.getAlpha())
            top = picture.image.getPixelAt (3 + 31, y);

    EXPECT_GT (top.getAlpha(), 150);

    // The tolerance covers the rounding that comes from storing translucent colours premultiplied
    // by alpha.
    for (auto component : { top.getRed(), top.getGreen(), top.getBlue() })
        EXPECT_NEAR ((int) component, 0xae, 3);
}

TEST (FilmStripLookAndFeel, TicksMarkTheArcEndsAndTheCapacitorDefault)
{
    struct Case { const char* componentID; std::vector<float> angles; };

    // The extra tick at 312.75° lies (312.75 - 135) / 270, about 0.658, of the way along the arc.
    // "c3", "C33" and the empty ID show that the match is exact and case-sensitive.
    for (const auto& c : { Case { "RPIN6", { 45.0f, 135.0f } },
                           Case { "C3", { 45.0f, 135.0f, 312.75f } },
                           Case { "C6", { 45.0f, 135.0f, 312.75f } },
                           Case { "c3", { 45.0f, 135.0f } },
                           Case { "C33", { 45.0f, 135.0f } },
                           Case { "", { 45.0f, 135.0f } } })
    {
        const auto angles = drawRingedKnob (c.componentID, 0, 0, 62).tickAngles();
        // The loop below indexes both lists, so a missing or extra tick has to end the test first.
        ASSERT_EQ (angles.size(), c.angles.size()) << c.componentID;

        for (size_t i = 0; i < angles.size(); ++i)
            EXPECT_NEAR (angles[i], c.angles[i], 2.0f) << c.componentID;
    }
}

TEST (FilmStripLookAndFeel, RingNeedsMoreThanEightPixels)
{
    for (int size : { 8, 9, 20 })
    {
        // The knob's frames are transparent, so any pixel in the first picture must come from the
        // ring. Size 8 still draws none and size 9 is the first that does.
        const auto withRing = drawRingedKnob ("C3", 1, 1, size, true).image;
        const auto withoutRing = drawRingedKnob ("C3", 1, 1, size, false).image;

        EXPECT_TRUE (isBlank (withoutRing)) << size;
        EXPECT_EQ (isBlank (withRing), size <= 8) << size;
    }
}

//==============================================================================
// Each look-and-feel without a usable strip draws exactly as LookAndFeel_V4.
enum class StripFault { nullImage, noFrames, noFrameHeight };

const StripFault stripFaults[] { StripFault::nullImage, StripFault::noFrames, StripFault::noFrameHeight };

template <typename LookAndFeel>
void configureFaultyStrip (LookAndFeel& lnf, StripFault fault, int numFrames, int frameHeight)
{
    // Only one of the three values is spoilt at a time, so each condition for a usable strip is
    // tested by itself. The fields are set directly because setFilmStrip() would work out the
    // counts from the image and undo the mismatch.
    lnf.filmStrip = fault == StripFault::nullImage ? juce::Image() : makeStrip (24, frameHeight, numFrames);
    lnf.numFrames = fault == StripFault::noFrames ? 0 : numFrames;
    lnf.frameHeight = fault == StripFault::noFrameHeight ? 0 : frameHeight;
}

TEST (FilmStripLookAndFeel, WithoutUsableStripDrawsAsLookAndFeelV4)
{
    for (auto fault : stripFaults)
    {
        Editor::FilmStripLookAndFeel lnf;
        configureFaultyStrip (lnf, fault, 3, 24);
        // Switched on to show that the fallback leaves out the ring as well.
        lnf.drawRing = true;
        juce::LookAndFeel_V4 reference;

        juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        slider.setComponentID ("C3");
        slider.setRange (0.0, 1.0);
        slider.setValue (0.4);

        const auto draw = [&] (juce::LookAndFeel_V4& l)
        {
            // V4 looks up colours through the slider, so the slider has to use the same
            // look-and-feel that draws it.
            slider.setLookAndFeel (&l);
            auto image = render (70, 70, [&] (juce::Graphics& g)
            {
                l.drawRotarySlider (g, 2, 3, 62, 62, 0.4f, rotaryStart, rotaryEnd, slider);
            });
            slider.setLookAndFeel (nullptr);
            return image;
        };

        const auto ours = draw (lnf);
        // Two blank pictures would also compare equal, so this makes sure something was drawn.
        EXPECT_FALSE (isBlank (ours));
        EXPECT_TRUE (sameImage (ours, draw (reference))) << (int) fault;
    }
}

TEST (FilmStripSliderLookAndFeel, WithoutUsableStripOrVerticalStyleDrawsAsLookAndFeelV4)
{
    struct Case { StripFault fault; bool usable; juce::Slider::SliderStyle style; };
    std::vector<Case> cases;

    // These cases use a vertical style, so the faulty strip alone must cause the fallback.
    for (auto fault : stripFaults)
        cases.push_back ({ fault, false, juce::Slider::LinearVertical });

    // Here the strip is good and the style alone must cause the fallback; the fault value is not
    // used.
    cases.push_back ({ StripFault::nullImage, true, juce::Slider::LinearHorizontal });
    cases.push_back ({ StripFault::nullImage, true, juce::Slider::LinearBar });

    for (const auto& c : cases)
    {
        Editor::FilmStripSliderLookAndFeel lnf;

        if (c.usable)
        {
            lnf.filmStrip = makeStrip (24, 166, 3);
            lnf.numFrames = 3;
            lnf.frameHeight = 166;
        }
        else
        {
            configureFaultyStrip (lnf, c.fault, 3, 166);
        }

        // A valid track is present in each case, so the comparison also fails if the track is
        // painted under the fallback.
        lnf.trackImage = makeStrip (12, 153, 1);
        juce::LookAndFeel_V4 reference;

        juce::Slider slider (c.style, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3);
        slider.setSize (180, 180);

        const auto draw = [&] (juce::LookAndFeel_V4& l)
        {
            slider.setLookAndFeel (&l);
            auto image = render (180, 180, [&] (juce::Graphics& g)
            {
                l.drawLinearSlider (g, 4, 4, 170, 170, 60.0f, 4.0f, 174.0f, c.style, slider);
            });
            slider.setLookAndFeel (nullptr);
            return image;
        };

        const auto ours = draw (lnf);
        EXPECT_FALSE (isBlank (ours));
        EXPECT_TRUE (sameImage (ours, draw (reference))) << (int) c.fault << " style " << (int) c.style;
    }
}

TEST (FilmStripToggleButtonLookAndFeel, WithoutUsableStripDrawsAsLookAndFeelV4)
{
    for (auto fault : stripFaults)
    {
        // Both states are drawn because V4 adds a tick mark only when the button is on.
        for (bool on : { false, true })
        {
            Editor::FilmStripToggleButtonLookAndFeel lnf;
            configureFaultyStrip (lnf, fault, 2, 33);
            juce::LookAndFeel_V4 reference;

            juce::ToggleButton button ("Boost");
            button.setSize (80, 27);
            button.setToggleState (on, juce::dontSendNotification);

            const auto draw = [&] (juce::LookAndFeel_V4& l)
            {
                button.setLookAndFeel (&l);
                auto image = render (80, 27, [&] (juce::Graphics& g) { l.drawToggleButton (g, button, true, false); });
                button.setLookAndFeel (nullptr);
                return image;
            };

            const auto ours = draw (lnf);
            EXPECT_FALSE (isBlank (ours));
            EXPECT_TRUE (sameImage (ours, draw (reference))) << (int) fault << " on " << on;
        }
    }
}

//==============================================================================
TEST (FilmStripSliderLookAndFeel, FrameFollowsTheSliderValueNotThePositionArguments)
{
    struct Case { int numFrames; double minimum, maximum, skew, value; int expectedFrame; };

    // The frame comes from the slider's proportion of its length. With skew 0.5, the value 25 of
    // 100 gives 0.25 ^ 0.5 = 0.5, hence frame 128 * 0.5 = 64; without the skew it would be 32.
    for (const auto& c : { Case { 67, 0.0, 1.0, 1.0, 0.0, 0 },
                           Case { 67, 0.0, 1.0, 1.0, 1.0, 66 },
                           Case { 67, 0.0, 1.0, 1.0, 0.5, 33 },
                           Case { 22, 0.0, 1.0, 1.0, 0.5, 11 },
                           Case { 129, 0.0, 100.0, 0.5, 25.0, 64 } })   // skewed: proportion 0.5
    {
        Editor::FilmStripSliderLookAndFeel lnf;
        lnf.filmStrip = makeStrip (4, 6, c.numFrames);
        lnf.numFrames = c.numFrames;
        lnf.frameHeight = 6;

        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        // Has to come before setValue(), which limits the value to the current range; 25 would not
        // fit in the default range of 0 to 10.
        slider.setRange (c.minimum, c.maximum);
        slider.setSkewFactor (c.skew);
        slider.setValue (c.value);

        const auto image = render (4, 6, [&] (juce::Graphics& g)
        {
            // The position arguments are the same in each case, so a frame chosen from them could
            // not follow the expected column.
            lnf.drawLinearSlider (g, 0, 0, 4, 6, 1.0f, 5.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });

        EXPECT_EQ (frameShownAt (image, 2, 3), c.expectedFrame) << c.numFrames << " frames, value " << c.value;
    }
}

TEST (FilmStripSliderLookAndFeel, FrameAndTrackPlacement)
{
    // Frames with a transparent inside, so the track shows through.
    juce::Image strip (juce::Image::ARGB, 24, 166 * 2, true);
    {
        juce::Graphics g (strip);
        g.setColour (juce::Colours::red);
        // A one-pixel outline on both frames, so the placement checks hold whichever frame is
        // chosen.
        g.drawRect (0, 0, 24, 166);
        g.drawRect (0, 166, 24, 166);
    }

    juce::Image track (juce::Image::ARGB, 12, 153, true);
    track.clear (track.getBounds(), juce::Colours::blue);

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);

    for (bool withTrack : { true, false })
    {
        Editor::FilmStripSliderLookAndFeel lnf;
        lnf.filmStrip = strip;
        lnf.numFrames = 2;
        lnf.frameHeight = 166;
        lnf.trackImage = withTrack ? track : juce::Image();

        const auto image = render (40, 180, [&] (juce::Graphics& g)
        {
            // The bar style shows that the strip is not limited to LinearVertical.
            lnf.drawLinearSlider (g, 3, 4, 24, 166, 0.0f, 0.0f, 0.0f, juce::Slider::LinearBarVertical, slider);
        });

        // Opposite corners of the frame: (3, 4) and (3 + 23, 4 + 165). The pixel diagonally beyond
        // must stay clear.
        EXPECT_EQ (image.getPixelAt (3, 4).getARGB(), 0xffff0000u);
        EXPECT_EQ (image.getPixelAt (26, 169).getARGB(), 0xffff0000u);
        EXPECT_EQ (image.getPixelAt (27, 170).getAlpha(), 0);

        const auto trackColour = withTrack ? 0xff0000ffu : 0u;
        // The track is centred in the area with halves rounded down: x = 3 + (24 - 12) / 2 = 9 and
        // y = 4 + 13 / 2 = 10, so it ends at column 20 and row 162.
        EXPECT_EQ (image.getPixelAt (9, 10).getARGB(), trackColour);
        EXPECT_EQ (image.getPixelAt (20, 162).getARGB(), trackColour);
        EXPECT_EQ (image.getPixelAt (8, 10).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (21, 162).getAlpha(), 0);
        EXPECT_EQ (image.getPixelAt (9, 163).getAlpha(), 0);
    }
}

TEST (FilmStripSliderLookAndFeel, FrameIsLimitedToTheAreaAndCentred)
{
    struct Case { int width, height; juce::Rectangle<int> expected; };

    Editor::FilmStripSliderLookAndFeel lnf;
    lnf.filmStrip = makeStrip (24, 166, 3);
    lnf.numFrames = 3;
    lnf.frameHeight = 166;

    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.setValue (1.0);

    // Width and height are limited separately, so a 20 x 100 area gets a frame of just that size,
    // not one scaled in proportion. Odd remainders round down: 41 wide gives 5 + 17 / 2 = 13.
    for (const auto& c : { Case { 24, 166, { 5, 7, 24, 166 } },
                           Case { 40, 200, { 13, 24, 24, 166 } },
                           Case { 20, 100, { 5, 7, 20, 100 } },
                           Case { 41, 100, { 13, 7, 24, 100 } } })
    {
        const auto image = render (60, 220, [&] (juce::Graphics& g)
        {
            lnf.drawLinearSlider (g, 5, 7, c.width, c.height, 0.0f, 0.0f, 0.0f, juce::Slider::LinearVertical, slider);
        });

        EXPECT_EQ (opaqueBounds (image), c.expected) << c.width << " x " << c.height;
        EXPECT_EQ (frameShownAt (image, c.expected.getCentreX(), c.expected.getCentreY()), 2);
    }
}

//==============================================================================
TEST (FilmStripToggleButtonLookAndFeel, StateChoosesTheFrameStretchedOverTheButton)
{
    struct Case { int numFrames; bool on; int expectedFrame; };

    // Off takes frame 0 and on takes frame 1, limited to the last frame: a single-frame strip
    // shows frame 0 for both, and a third frame is not used.
    for (const auto& c : { Case { 2, false, 0 }, Case { 2, true, 1 }, Case { 1, false, 0 }, Case { 1, true, 0 },
                           Case { 3, true, 1 } })
    {
        Editor::FilmStripToggleButtonLookAndFeel lnf;
        lnf.filmStrip = makeStrip (64, 33, c.numFrames);
        lnf.numFrames = c.numFrames;
        lnf.frameHeight = 33;

        juce::ToggleButton button ("Boost");
        button.setSize (52, 27);
        button.setToggleState (c.on, juce::dontSendNotification);

        const auto plain = render (60, 30, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, button, false, false); });
        // The highlighted and pressed flags must make no difference to the picture.
        const auto pressed = render (60, 30, [&] (juce::Graphics& g) { lnf.drawToggleButton (g, button, true, true); });

        EXPECT_EQ (opaqueBounds (plain), juce::Rectangle<int> (0, 0, 52, 27));

        // Both corners and the middle are sampled, so the 64 x 33 frame has to fill the 52 x 27
        // button without letting the next frame bleed in.
        for (auto [x, y] : { std::pair { 0, 0 }, std::pair { 26, 13 }, std::pair { 51, 26 } })
            EXPECT_EQ (frameShownAt (plain, x, y), c.expectedFrame) << c.numFrames << " frames, on " << c.on;

        EXPECT_TRUE (sameImage (plain, pressed));
    }
}

//==============================================================================
juce::Typeface::Ptr embeddedTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (BinaryData::standardbook_otf,
                                                    (size_t) BinaryData::standardbook_otfSize);
}

TEST (UIFontLookAndFeel, WithTypefaceEveryFontUsesItAtFixedHeights)
{
    Editor::UIFontLookAndFeel lnf;
    lnf.typeface = embeddedTypeface();
    // Without a typeface the class falls back to V4's fonts, and the checks below would be testing
    // the wrong path.
    ASSERT_NE (lnf.typeface, nullptr);

    juce::Label label;
    // A height and style that differ from the expected ones, so the label's own font would be
    // noticed if it were used.
    label.setFont (juce::Font (30.0f, juce::Font::bold));
    juce::ComboBox box;
    juce::TextButton button;

    struct Case { const char* what; juce::Font font; float height; };

    // The button font is two less than the button's height but not below 12: 22 gives 20, 14 gives
    // 12, and 10 gives 12 rather than 8.
    for (const auto& c : { Case { "label", lnf.getLabelFont (label), 13.0f },
                           Case { "combo box", lnf.getComboBoxFont (box), 13.0f },
                           Case { "popup menu", lnf.getPopupMenuFont(), 13.0f },
                           Case { "button 22", lnf.getTextButtonFont (button, 22), 20.0f },
                           Case { "button 14", lnf.getTextButtonFont (button, 14), 12.0f },
                           Case { "button 10", lnf.getTextButtonFont (button, 10), 12.0f } })
    {
        // Compares pointers, so a different typeface with the same name would not pass.
        EXPECT_EQ (c.font.getTypefacePtr().get(), lnf.typeface.get()) << c.what;
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.what;
        EXPECT_FALSE (c.font.isBold()) << c.what;
    }
}

TEST (UIFontLookAndFeel, WithoutTypefaceEveryFontIsLookAndFeelV4s)
{
    // The typeface is left unset, which is what selects the fallback.
    Editor::UIFontLookAndFeel lnf;
    juce::LookAndFeel_V4 reference;

    juce::Label label;
    label.setFont (juce::Font (30.0f, juce::Font::bold));
    juce::ComboBox box;
    // V4 derives the combo box font from the box's height, so the box needs a real size for the
    // comparison to mean anything.
    box.setSize (80, 40);
    juce::TextButton button;

    EXPECT_EQ (lnf.getLabelFont (label), reference.getLabelFont (label));
    EXPECT_EQ (lnf.getComboBoxFont (box), reference.getComboBoxFont (box));
    EXPECT_EQ (lnf.getPopupMenuFont(), reference.getPopupMenuFont());

    // The same heights as in the test with a typeface, so both paths are covered for the same
    // buttons.
    for (int height : { 22, 14, 10 })
        EXPECT_EQ (lnf.getTextButtonFont (button, height), reference.getTextButtonFont (button, height)) << height;
}
}
