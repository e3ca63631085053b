// The editor's own tooltips: the hover state driven by the shared listener
// and the timer step, the box's size and placement, and the title's
// mouse-up. The millisecond counter is replaced, so no test waits.

#include "editor/PT2399EffectEditor.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
    // Unsigned 32-bit like the counter it stands in for, so adding past the top wraps to a small
    // value, which the wrap test relies on.
    juce::uint32 fakeNow = 0;
    // A plain function without captures, because the editor holds its counter as a function
    // pointer.
    juce::uint32 fakeClock() { return fakeNow; }

    // Names the component as both event and original component, and accepts null for the test of
    // events that belong to no control. The event's times are real, but the delay is measured with
    // the fake counter, so they have no bearing on the due time.
    juce::MouseEvent eventFor (juce::Component* component, int clicks = 1,
                               juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, mods,
                                 juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation,
                                 juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY,
                                 component, component, now, {}, now, clicks, false);
    }

    // Each test gets a new processor and editor and a counter that starts at 50000, so the
    // absolute due times in the tests can be worked out by hand. The helpers call the editor's
    // listener and timer step directly, without a message loop.
    class EditorTooltips : public testing::Test
    {
    protected:
        void SetUp() override
        {
            // The counter is static and shared by all editors, so the old one is kept for
            // TearDown. It is replaced before the editor is constructed, so that this editor never
            // starts on real time.
            savedClock = PT2399EffectEditor::tooltipClock;
            PT2399EffectEditor::tooltipClock = &fakeClock;
            fakeNow = 50000;

            processor = std::make_unique<PT2399EffectDSMProcessor>();
            editor = std::make_unique<PT2399EffectEditor> (*processor);
        }

        void TearDown() override
        {
            // The editor was built on a reference to the processor and so must go first. The real
            // counter returns last, when no editor of this test is left to read it.
            editor.reset();
            processor.reset();
            PT2399EffectEditor::tooltipClock = savedClock;
        }

        // The result of findKnob is not checked, so the ID must be that of an existing knob. The
        // slider is the part that is registered for a tooltip, not the knob's name label.
        juce::Component& knob (const char* paramID) { return editor->findKnob (paramID)->slider; }

        void move (juce::Component& c)  { editor->tooltipMouseListener.mouseMove (eventFor (&c)); }
        void enter (juce::Component& c) { editor->tooltipMouseListener.mouseEnter (eventFor (&c)); }
        void drag (juce::Component& c)  { editor->tooltipMouseListener.mouseDrag (eventFor (&c)); }
        void exit (juce::Component& c)  { editor->tooltipMouseListener.mouseExit (eventFor (&c)); }
        // Stands in for one timer callback. Advancing the counter alone changes no state;
        // something shows only when this step runs.
        void tick() { editor->showDueTooltip(); }
        void advance (juce::uint32 ms) { fakeNow += ms; }
        void tickAfter (juce::uint32 ms) { advance (ms); tick(); }

        // Waiting exactly the delay is enough, because the due time itself already counts as due:
        // entered at 50000, the box shows in the step at 51000.
        void showBoxFor (juce::Component& c)
        {
            enter (c);
            tickAfter (PT2399EffectEditor::tooltipDelayMs);
        }

        // The state, with the invariants that tie its members together.
        void expectState (juce::Component* shown, juce::Component* pending)
        {
            // Compares the whole hover state at once. A shown and a pending control are
            // independent, so all four combinations of null and non-null are legal, but the box's
            // visibility must follow the shown pointer and the flag must follow the pending one.
            EXPECT_EQ (editor->shownTooltipComponent, shown);
            EXPECT_EQ (editor->tooltipComponent.isVisible(), shown != nullptr);
            EXPECT_EQ (editor->pendingTooltipComponent, pending);
            EXPECT_EQ (editor->tooltipPending, pending != nullptr);

            if (shown != nullptr)
            {
                // The text is compared only while something is shown. The lookup with at() throws
                // for a control without a registered text, which fails the test.
                EXPECT_EQ (editor->tooltipComponent.text, editor->tooltipTexts.at (shown));
            }
        }

        bool boxIsFrontmost() const
        {
            // JUCE keeps children in back-to-front order, so the last child is the one drawn on
            // top.
            return editor->getChildren().getLast() == &editor->tooltipComponent;
        }

        PT2399EffectEditor::MillisecondCounter savedClock = nullptr;
        std::unique_ptr<PT2399EffectDSMProcessor> processor;
        std::unique_ptr<PT2399EffectEditor> editor;
    };
}

