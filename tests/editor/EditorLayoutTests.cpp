/*
 * Pins the pixel layout and child order of the plug-in editor, built around a real processor. The
 * tests look knobs up by parameter ID, compare component bounds with tables of literal rectangles,
 * and trigger layout either through setSize() or by calling resized() directly. gtest builds a new
 * fixture for each test, so a changed size or knob record does not leak from one test to the next.
 * Within a single test such changes persist and have to be undone by hand.
 */
#include "editor/PT2399EffectEditor.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
using Rect = juce::Rectangle<int>;

struct EditorLayout : ::testing::Test
{
    // Declared before the editor because the editor is constructed from it. Members are destroyed
    // in reverse order, so the editor also goes first.
    PT2399EffectDSMProcessor processor;
    std::unique_ptr<PT2399EffectEditor> editor = std::make_unique<PT2399EffectEditor> (processor);

    PT2399EffectEditor::KnobControl& knob (const char* paramID)
    {
        // The lookup goes by the record's current paramID, so a test that renames a record has to
        // keep its own reference to it.
        auto* record = editor->findKnob (paramID);
        EXPECT_NE (record, nullptr) << paramID;
        return *record;
    }

    struct Expected
    {
        juce::String what;
        // Not owned: it points into the editor, so a table must not outlive the fixture.
        juce::Component* component;
        Rect bounds;
    };

    void expectBounds (const std::vector<Expected>& table)
    {
        // EXPECT rather than ASSERT, so one misplaced control does not hide the rows after it.
        for (const auto& row : table)
            EXPECT_EQ (row.component->getBounds(), row.bounds) << row.what;
    }
};

TEST_F (EditorLayout, EveryControlAtItsPlaceAtTheFixedSize)
{
    // The table below holds only for this size, so a different one ends the test here instead of
    // failing row after row.
    ASSERT_EQ (editor->getLocalBounds(), Rect (0, 0, 678, 340));
    EXPECT_EQ (editor->displayArea, juce::Rectangle<float> (346.0f, 18.0f, 312.0f, 72.0f));

    auto& e = *editor;
    // Sliders and their labels share a centre line: IN has 47 + 12 = 59 and 36 + 23 = 59, Delay
    // has 258 + 56 = 314 and 238 + 76 = 314. The big-knob names start at 215, five pixels above
    // the slider's bottom edge at 220, so that overlap is expected.
    expectBounds ({
        { "title", &e.titleLabel, { 68, 26, 222, 22 } },
        { "<", &e.prevPresetButton, { 40, 26, 22, 22 } },
        { ">", &e.nextPresetButton, { 286, 26, 22, 22 } },
        { "oversampling", &e.oversampleBox, { 40, 59, 74, 22 } },
        { "boost", &e.boostButton, { 51, 87, 52, 27 } },
        { "passthrough", &e.passthroughButton, { 111, 87, 52, 27 } },
        { "cpu", &e.cpuLabel, { 120, 59, 62, 22 } },
        { "IN slider", &knob ("INPUT_LEVEL").slider, { 47, 119, 24, 166 } },
        { "IN name", &knob ("INPUT_LEVEL").nameLabel, { 36, 286, 46, 16 } },
        { "IN value", &knob ("INPUT_LEVEL").valueLabel, { 36, 302, 46, 15 } },
        { "DRY slider", &knob ("DRY_LEVEL").slider, { 101, 119, 24, 166 } },
        { "DRY name", &knob ("DRY_LEVEL").nameLabel, { 90, 286, 46, 16 } },
        { "DRY value", &knob ("DRY_LEVEL").valueLabel, { 90, 302, 46, 15 } },
        { "WET slider", &knob ("WET_LEVEL").slider, { 155, 119, 24, 166 } },
        { "WET name", &knob ("WET_LEVEL").nameLabel, { 144, 286, 46, 16 } },
        { "WET value", &knob ("WET_LEVEL").valueLabel, { 144, 302, 46, 15 } },
        { "Delay slider", &knob ("RPIN6").slider, { 258, 108, 112, 112 } },
        { "Delay name", &knob ("RPIN6").nameLabel, { 238, 215, 152, 16 } },
        { "Feedback slider", &knob ("FEEDBACK").slider, { 479, 108, 112, 112 } },
        { "Feedback name", &knob ("FEEDBACK").nameLabel, { 459, 215, 152, 16 } },
        { "HPF slider", &knob ("FEEDBACK_HPF").slider, { 228, 239, 62, 62 } },
        { "HPF name", &knob ("FEEDBACK_HPF").nameLabel, { 218, 302, 82, 16 } },
        { "DSM slider", &knob ("C3").slider, { 339, 239, 62, 62 } },
        { "DSM name", &knob ("C3").nameLabel, { 329, 302, 82, 16 } },
        { "Demod slider", &knob ("C6").slider, { 449, 239, 62, 62 } },
        { "Demod name", &knob ("C6").nameLabel, { 439, 302, 82, 16 } },
        { "Bright slider", &knob ("BRIGHTNESS").slider, { 560, 239, 62, 62 } },
        { "Bright name", &knob ("BRIGHTNESS").nameLabel, { 550, 302, 82, 16 } },
    });

    // These knobs show no value label in the layout; its bounds stay the empty rectangle at the
    // origin.
    for (const char* id : { "RPIN6", "FEEDBACK_HPF", "FEEDBACK", "C3", "C6", "BRIGHTNESS" })
        EXPECT_EQ (knob (id).valueLabel.getBounds(), Rect()) << id;

    // A second layout pass at the same size changes nothing.
    std::vector<Rect> before;
    // Saved by child index, so the comparison below also relies on the pass leaving the child
    // order alone.
    for (auto* child : editor->getChildren())
        before.push_back (child->getBounds());

    // Called directly because JUCE skips resized() when setSize() is given the current size.
    editor->resized();

    for (int i = 0; i < editor->getNumChildComponents(); ++i)
        EXPECT_EQ (editor->getChildComponent (i)->getBounds(), before[(size_t) i]) << i;
}

