// The dot-matrix waveform display, the timer that feeds it and the CPU readout.

#include "EditorWorkFixture.h"

#include <cmath>
#include <limits>
#include <vector>

namespace
{
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

const juce::Colour onColour (0xff3a3a3a);
const juce::Colour offColour (0xffaeaeae);
const juce::Colour panel (0xffcacaca);

// The processor's output equals its input: passthrough fully on from the
// start, and dry and wet silent so that nothing is mixed back in. At a
// sample rate below 1 kHz every sample becomes one display point.
struct DisplayFixture : public EditorWorkFixture
{
    static constexpr int blockSize = 4096;

    DisplayFixture()
    {
        setFromHost ("PASSTHROUGH", 1.0f);
        setFromHost ("DRY_LEVEL", -96.0f);
        setFromHost ("WET_LEVEL", -96.0f);
        setFromHost ("INPUT_LEVEL", -96.0f);
        processor.prepareToPlay (500.0, blockSize);
    }

    static float pointOf (float input)
    {
        return juce::jlimit (-2.5f, 2.5f, input * 2.5f * 6.0f);
    }

    // The input sample whose display point is exactly the given value where
    // one exists (every threshold has one), else a neighbour.
    static float inputFor (float point)
    {
        if (! std::isfinite (point) || std::abs (point) > 2.5f)
            return point / 15.0f;

        float below = point / 15.0f, above = below;

        for (int step = 0; step < 1000; ++step)
        {
            if (pointOf (below) == point) return below;
            if (pointOf (above) == point) return above;
            below = std::nextafter (below, -1.0f);
            above = std::nextafter (above, 1.0f);
        }

        return point / 15.0f;
    }

    // One block whose samples become exactly these points, in order.
    void feed (const std::vector<float>& points)
    {
        juce::AudioBuffer<float> buffer (2, (int) points.size());

        for (int i = 0; i < (int) points.size(); ++i)
            for (int c = 0; c < 2; ++c)
                buffer.setSample (c, i, inputFor (points[(size_t) i]));

        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);

        for (int i = 0; i < (int) points.size(); ++i)
        {
            if (std::isfinite (points[(size_t) i]))
            {
                ASSERT_EQ (inputFor (points[(size_t) i]), buffer.getSample (0, i)) << "output differs from input";
            }
        }
    }

    std::vector<int> rows() const
    {
        return { std::begin (editor->displayRows), std::end (editor->displayRows) };
    }
};

// Records what the editor asks to have repainted.
struct RepaintRecorder : public juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override { areas.push_back ({ -1, -1, -1, -1 }); return true; }
    bool invalidate (const juce::Rectangle<int>& area) override { areas.push_back (area); return true; }
    void releaseResources() override {}

    std::vector<juce::Rectangle<int>> areas;
};

juce::Image paintEditor (PT2399EffectEditor& editor)
{
    juce::Image image (juce::Image::ARGB, editor.getWidth(), editor.getHeight(), true);
    juce::Graphics g (image);
    editor.paint (g);
    return image;
}
}

TEST_F (DisplayFixture, RowFromTheNewestPointOfEachTick)
{
    struct Case { float point; int row; };

    // Thresholds go to the row above; out-of-range values clamp; NaN fails
    // every comparison and lands on top (last, since it stays in the chain).
    const Case cases[] {
        { -3.0f, 4 }, { -2.5f, 4 }, { -1.6f, 4 }, { -1.5f, 3 }, { -0.6f, 3 }, { -0.5f, 2 },
        { 0.0f, 2 }, { 0.49f, 2 }, { 0.5f, 1 }, { 1.49f, 1 }, { 1.5f, 0 }, { 2.5f, 0 }, { 40.0f, 0 },
        { notANumber, 0 },
    };

    std::vector<int> expected (20, 2);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.point);

        for (float threshold : { -2.5f, -1.5f, -0.5f, 0.5f, 1.5f, 2.5f })
        {
            if (c.point == threshold)
            {
                ASSERT_EQ (pointOf (inputFor (c.point)), c.point);
            }
        }

        feed ({ c.point });
        tick();

        expected.erase (expected.begin());
        expected.push_back (c.row);
        EXPECT_EQ (rows(), expected);
    }
}