TEST_F (EditorTooltips, TheDelayCountsFromTheFirstHoverNotTheLast)
{
    auto& delay = knob ("RPIN6");

    enter (delay);
    expectState (nullptr, &delay);
    // Entered at 50000 with a delay of 1000 ms, hence 51000.
    EXPECT_EQ (editor->tooltipDueTimeMs, 51000u);

    // Moves and drags over the same control keep the first due time.
    advance (400);  move (delay);
    advance (400);  drag (delay);
    advance (199);  move (delay);
    EXPECT_EQ (editor->tooltipDueTimeMs, 51000u);

    // 400 + 400 + 199 puts the counter at 50999, one millisecond short, so this step must leave
    // the control pending.
    tick();
    expectState (nullptr, &delay);

    tickAfter (1);
    expectState (&delay, nullptr);
    EXPECT_TRUE (boxIsFrontmost());
}

TEST_F (EditorTooltips, LeavingBeforeTheDelayShowsNothing)
{
    auto& dry = knob ("DRY_LEVEL");

    enter (dry);
    advance (999);
    exit (dry);
    expectState (nullptr, nullptr);

    // Far past the old due time of 51000: the exit dropped the pending control, so a later step
    // finds nothing to show.
    tickAfter (5000);
    expectState (nullptr, nullptr);
}

TEST_F (EditorTooltips, HoveringAnotherControlRestartsTheDelay)
{
    auto& hpf = knob ("FEEDBACK_HPF");
    auto& c3 = knob ("C3");

    enter (hpf);
    advance (700);
    enter (c3);
    expectState (nullptr, &c3);
    // The second control was entered at 50700, so its own full delay ends at 51700; the 700 ms
    // spent on the first do not count towards it.
    EXPECT_EQ (editor->tooltipDueTimeMs, 51700u);

    // Leaving the dropped control changes nothing.
    exit (hpf);
    expectState (nullptr, &c3);

    // Steps at 51699 and then 51700, on both sides of the new due time.
    tickAfter (999);
    expectState (nullptr, &c3);
    tickAfter (1);
    expectState (&c3, nullptr);
}

TEST_F (EditorTooltips, ASecondControlWaitsWhileTheFirstIsShown)
{
    auto& feedback = knob ("FEEDBACK");
    auto& box = editor->oversampleBox;
    auto& boost = editor->boostButton;

    showBoxFor (feedback);
    expectState (&feedback, nullptr);

    advance (10);
    enter (box);
    expectState (&feedback, &box);
    // The first box appeared at 51000 and the second control was entered at 51010, so it is due at
    // 52010.
    EXPECT_EQ (editor->tooltipDueTimeMs, 52010u);

    // Back over the shown control: re-placed and raised, the pending one kept.
    feedback.setTopLeftPosition (feedback.getX() - 100, feedback.getY());
    // Puts another child above the box. Otherwise the frontmost check below would hold even if the
    // move did not raise the box.
    editor->titleLabel.toFront (false);
    advance (300);
    move (feedback);
    expectState (&feedback, &box);
    EXPECT_EQ (editor->tooltipDueTimeMs, 52010u);
    EXPECT_TRUE (boxIsFrontmost());
    // The knob was shifted 100 pixels to the left after its box was placed, so equal centres prove
    // that the move placed the box again.
    EXPECT_EQ (editor->tooltipComponent.getBounds().getCentreX(), feedback.getBounds().getCentreX());

    // The control is already the pending one, so a move over it at 51310 must not push its due
    // time to 52310.
    move (box);
    EXPECT_EQ (editor->tooltipDueTimeMs, 52010u);

    // A third control takes over the pending place with a fresh delay.
    enter (boost);
    expectState (&feedback, &boost);
    // Entered at 51310, plus 1000. The replaced control's due time of 52010 no longer plays a
    // part.
    EXPECT_EQ (editor->tooltipDueTimeMs, 52310u);

    tickAfter (1000);
    expectState (&boost, nullptr);
    // 6 is the smallest distance kept from the window's left edge, and the 8 below is the gap
    // between the box and the control under it.
    EXPECT_EQ (editor->tooltipComponent.getX(), 6);
    EXPECT_EQ (editor->tooltipComponent.getBottom(), boost.getY() - 8);
}

