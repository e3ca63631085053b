/*
 * Draws knobs, vertical sliders and toggle buttons from film strips, images with a control's
 * frames stacked from top to bottom, and supplies one typeface for buttons, menus, combo boxes and
 * labels. The drawing methods turn the control's state into a frame index and copy that band of
 * the strip to the screen, relying on a frame count and height such as setFilmStrip works out.
 * Without a usable strip or typeface, they hand the call to JUCE's LookAndFeel_V4.
 */
#include "editor/PT2399EffectEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
    // The frame for a proportion 0..1, halves rounded away from zero and
    // anything outside the range held at the first or last frame.
    int frameForProportion (float proportion, int numFrames)
    {
        // Needs at least one frame; the drawing methods check this before they call.
        const auto lastFrame = numFrames - 1;
        // With 128 frames, a proportion of 0.5 gives 63.5, which rounds to frame 64.
        const auto frame = std::round ((float) lastFrame * proportion);

        // Written as a negated test so that NaN ends up at frame 0 too, along with zero and
        // negative values.
        if (! (frame > 0.0f))
            return 0;

        // The comparison is made in float, so an oversized value is caught before the conversion
        // to int, where it might not fit.
        return frame >= (float) lastFrame ? lastFrame : (int) frame;
    }

    juce::Font fontFrom (const juce::Typeface::Ptr& typeface, float height)
    {
        return juce::Font (typeface).withHeight (height);
    }
}

//==============================================================================
PT2399EffectEditor::FilmStripLookAndFeel::~FilmStripLookAndFeel() = default;

void PT2399EffectEditor::FilmStripLookAndFeel::setFilmStrip (const juce::Image& image)
{
    filmStrip = image;
    // Frames are taken to be square, so the count is height over width: a 64 x 8192 strip has 128.
    // An invalid image, or one wider than it is high, gives 0 and so the stock drawing.
    numFrames = image.isValid() && image.getWidth() > 0 ? image.getHeight() / image.getWidth() : 0;
    // The height is divided again by the count, so it can exceed the width when the strip is no
    // exact multiple: 64 x 100 is one frame 100 high.
    frameHeight = numFrames > 0 ? image.getHeight() / numFrames : 0;
}

void PT2399EffectEditor::FilmStripLookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                 float sliderPosProportional, float rotaryStartAngle,
                                                                 float rotaryEndAngle, juce::Slider& slider)
{
    if (! filmStrip.isValid() || numFrames < 1 || frameHeight < 1)
    {
        juce::LookAndFeel_V4::drawRotarySlider (g, x, y, width, height, sliderPosProportional,
                                                rotaryStartAngle, rotaryEndAngle, slider);
        return;
    }

    const auto frame = frameForProportion (sliderPosProportional, numFrames);
    // The knob takes the largest square that fits, centred: in an area of 120 x 100 it is 100 wide
    // and starts 10 pixels in.
    const auto size = std::min (width, height);
    const auto destX = x + (width - size) / 2;
    const auto destY = y + (height - size) / 2;

    g.drawImage (filmStrip, destX, destY, size, size,
                 0, frame * frameHeight, filmStrip.getWidth(), frameHeight, false);

    // Below this size the ring would crowd the knob itself.
    if (! drawRing || size <= 8)
        return;

    const auto half = (float) size * 0.5f;
    const auto centreX = (float) destX + half;
    const auto centreY = (float) destY + half;
    // The ring runs one pixel inside the knob's square, and the ticks reach 5 pixels inwards from
    // it.
    const auto radius = half - 1.0f;
    const auto innerRadius = radius - 5.0f;

    g.setColour (juce::Colour (0xffaeaeae));

    juce::Path arc;
    arc.addCentredArc (centreX, centreY, radius, radius, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.strokePath (arc, juce::PathStrokeType (1.5f), juce::AffineTransform());

    // Screen angle: from the positive x axis, clockwise on screen.
    const auto drawTick = [&] (float angle)
    {
        const auto c = std::cos (angle);
        const auto s = std::sin (angle);
        g.drawLine (centreX + innerRadius * c, centreY + innerRadius * s,
                    centreX + radius * c, centreY + radius * s, 1.5f);
    };

    // JUCE measures rotary angles from the top, while drawTick measures from the x axis. Taking
    // the arc's own first point and applying atan2 gives the tick's angle without converting
    // between the two.
    const auto startPoint = arc.getPointAlongPath (0.0f, juce::AffineTransform(), 0.6f);
    drawTick (std::atan2 (startPoint.y - centreY, startPoint.x - centreX));

    // The path's current position is the last point added, which is the far end of the arc.
    const auto endPoint = arc.getCurrentPosition();
    drawTick (std::atan2 (endPoint.y - centreY, endPoint.x - centreX));

    // The capacitor knobs mark the neighbourhood of their 100 nF default.
    const auto& id = slider.getComponentID();

    if (id == "C3" || id == "C6")
        drawTick (rotaryStartAngle + 0.325f * (rotaryEndAngle - rotaryStartAngle));
}

//==============================================================================
PT2399EffectEditor::FilmStripSliderLookAndFeel::~FilmStripSliderLookAndFeel() = default;

void PT2399EffectEditor::FilmStripSliderLookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height,
                                                                       float sliderPos, float minSliderPos, float maxSliderPos,
                                                                       juce::Slider::SliderStyle style, juce::Slider& slider)
{
    const auto isVertical = style == juce::Slider::LinearVertical || style == juce::Slider::LinearBarVertical;

    if (! filmStrip.isValid() || numFrames < 1 || frameHeight < 1 || ! isVertical)
    {
        juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos,
                                                minSliderPos, maxSliderPos, style, slider);
        return;
    }

    // The track goes down first so that the slider's frame covers it. It is centred at its own
    // size and not scaled to the bounds.
    if (trackImage.isValid())
    {
        const auto trackWidth = trackImage.getWidth();
        const auto trackHeight = trackImage.getHeight();
        g.drawImage (trackImage, x + (width - trackWidth) / 2, y + (height - trackHeight) / 2, trackWidth, trackHeight,
                     0, 0, trackWidth, trackHeight, false);
    }

    // The frame follows the slider's value, not the pixel positions passed in.
    const auto proportion = (float) slider.valueToProportionOfLength (slider.getValue());
    // valueToProportionOfLength takes the slider's skew into account, so the frame matches the
    // travel and not the raw value.
    const auto frame = frameForProportion (proportion, numFrames);

    const auto stripWidth = filmStrip.getWidth();
    // Each side is limited separately: a frame larger than the area shrinks to fit, perhaps losing
    // its proportions, and a smaller one is never enlarged.
    const auto destWidth = std::min (stripWidth, width);
    const auto destHeight = std::min (frameHeight, height);

    g.drawImage (filmStrip, x + (width - destWidth) / 2, y + (height - destHeight) / 2, destWidth, destHeight,
                 0, frame * frameHeight, stripWidth, frameHeight, false);
}