TEST_F (EditorLayout, ZOrderAfterConstructionPutsTheLevelSlidersOnTop)
{
    // Child 0 is the rearmost in JUCE, so this list runs from back to front.
    std::vector<juce::Component*> expected { &editor->tooltipComponent };

    for (auto& record : editor->knobs)
    {
        // Vertical sliders are left out here and expected at the end of the list instead, in front
        // of the labels and buttons.
        if (record->type != PT2399EffectEditor::verticalSlider)
            expected.push_back (&record->slider);

        expected.push_back (&record->nameLabel);
        expected.push_back (&record->valueLabel);
    }

    for (auto* c : std::initializer_list<juce::Component*> { &editor->oversampleBox, &editor->boostButton,
                                                             &editor->passthroughButton, &editor->cpuLabel,
                                                             &editor->titleLabel, &editor->prevPresetButton,
                                                             &editor->nextPresetButton,
                                                             &knob ("INPUT_LEVEL").slider, &knob ("DRY_LEVEL").slider,
                                                             &knob ("WET_LEVEL").slider })
        expected.push_back (c);

    const auto& children = editor->getChildren();
    // Stops on a count mismatch, since the loop below indexes both lists by the same position.
    ASSERT_EQ ((size_t) children.size(), expected.size());

    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ (children[(int) i], expected[i]) << "position " << i;
}