TEST_F (EditorTooltips, LeavingWhileOneIsShownAndAnotherPending)
{
    auto& shown = knob ("WET_LEVEL");
    auto& pending = editor->cpuLabel;

    // Leaving the pending control keeps the box; leaving the shown one hides
    // it and cancels the pending one too.
    for (const auto leaveShown : { false, true })
    {
        SCOPED_TRACE (leaveShown);
        showBoxFor (shown);
        enter (pending);
        exit (leaveShown ? static_cast<juce::Component&> (shown) : pending);

        auto* const stillShown = leaveShown ? nullptr : &shown;
        expectState (stillShown, nullptr);
        // Twice the delay, so a control that was still pending would show itself in this step.
        tickAfter (2000);
        expectState (stillShown, nullptr);

        // In the first pass the box is still open here. Hiding it lets the second pass start from
        // an empty state.
        exit (shown);
    }
}

TEST_F (EditorTooltips, TheDueTimeWrapsAndTheBoxShowsAtTheNextStep)
{
    auto& prev = editor->prevPresetButton;
    // The counter stands at 4294966795. Adding 1000 passes 2^32 = 4294967296 and leaves 499.
    fakeNow = 0xffffffffu - 500;

    enter (prev);
    EXPECT_EQ (editor->tooltipDueTimeMs, 499u);

    // No time has passed, yet the box shows: the counter's large value is already beyond the
    // wrapped due time of 499. The test pins this, so around a wrap the delay is cut short rather
    // than prolonged.
    tick();
    expectState (&prev, nullptr);
}

namespace
{
    // A window without a native one behind it, so that mouse moves take the
    // framework's whole route (the component under the pointer, and every
    // mouse listener that hears it) without an X server's window manager.
    class WindowWithoutNativeWindow : public juce::Component
    {
    public:
        // Called by addToDesktop. The component takes ownership of the returned peer, so nothing
        // here deletes it.
        juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new Peer (*this, styleFlags); }

    private:
        // Answers with fixed values or does nothing, except for the bounds, which the coordinate
        // conversions and the hit test need.
        struct Peer : public juce::ComponentPeer
        {
            Peer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags), bounds (c.getBounds()) {}

            using juce::ComponentPeer::localToGlobal;
            using juce::ComponentPeer::globalToLocal;

            void* getNativeHandle() const override { return nullptr; }
            void setVisible (bool) override {}
            void setTitle (const juce::String&) override {}
            void setBounds (const juce::Rectangle<int>& b, bool) override { bounds = b; }
            juce::Rectangle<int> getBounds() const override { return bounds; }
            // Desktop and window coordinates differ by the window's position alone. Overriding
            // this one overload would hide the base class's others of the same name, hence the
            // using declarations above.
            juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
            juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
            void setMinimised (bool) override {}
            bool isMinimised() const override { return false; }
            void setFullScreen (bool) override {}
            bool isFullScreen() const override { return false; }
            void setIcon (const juce::Image&) override {}
            // The point is relative to the window, so it is tested against the bounds moved to the
            // origin.
            bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
            OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
            juce::BorderSize<int> getFrameSize() const override { return {}; }
            bool setAlwaysOnTop (bool) override { return false; }
            void toFront (bool) override {}
            void toBehind (juce::ComponentPeer*) override {}
            bool isFocused() const override { return true; }
            void grabFocus() override {}
            void repaint (const juce::Rectangle<int>&) override {}
            void performAnyPendingRepaintsNow() override {}
            void setAlpha (float) override {}
            juce::StringArray getAvailableRenderingEngines() override { return {}; }
            void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

            juce::Rectangle<int> bounds;
        };
    };
}