TEST_F (DisplayFixture, OneColumnPerTickHoweverManyPointsArrive)
{
    // Only the newest of a tick's points counts.
    feed ({ -3.0f, 0.2f, 1.9f });
    tick();

    std::vector<int> expected (20, 2);
    expected.back() = 0;
    EXPECT_EQ (rows(), expected);

    // A full FIFO's worth still moves the display by one column.
    std::vector<float> many (3000, -1.0f);
    many.back() = 1.0f;
    feed (many);
    tick();

    expected.erase (expected.begin());
    expected.push_back (1);
    EXPECT_EQ (rows(), expected);

    // Nothing arrived: nothing moves.
    tick();
    tick();
    EXPECT_EQ (rows(), expected);
}

TEST_F (DisplayFixture, RepaintsOnlyTheDisplayAndOnlyWhenAPointArrived)
{
    auto* recorder = new RepaintRecorder();   // owned by the editor
    editor->setCachedComponentImage (recorder);
    auto& repainted = recorder->areas;
    editor->setVisible (true);

    processor.cpuLoadPercent = 0.0f;
    tick();
    repainted.clear();

    tick();
    EXPECT_TRUE (repainted.empty());

    feed ({ 1.0f, 2.0f });
    processor.cpuLoadPercent = 0.0f;   // keep the readout's text, and so its label, unchanged
    tick();

    // The display area and the first dots of the shifted rows, half a pitch
    // to its left.
    ASSERT_EQ (editor->displayArea, juce::Rectangle<float> (346.0f, 18.0f, 312.0f, 72.0f));
    EXPECT_EQ (repainted, (std::vector<juce::Rectangle<int>> { { 338, 18, 320, 72 } }));
}

TEST_F (DisplayFixture, EveryDotFollowsTheTicksThroughTheRepaintedAreasAlone)
{
    auto* recorder = new RepaintRecorder();   // owned by the editor
    editor->setCachedComponentImage (recorder);
    editor->setVisible (true);
    processor.cpuLoadPercent = 0.0f;

    // What the window shows: one full paint, then after each tick only what
    // the editor asked to have repainted, painted over the earlier picture.
    auto shown = paintEditor (*editor);

    const auto tickAndRepaint = [&] (float point)
    {
        feed ({ point });
        recorder->areas.clear();
        tick();

        juce::RectangleList<int> repaintedAreas;

        for (const auto& area : recorder->areas)
            repaintedAreas.add (area.getX() < 0 ? editor->getLocalBounds() : area);

        juce::Graphics g (shown);

        if (g.reduceClipRegion (repaintedAreas))
            editor->paint (g);
    };

    const auto firstStalePixel = [&]() -> juce::String
    {
        const auto fresh = paintEditor (*editor);

        for (int y = 0; y < fresh.getHeight(); ++y)
            for (int x = 0; x < fresh.getWidth(); ++x)
                if (shown.getPixelAt (x, y) != fresh.getPixelAt (x, y))
                    return juce::String (x) + ", " + juce::String (y);

        return {};
    };

    // The centres of the first dots of rows 1 and 3, left of the display area.
    const auto firstDotOfRow = [&] (int row) { return shown.getPixelAt (342, 18 + 16 * row + 4).getARGB(); };

    // A point in row 1, then one in row 3, then the middle row: after 20
    // ticks the first reaches column 0, and each following tick moves the
    // next one there.
    const float points[] { 1.0f, -1.0f };

    for (int t = 0; t < 22; ++t)
    {
        SCOPED_TRACE (t);
        tickAndRepaint (t < 2 ? points[t] : 0.0f);
        EXPECT_EQ (firstStalePixel(), juce::String());

        const auto litRow = t == 19 ? 1 : (t == 20 ? 3 : 2);
        EXPECT_EQ (firstDotOfRow (1), (litRow == 1 ? onColour : offColour).getARGB());
        EXPECT_EQ (firstDotOfRow (3), (litRow == 3 ? onColour : offColour).getARGB());
    }
}