// A knob that none of the later steps knows by its ID stays in its column;
// with "C3" gone the spreading and the big-knob steps are skipped, so the
// big knobs keep their provisional places.
TEST_F (EditorLayout, UnknownKnobKeepsItsColumnAndSkipsTheLaterSteps)
{
    struct Case { int type; Rect slider; Rect name; };

    // The four variants share the centre x = 339 (299 + 40, 308 + 31) and put the name one pixel
    // below the slider: 119 + 80 + 1 = 200, 119 + 62 + 1 = 182, 239 + 62 + 1 = 302. Types 7 and -1
    // get the 62-pixel size but stay in the upper row.
    for (const auto& c : { Case { PT2399EffectEditor::mediumKnob, { 299, 119, 80, 80 }, { 298, 200, 82, 16 } },
                           Case { 7, { 308, 119, 62, 62 }, { 298, 182, 82, 16 } },
                           Case { -1, { 308, 119, 62, 62 }, { 298, 182, 82, 16 } },
                           Case { PT2399EffectEditor::smallKnob, { 308, 239, 62, 62 }, { 298, 302, 82, 16 } } })
    {
        // Taken before the rename, because afterwards a lookup of "C3" no longer finds this
        // record.
        auto& extra = knob ("C3");
        extra.paramID = "EXTRA";
        extra.type = (PT2399EffectEditor::KnobType) c.type;
        // Changing the record's fields does not lay anything out by itself.
        editor->resized();

        auto& e = *editor;
        // The small knobs stay 90 apart (218, 308, 398, 488), and the Delay name sits at 222
        // instead of the 215 it has in the full layout.
        expectBounds ({
            { "extra slider", &extra.slider, c.slider },
            { "extra name", &extra.nameLabel, c.name },
            { "extra value", &extra.valueLabel, {} },
            { "HPF slider", &knob ("FEEDBACK_HPF").slider, { 218, 239, 62, 62 } },
            { "HPF name", &knob ("FEEDBACK_HPF").nameLabel, { 208, 302, 82, 16 } },
            { "Demod slider", &knob ("C6").slider, { 398, 239, 62, 62 } },
            { "Bright slider", &knob ("BRIGHTNESS").slider, { 488, 239, 62, 62 } },
            { "Delay slider", &knob ("RPIN6").slider, { 257, 108, 112, 112 } },
            { "Delay name", &knob ("RPIN6").nameLabel, { 237, 222, 152, 16 } },
            { "Delay value", &knob ("RPIN6").valueLabel, {} },
            { "Feedback slider", &knob ("FEEDBACK").slider, { 429, 108, 112, 112 } },
            { "Feedback name", &knob ("FEEDBACK").nameLabel, { 409, 222, 152, 16 } },
            { "IN slider", &knob ("INPUT_LEVEL").slider, { 47, 119, 24, 166 } },
            { "title", &e.titleLabel, { 68, 26, 222, 22 } },
        });

        // The next round looks the record up as "C3" again, so the name has to be restored before
        // the loop continues.
        extra.paramID = "C3";
        extra.type = PT2399EffectEditor::smallKnob;
    }
}

// Below 40 × 24 the content area collapses; the formulas still give
// definite places, negative ones included.
TEST_F (EditorLayout, TinyWindowCollapsesTheContentArea)
{
    editor->setSize (30, 20);

    // The right edge lands at -292 + 312 = 20, where the full size gives 346 + 312 = 658. The area
    // keeps its size and is pushed off to the left rather than shrunk.
    EXPECT_EQ (editor->displayArea, juce::Rectangle<float> (-292.0f, 18.0f, 312.0f, 72.0f));

    auto& e = *editor;
    // Controls keep their sizes, except the title, which narrows from 222 to 110. Some places
    // coincide: HPF with Bright, and Delay with Feedback.
    expectBounds ({
        { "title", &e.titleLabel, { 20, 26, 110, 22 } },
        { "<", &e.prevPresetButton, { -8, 26, 22, 22 } },
        { ">", &e.nextPresetButton, { 126, 26, 22, 22 } },
        { "oversampling", &e.oversampleBox, { -8, 59, 74, 22 } },
        { "boost", &e.boostButton, { 3, 87, 52, 27 } },
        { "IN slider", &knob ("INPUT_LEVEL").slider, { 21, -161, 24, 166 } },
        { "IN value", &knob ("INPUT_LEVEL").valueLabel, { 10, 22, 46, 15 } },
        { "HPF slider", &knob ("FEEDBACK_HPF").slider, { -42, -41, 62, 62 } },
        { "DSM slider", &knob ("C3").slider, { -120, -41, 62, 62 } },
        { "DSM name", &knob ("C3").nameLabel, { -130, 22, 82, 16 } },
        { "Demod slider", &knob ("C6").slider, { -198, -41, 62, 62 } },
        { "Bright slider", &knob ("BRIGHTNESS").slider, { -42, -41, 62, 62 } },
        { "Delay slider", &knob ("RPIN6").slider, { 20, 30, 112, 112 } },
        { "Delay name", &knob ("RPIN6").nameLabel, { 0, 137, 152, 16 } },
        { "Feedback slider", &knob ("FEEDBACK").slider, { 20, 30, 112, 112 } },
    });

    // Back at the fixed size the layout is the usual one again.
    editor->setSize (678, 340);
    // The collapsed pass must leave nothing behind that the next pass builds on.
    EXPECT_EQ (knob ("C3").slider.getBounds(), Rect (339, 239, 62, 62));
    EXPECT_EQ (knob ("RPIN6").nameLabel.getBounds(), Rect (238, 215, 152, 16));
}
}