TEST_F (EditorTooltips, TheOversamplingBoxShowsItsTooltipOverItsTextAndItsArrow)
{
    auto& box = editor->oversampleBox;

    WindowWithoutNativeWindow window;
    // The window has the editor's size and sits at the origin, so a position in the editor is also
    // one in the window and on the desktop, and moveTo needs no conversion.
    window.setBounds (editor->getLocalBounds());
    window.addAndMakeVisible (*editor);
    window.addToDesktop (0);
    window.setVisible (true);
    auto* peer = window.getPeer();
    ASSERT_NE (peer, nullptr);

    // Empty modifiers mean that no button is held, so the framework reports moves, enters and
    // exits rather than drags. They arrive during the call, so the state can be checked straight
    // after it.
    const auto moveTo = [&] (juce::Point<int> position)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, position.toFloat(), {},
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                juce::Time::currentTimeMillis());
    };

    // The box's text is a child label that covers all of the box but its arrow.
    const auto overText = box.getBounds().getCentre().withX (box.getX() + 12);
    const auto overArrow = box.getBounds().getCentre().withX (box.getRight() - 8);
    const auto outside = juce::Point<int> (box.getX() - 10, box.getBottom() + 30);
    // These four checks make sure that the points hit what they are named after. If the layout
    // changed, the test would stop here instead of passing without crossing between text and
    // arrow.
    ASSERT_NE (editor->getComponentAt (overText), &box);
    ASSERT_TRUE (box.isParentOf (editor->getComponentAt (overText)));
    ASSERT_EQ (editor->getComponentAt (overArrow), &box);
    ASSERT_EQ (editor->getComponentAt (outside), editor.get());

    struct Path { const char* what; juce::Point<int> first, second; };

    for (const auto& path : { Path { "text, then arrow", overText, overArrow },
                              Path { "arrow, then text", overArrow, overText } })
    {
        SCOPED_TRACE (path.what);
        moveTo (outside);
        expectState (nullptr, nullptr);

        // The delay counts from the first hover anywhere on the box, and
        // crossing between its text and its arrow neither restarts it ...
        moveTo (path.first);
        expectState (nullptr, &box);
        // The counter runs on from one pass to the next, so the due time is expressed relative to
        // it and not as a fixed number.
        EXPECT_EQ (editor->tooltipDueTimeMs, fakeNow + PT2399EffectEditor::tooltipDelayMs);
        const auto due = editor->tooltipDueTimeMs;

        advance (500);
        // Crossing makes the framework send exits and enters for the box and its child label
        // although the pointer never leaves the box as a whole. An exit taken at face value would
        // drop the pending tooltip, and the enter after it would restart the delay.
        moveTo (path.second);
        moveTo (path.first);
        expectState (nullptr, &box);
        EXPECT_EQ (editor->tooltipDueTimeMs, due);

        // 500 + 500 reaches the due time set by the first hover, so a restart at the crossing
        // would still leave the box hidden here.
        tickAfter (500);
        expectState (&box, nullptr);

        // ... nor hides the box once shown.
        moveTo (path.second);
        expectState (&box, nullptr);
        moveTo (path.first);
        expectState (&box, nullptr);

        moveTo (outside);
        expectState (nullptr, nullptr);
    }

    // Leaving the box from its text for a neighbouring control hands over
    // to that control as leaving any other control does.
    moveTo (overText);
    tickAfter (PT2399EffectEditor::tooltipDelayMs);
    expectState (&box, nullptr);

    auto& boost = editor->boostButton;
    moveTo (boost.getBounds().getCentre());
    // A single move both hides the shown box and makes the new control pending, as the exit from
    // one and the enter into the other arrive together.
    expectState (nullptr, &boost);

    // A control without children still leaves where another one covers it:
    // the ">" button lies over the title's last pixels.
    auto& title = editor->titleLabel;
    auto& next = editor->nextPresetButton;
    const auto overlap = juce::Point<int> (next.getX() + 1, title.getBounds().getCentreY());
    // The point lies inside the title's bounds, but the button on top receives the pointer.
    // Judging an exit by bounds alone would therefore keep the title's box open.
    ASSERT_TRUE (title.getBounds().contains (overlap));
    ASSERT_EQ (editor->getComponentAt (overlap), &next);

    moveTo (title.getBounds().getCentre());
    tickAfter (PT2399EffectEditor::tooltipDelayMs);
    expectState (&title, nullptr);
    moveTo (overlap);
    expectState (nullptr, &next);

    moveTo (outside);
    // The window is a local that ends with this test while the fixture still owns the editor, so
    // the editor is detached first.
    window.removeChildComponent (editor.get());
}