//==============================================================================
PT2399EffectEditor::FilmStripToggleButtonLookAndFeel::~FilmStripToggleButtonLookAndFeel() = default;

void PT2399EffectEditor::FilmStripToggleButtonLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button,
                                                                             bool shouldDrawButtonAsHighlighted,
                                                                             bool shouldDrawButtonAsDown)
{
    if (! filmStrip.isValid() || numFrames < 1 || frameHeight < 1)
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, shouldDrawButtonAsHighlighted, shouldDrawButtonAsDown);
        return;
    }

    // Frame 0 is off and frame 1 is on. A strip with a single frame shows it for both states.
    const auto frame = button.getToggleState() ? std::min (1, numFrames - 1) : 0;
    const auto bounds = button.getLocalBounds();

    // The frame is stretched over the button's whole area, and the highlighted and pressed states
    // make no difference to it.
    g.drawImage (filmStrip, bounds.getX(), bounds.getY(), bounds.getWidth(), bounds.getHeight(),
                 0, frame * frameHeight, filmStrip.getWidth(), frameHeight, false);
}

//==============================================================================
PT2399EffectEditor::UIFontLookAndFeel::~UIFontLookAndFeel() = default;

juce::Font PT2399EffectEditor::UIFontLookAndFeel::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getTextButtonFont (button, buttonHeight);

    // Two pixels less than the button but never under 12: a height of 20 gives 18, a height of 10
    // gives 12.
    return fontFrom (typeface, std::max ((float) buttonHeight - 2.0f, 12.0f));
}

juce::Font PT2399EffectEditor::UIFontLookAndFeel::getPopupMenuFont()
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getPopupMenuFont();

    return fontFrom (typeface, 13.0f);
}

juce::Font PT2399EffectEditor::UIFontLookAndFeel::getComboBoxFont (juce::ComboBox& box)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getComboBoxFont (box);

    return fontFrom (typeface, 13.0f);
}

// Every label under this look-and-feel gets the same face and height,
// whatever font the label itself holds.
juce::Font PT2399EffectEditor::UIFontLookAndFeel::getLabelFont (juce::Label& label)
{
    if (typeface == nullptr)
        return juce::LookAndFeel_V4::getLabelFont (label);

    return fontFrom (typeface, 13.0f);
}
