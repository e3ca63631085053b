#include "HostProcess.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

namespace
{
    // Where the editor draws its dot-matrix display at its fixed size, and
    // the panel colour around it.
    const juce::Rectangle<int> displayArea { 346, 18, 312, 72 };
    const juce::Colour panelColour (0xffcacaca);

    struct Screenshot
    {
        HostRun run;
        juce::Image image;
    };

    // Every editor command runs on a private virtual display, so that the
    // pictures do not depend on a desktop that may be there.
    Screenshot screenshot (const TempFolder& temp, const juce::String& name, const juce::StringArray& options)
    {
        juce::StringArray args { temp.path (name), "--xvfb" };
        args.addArray (options);

        Screenshot shot;
        shot.run = runHost ("screenshot", args);
        shot.image = juce::ImageFileFormat::loadFrom (temp.file (name));
        return shot;
    }

    int pixelsDiffering (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;

        return count;
    }

    int pixelsOtherThan (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y) != colour ? 1 : 0;

        return count;
    }

    bool uniform (const juce::Image& image)
    {
        return pixelsOtherThan (image, image.getPixelAt (0, 0), image.getBounds()) == 0;
    }
}

TEST (HostEditor, ScreenshotShowsThePaintedEditorAndItsDisplayFollowsTheAudio)
{
    const TempFolder temp;

    // A loud steady sine: its points, one per millisecond, land off the
    // display's middle row, where silence leaves every column.
    const auto still = screenshot (temp, "still.png", { "--set", "DRY_LEVEL=12" });
    const auto playing = screenshot (temp, "playing.png", { "--set", "DRY_LEVEL=12", "--signal", "sine", "--render-seconds", "1" });

    for (const auto* shot : { &still, &playing })
    {
        ASSERT_EQ (shot->run.exitCode, 0) << shot->run.output;
        ASSERT_TRUE (shot->image.isValid()) << shot->run.output;
        EXPECT_EQ (shot->image.getWidth(), 678);
        EXPECT_EQ (shot->image.getHeight(), 340);
        EXPECT_EQ (shot->run.value ("editor"), "678 x 340 (scale 1)");
        EXPECT_FALSE (uniform (shot->image)) << "the window showed one colour only";
        EXPECT_EQ (shot->image.getPixelAt (4, 4), panelColour) << "the panel is not where the editor should be";
        EXPECT_GT (pixelsOtherThan (shot->image, panelColour, displayArea), 0) << "no dots in the display area";
    }

    EXPECT_EQ (still.run.value ("audio"), "none");
    EXPECT_EQ (playing.run.value ("audio non-finite samples"), "0");
    EXPECT_GT (playing.run.value ("audio blocks").getIntValue(), 0);
    EXPECT_GT (pixelsDiffering (still.image, playing.image, displayArea), 0) << "the display did not follow the audio";

    // The controls do not move with the audio: the level sliders at the left
    // and the knobs below are the same in both pictures.
    EXPECT_EQ (pixelsDiffering (still.image, playing.image, { 20, 110, 180, 210 }), 0);
    EXPECT_EQ (pixelsDiffering (still.image, playing.image, { 220, 110, 440, 210 }), 0);
}

TEST (HostEditor, ScreenshotSizeOptionsCropFromTheEditorsTopLeft)
{
    const TempFolder temp;
    const auto full = screenshot (temp, "full.png", {});
    const auto part = screenshot (temp, "part.png", { "--width", "200", "--height", "100" });

    ASSERT_EQ (full.run.exitCode, 0) << full.run.output;
    ASSERT_EQ (part.run.exitCode, 0) << part.run.output;
    ASSERT_EQ (part.image.getWidth(), 200);
    ASSERT_EQ (part.image.getHeight(), 100);
    EXPECT_EQ (pixelsDiffering (full.image.getClippedImage ({ 0, 0, 200, 100 }), part.image, { 0, 0, 200, 100 }), 0);
}

TEST (HostEditor, OpeningAndClosingWhileAudioRunsLeaksNothingAndChangesNoParameter)
{
    // Values the editor could disturb when it opens: a level inside the
    // snap window around 0 dB, the boost on, a choice off its default.
    const auto run = runHost ("editor-cycles", { "--xvfb", "--cycles", "20",
                                                 "--set", "DRY_LEVEL=0.5", "--set", "WET_LEVEL=-0.7",
                                                 "--set", "BOOST_ACTIVATED=1", "--set", "OVERSAMPLE=2",
                                                 "--set", "FEEDBACK=0.9", "--set", "RPIN6=25" });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (run.value ("editor cycles"), "20 (opened, painted, closed)");
    EXPECT_EQ (run.value ("cycles without a painted window"), "0");
    EXPECT_EQ (run.value ("parameters changed"), "0") << run.output;
    EXPECT_EQ (run.value ("audio non-finite samples"), "0");
    EXPECT_EQ (run.value ("result"), "passed") << run.output;

    // A switch that is on reports itself to the host when the editor opens;
    // nothing else does.
    const auto reported = run.value ("reported to the host while the editor cycled");
    EXPECT_TRUE (reported.startsWith ("BOOST_ACTIVATED ") && ! reported.contains (",")) << reported;
}

TEST (HostEditor, EditorCommandsRejectWhatDoesNotApply)
{
    const TempFolder temp;
    const struct { const char* command; juce::StringArray args; int exitCode; const char* message; } cases[] = {
        { "screenshot", { "--xvfb" }, 1, "takes 2 argument(s)" },
        { "screenshot", { temp.path ("a.png"), "--cycles", "3" }, 1, "--cycles does not apply to screenshot" },
        { "screenshot", { temp.path ("a.png"), "--width", "0" }, 1, "--width needs a whole number" },
        { "editor-cycles", { "--render-seconds", "1" }, 1, "--render-seconds does not apply to editor-cycles" },
        { "editor-cycles", { "--mono" }, 1, "the audio options belong to the render command" },
        { "screenshot", { temp.path ("a.png"), "--xvfb", "--signal", "noise" }, 1, "unknown signal" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command) + " " + c.args.joinIntoString (" "));
        const auto run = runHost (c.command, c.args);
        EXPECT_EQ (run.exitCode, c.exitCode) << run.output;
        EXPECT_TRUE (run.output.contains ("error: ") && run.output.contains (c.message)) << run.output;
    }

    const auto missing = runHostOn (temp.path ("Missing.vst3"), "screenshot", { temp.path ("a.png"), "--xvfb" });
    EXPECT_EQ (missing.exitCode, 2) << missing.output;
    EXPECT_FALSE (temp.file ("a.png").exists());
}