TEST_F (EditorTooltips, ForeignAndNullEventsChangeNothing)
{
    auto& delay = knob ("RPIN6");
    auto& nameLabel = editor->findKnob ("RPIN6")->nameLabel;

    // Neither null nor the knob's name label has a registered text, so scheduling them must leave
    // nothing pending.
    editor->scheduleTooltip (nullptr);
    editor->scheduleTooltip (&nameLabel);
    expectState (nullptr, nullptr);

    enter (delay);
    // An exit that belongs to no registered control must not cancel the tooltip that another
    // control is waiting for.
    editor->tooltipMouseListener.mouseExit (eventFor (nullptr));
    exit (nameLabel);
    expectState (nullptr, &delay);
}

TEST_F (EditorTooltips, LayoutReplacesAShownBoxAndLeavesAPendingOne)
{
    auto& input = knob ("INPUT_LEVEL");
    showBoxFor (input);

    const auto placed = editor->tooltipComponent.getPosition();
    // The placement keeps at least 6 pixels from the left edge, so it never chooses the origin;
    // getting the old position back proves that the layout placed the box.
    editor->tooltipComponent.setTopLeftPosition (0, 0);
    editor->resized();
    EXPECT_EQ (editor->tooltipComponent.getPosition(), placed);

    exit (input);
    enter (knob ("C6"));
    editor->tooltipComponent.setTopLeftPosition (0, 0);
    editor->resized();
    // With nothing shown, the layout leaves the hidden box where it is; it gets its position when
    // it is shown.
    EXPECT_EQ (editor->tooltipComponent.getPosition(), juce::Point<int> (0, 0));
}

TEST_F (EditorTooltips, TheHiddenPassthroughSwitchReceivesNoHover)
{
    auto& passthrough = editor->passthroughButton;
    ASSERT_FALSE (passthrough.isVisible());
    // The switch is registered like the others, so it is its invisibility, and not a missing text,
    // that keeps its tooltip away.
    ASSERT_EQ (editor->tooltipTexts.count (&passthrough), 1u);

    // The framework routes the pointer to the component under it; the hidden
    // switch is never that component, so its listener hears nothing.
    const auto bounds = passthrough.getBoundsInParent();

    for (int y = bounds.getY(); y < bounds.getBottom(); ++y)
        for (int x = bounds.getX(); x < bounds.getRight(); ++x)
            ASSERT_NE (editor->getComponentAt (x, y), &passthrough) << "at (" << x << ", " << y << ")";

    // The box, once shown, does not take the pointer from the control below.
    auto& boost = editor->boostButton;
    showBoxFor (boost);
    const auto overBox = editor->tooltipComponent.getBounds().getCentre();
    // The box must let the pointer through. If it caught the pointer, covering a control would
    // look like leaving it, and the box would hide itself.
    EXPECT_NE (editor->getComponentAt (overBox), &editor->tooltipComponent);
}

