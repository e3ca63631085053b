// The waveform display and the editor's heartbeat: painting the panel and
// the dot matrix, and the 1 ms timer that shows due tooltips, feeds the
// display from the processor's waveform FIFO, refreshes the value labels
// and writes the CPU readout.

#include "editor/PT2399EffectEditor.h"

#include <algorithm>
#include <cmath>

namespace
{
    const juce::Colour dotOnColour (0xff3a3a3a);
    const juce::Colour dotOffColour (0xffaeaeae);
    const juce::Colour panelColour (0xffcacaca);

    constexpr int dotBlockWidth = (PT2399EffectEditor::numDisplayColumns - 1) * PT2399EffectEditor::displayDotPitch
                                  + PT2399EffectEditor::displayDotSize;
    constexpr int dotBlockHeight = (PT2399EffectEditor::numDisplayRows - 1) * PT2399EffectEditor::displayDotPitch
                                   + PT2399EffectEditor::displayDotSize;

    // Row 0 is the top; a point exactly on a threshold goes to the row above
    // it, and a NaN fails every test and lands on top too.
    int rowForPoint (float point)
    {
        const float v = juce::jlimit (-2.5f, 2.5f, point);

        if (v < -1.5f) return 4;
        if (v < -0.5f) return 3;
        if (v < 0.5f)  return 2;
        if (v < 1.5f)  return 1;
        return 0;
    }

    bool isShiftedRow (int row)
    {
        return row == 1 || row == 3;
    }

    // The dot block is centred in the display area.
    juce::Point<float> dotBlockOrigin (juce::Rectangle<float> displayArea)
    {
        return { displayArea.getX() + (displayArea.getWidth() - (float) dotBlockWidth) * 0.5f,
                 displayArea.getY() + (displayArea.getHeight() - (float) dotBlockHeight) * 0.5f };
    }

    // Every dot, the first dots of the shifted rows included: they lie half a
    // pitch left of the display area, and a repaint of the area alone would
    // leave them stale.
    juce::Rectangle<int> dotMatrixBounds (juce::Rectangle<float> displayArea)
    {
        const auto origin = dotBlockOrigin (displayArea);
        const auto shift = (float) PT2399EffectEditor::displayDotPitch * 0.5f;

        return juce::Rectangle<float> (origin.x - shift, origin.y, (float) dotBlockWidth + shift, (float) dotBlockHeight)
            .getSmallestIntegerContainer();
    }
}

void PT2399EffectEditor::paint (juce::Graphics& g)
{
    g.fillAll (panelColour);

    if (displayArea.getWidth() <= 0.0f || displayArea.getHeight() <= 0.0f)
        return;

    const auto origin = dotBlockOrigin (displayArea);
    const float x0 = origin.x;
    const float y0 = origin.y;
    const auto pitch = (float) displayDotPitch;
    const auto size = (float) displayDotSize;
    const int newestColumn = numDisplayColumns - 1;

    for (int r = 0; r < numDisplayRows; ++r)
    {
        for (int c = 0; c < numDisplayColumns; ++c)
        {
            float x = x0 + pitch * (float) c;

            if (isShiftedRow (r))
                x -= pitch * 0.5f;

            const float y = y0 + pitch * (float) r;

            // The unshifted rows end half a pitch early: their last dot is
            // drawn in the panel colour.
            const auto colour = (c == newestColumn && ! isShiftedRow (r)) ? panelColour
                              : (displayRows[c] == r ? dotOnColour : dotOffColour);

            g.setColour (colour);
            g.fillEllipse (x, y, size, size);
        }
    }
}

void PT2399EffectEditor::timerCallback()
{
    showDueTooltip();

    // Only the newest point is shown; one column per tick at most.
    float point = 0.0f;
    bool arrived = false;

    while (processorRef.popWaveformSample (point))
        arrived = true;

    if (arrived)
    {
        std::copy (std::begin (displayRows) + 1, std::end (displayRows), std::begin (displayRows));
        displayRows[numDisplayColumns - 1] = rowForPoint (point);
        // Nothing is drawn while the display area is empty.
        if (! displayArea.isEmpty())
            repaint (dotMatrixBounds (displayArea));
    }

    updateAllKnobLabels();

    const float load = processorRef.cpuLoadPercent.load();
    cpuLabel.setText ("CPU: " + juce::String ((int) std::round ((double) load)) + "%", juce::dontSendNotification);
}