TEST_F (DisplayFixture, StaggeredDotsWithTheLastDotOfTheEvenRowsHidden)
{
    // Column 18 gets row 0, column 19 row 0 again.
    feed ({ 2.0f });
    tick();
    feed ({ 2.0f });
    tick();

    auto image = paintEditor (*editor);

    for (int r = 0; r < 5; ++r)
    {
        for (int c = 0; c < 20; ++c)
        {
            const int x = (r == 1 || r == 3 ? 338 : 346) + 16 * c + 4;
            const int y = 18 + 16 * r + 4;
            const bool hidden = c == 19 && (r % 2 == 0);
            const bool lit = editor->displayRows[c] == r;
            const auto expected = hidden ? panel : (lit ? onColour : offColour);

            EXPECT_EQ (image.getPixelAt (x, y).getARGB(), expected.getARGB()) << "row " << r << " column " << c;
        }
    }

    // Between the dots, and outside the display, the panel shows.
    EXPECT_EQ (image.getPixelAt (358, 22).getARGB(), panel.getARGB());
    EXPECT_EQ (image.getPixelAt (10, 300).getARGB(), panel.getARGB());

    // A newest point in a shifted row shows at once.
    feed ({ 1.0f });
    tick();
    image = paintEditor (*editor);
    EXPECT_EQ (image.getPixelAt (338 + 16 * 19 + 4, 38).getARGB(), onColour.getARGB());
    EXPECT_EQ (image.getPixelAt (346 + 16 * 18 + 4, 22).getARGB(), onColour.getARGB());
}

TEST_F (EditorWorkFixture, EmptyDisplayAreaPaintsOnlyThePanel)
{
    editor->displayArea = { 346.0f, 18.0f, 0.0f, 72.0f };
    const auto image = paintEditor (*editor);

    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getARGB() != panel.getARGB())
                FAIL() << "pixel " << x << ", " << y << " is not the panel colour";
}

TEST_F (EditorWorkFixture, CpuReadoutInWholePercent)
{
    struct Case { float load; const char* text; };
    const Case cases[] { { 0.0f, "CPU: 0%" }, { 2.5f, "CPU: 3%" }, { 2.49f, "CPU: 2%" },
                         { 3.2f, "CPU: 3%" }, { 99.5f, "CPU: 100%" }, { 140.0f, "CPU: 140%" } };

    for (const auto& c : cases)
    {
        processor.cpuLoadPercent = c.load;
        tick();
        EXPECT_EQ (editor->cpuLabel.getText(), juce::String (c.text)) << c.load;
    }
}

TEST_F (EditorWorkFixture, TimerLeavesALabelBeingEditedAlone)
{
    auto& hpf = knob ("FEEDBACK_HPF");
    auto& input = knob ("INPUT_LEVEL");
    auto& brightness = knob ("BRIGHTNESS");
    hpf.nameLabel.showEditor();
    input.nameLabel.showEditor();

    setFromHost ("FEEDBACK_HPF", 250.0f);
    setFromHost ("INPUT_LEVEL", 6.0f);
    setFromHost ("BRIGHTNESS", 30.0f);
    brightness.nameLabel.setText ("stale", juce::dontSendNotification);
    tick();

    EXPECT_TRUE (hpf.nameLabel.isBeingEdited());
    EXPECT_EQ (hpf.nameLabel.getText(), "HPF (10 Hz)");
    EXPECT_EQ (input.valueLabel.getText(), "0 dB");
    EXPECT_EQ (brightness.nameLabel.getText(), "Bright (30%)");
}