TEST_F (EditorTooltips, MouseUpOnTheTitleLoadsTheFirstPreset)
{
    auto* boost = processor->apvts.getParameter ("BOOST_ACTIVATED");
    auto* feedback = processor->apvts.getParameter ("FEEDBACK");

    // Sets up a state that differs from the first preset in three ways: the preset index, the
    // boost switch and the feedback value. The ASSERT macros return from this lambda only, so
    // after a failure the calling test still runs on.
    const auto prepare = [&]
    {
        editor->loadPreset (2);
        // The host-facing setter takes a normalised value from 0 to 1, so the parameter's own 0.8
        // is converted first.
        feedback->setValueNotifyingHost (feedback->convertTo0to1 (0.8f));
        ASSERT_EQ (editor->currentPreset, 2);
        ASSERT_EQ (boost->getValue(), 0.0f);
    };

    // Other registered controls do nothing on a mouse-up here.
    prepare();
    for (juce::Component* other : { (juce::Component*) &editor->prevPresetButton, (juce::Component*) &editor->nextPresetButton,
                                    (juce::Component*) &editor->cpuLabel, (juce::Component*) &knob ("RPIN6") })
        editor->tooltipMouseListener.mouseUp (eventFor (other));
    EXPECT_EQ (editor->currentPreset, 2);
    EXPECT_EQ (editor->titleLabel.getText(), "PT2399");

    // Any button and click count on the title.
    for (const auto& [clicks, mods] : { std::pair { 1, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) },
                                        std::pair { 2, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier
                                                                           | juce::ModifierKeys::shiftModifier) } })
    {
        SCOPED_TRACE (clicks);
        prepare();
        editor->tooltipMouseListener.mouseUp (eventFor (&editor->titleLabel, clicks, mods));
        EXPECT_EQ (editor->currentPreset, 0);
        EXPECT_EQ (editor->titleLabel.getText(), "MARROWLIGHT");
        EXPECT_EQ (boost->getValue(), 1.0f);
        // prepare() moved the value just before, so a match with the default shows that loading
        // the preset set this parameter too.
        EXPECT_EQ (feedback->getValue(), feedback->getDefaultValue());
    }
}

//==============================================================================
TEST (TooltipBox, WidthFollowsTheCharacterCountAndHeightTheWrappedLines)
{
    PT2399EffectEditor::CustomTooltipComponent box;

    struct Case { int characters; int width; };

    // The width is 7 pixels a character plus 20 of padding, held between 150 and 300. So 18
    // characters give 146, raised to 150; 19 give 153; 39 give 293; 40 give exactly 300; and 120
    // would give 860, cut to 300.
    for (const auto& c : { Case { 1, 150 }, Case { 18, 150 }, Case { 19, 153 }, Case { 25, 195 },
                           Case { 39, 293 }, Case { 40, 300 }, Case { 120, 300 } })
    {
        SCOPED_TRACE (c.characters);
        box.setText (juce::String::repeatedString ("a", c.characters));
        EXPECT_EQ (box.getWidth(), c.width);
        EXPECT_GE (box.getHeight(), 24);
    }

    box.setText ("Short");
    const auto oneLine = box.getHeight();

    // Words that cannot share a 280-pixel line wrap and make the box taller.
    box.setText (juce::String::repeatedString ("wrap these words ", 8).trim());
    EXPECT_EQ (box.getWidth(), 300);
    EXPECT_GT (box.getHeight(), oneLine);
    // 280 is the largest width of 300 less 10 pixels of padding on either side.
    EXPECT_GT (box.createTextLayout (280.0f).getNumLines(), 1);

    // An empty text after a long one must shrink the box again, down to its smallest size of 150
    // by 24.
    box.setText ({});
    EXPECT_EQ (box.getBounds().getWidth(), 150);
    EXPECT_EQ (box.getHeight(), 24);
}

TEST (TooltipBox, TheSameTextDoesNotRemeasure)
{
    PT2399EffectEditor::CustomTooltipComponent box;
    box.setText ("Current plugin CPU load.");
    // A size that measuring can never produce, so a width of 10 afterwards proves that the second
    // call left the box alone.
    box.setSize (10, 10);

    box.setText ("Current plugin CPU load.");
    EXPECT_EQ (box.getWidth(), 10);

    box.setText ("Current plugin CPU load!");
    // One changed character of 24 is enough to measure again, although the length, and so the
    // width of 188, stays the same.
    EXPECT_EQ (box.getWidth(), 7 * 24 + 20);
}

TEST_F (EditorTooltips, PlacementAboveBelowAndClampedIntoTheWindow)
{
    // The expected positions for the right and bottom edges are worked out from this window size.
    ASSERT_EQ (editor->getWidth(), 678);
    ASSERT_EQ (editor->getHeight(), 340);

    juce::Component control;
    editor->addChildComponent (control);
    // Set directly, without a text, so that the positions do not depend on font metrics.
    editor->tooltipComponent.setSize (200, 40);

    struct Case { const char* what; juce::Rectangle<int> control; juce::Point<int> expected; };

    // Across, the box is centred on the control and then clamped to 6 pixels from either side.
    // Centred: 300 + 30 - 100 = 230. With an odd width, 61 / 2 is cut to 30, giving 231. At the
    // left edge 20 - 100 = -80 becomes 6; at the right edge 650 + 14 - 100 = 564 becomes 678 - 200
    // - 6 = 472.
    const Case cases[] {
        { "centred above",            { 300, 200, 60, 40 }, { 230, 152 } },
        { "odd widths halve down",    { 301, 200, 61, 40 }, { 231, 152 } },
        { "just room above",          { 300, 54, 60, 40 },  { 230, 6 } },
        { "no room above: below",     { 300, 53, 60, 40 },  { 230, 101 } },
        { "left edge",                { 0, 200, 40, 40 },   { 6, 152 } },
        { "right edge",               { 650, 200, 28, 40 }, { 472, 152 } },
        { "below, clamped at bottom", { 300, 0, 60, 330 },  { 230, 294 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        control.setBounds (c.control);
        // Down, the box's top is the control's top less 8 and its own height of 40, if at least 6
        // remain. So 54 gives 6 and stays above, while 53 gives 5 and goes below, at 53 + 40 + 8 =
        // 101. The tall control leads to 330 + 8 = 338, clamped to 340 - 40 - 6 = 294.
        editor->positionTooltip (control);
        EXPECT_EQ (editor->tooltipComponent.getPosition(), c.expected);
        // Placing may move the box but must not resize it, even when it is clamped.
        EXPECT_EQ (editor->tooltipComponent.getWidth(), 200);
        EXPECT_EQ (editor->tooltipComponent.getHeight(), 40);
    }

    editor->removeChildComponent (&control);
}

TEST (TooltipBox, PaintsADarkRoundedBoxWithWhiteTextInsideItsPadding)
{
    PT2399EffectEditor::CustomTooltipComponent box;
    box.setText ("MMMM MMMM MMMM");
    // 14 characters would need only 118 pixels, so the minimum width applies and leaves a strip
    // free of glyphs on the right, where the fill is sampled.
    ASSERT_EQ (box.getWidth(), 150);

    // The image starts out fully transparent, so the alpha values read later come from the
    // painting alone. The graphics context ends with its own block, before any pixel is read.
    juce::Image image (juce::Image::ARGB, box.getWidth(), box.getHeight(), true);
    {
        juce::Graphics g (image);
        box.paint (g);
    }

    const auto brightness = [&] (int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    // Rounded corners leave the very corner (nearly) clear.
    EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 100);

    // Right of the short text, inside the outline: the dark fill.
    const auto fill = image.getPixelAt (box.getWidth() - 20, box.getHeight() / 2);
    // The fill is slightly see-through; the tolerance of 2 allows for rounding in the blending.
    EXPECT_NEAR (fill.getAlpha(), 245, 2);
    EXPECT_LT (fill.getBrightness(), 0.05f);

    // The outline: a faint light line along the edge.
    const auto edge = image.getPixelAt (box.getWidth() / 2, 0);
    // Bounds on both sides: brighter than the fill, so the line is there, but well below white, so
    // it stays faint.
    EXPECT_GT (edge.getBrightness(), 0.1f);
    EXPECT_LT (edge.getBrightness(), 0.5f);

    // White glyphs inside the text area, none in the padding.
    float brightestText = 0.0f, brightestPadding = 0.0f;

    // Leaves out the outermost ring of pixels, where the outline was sampled above.
    for (int y = 1; y < box.getHeight() - 1; ++y)
    {
        for (int x = 1; x < box.getWidth() - 1; ++x)
        {
            // Matches the box's padding of 10 pixels at the sides and 7 at the top and bottom.
            // Taking the maximum over each region means that one stray bright pixel in the padding
            // is enough to fail.
            const auto inText = x >= 10 && x < box.getWidth() - 10 && y >= 7 && y < box.getHeight() - 7;
            auto& brightest = inText ? brightestText : brightestPadding;
            brightest = std::max (brightest, brightness (x, y));
        }
    }

    EXPECT_GT (brightestText, 0.9f);
    EXPECT_LT (brightestPadding, 0.5f);
}
