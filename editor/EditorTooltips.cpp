// The editor's own tooltips: registration of the controls, the hover state
// driven by the shared mouse listener and the timer, the placement of the
// box, and the box itself. No framework tooltip window is involved.

#include "editor/PT2399EffectEditor.h"

#include <algorithm>
#include <cmath>

PT2399EffectEditor::MillisecondCounter PT2399EffectEditor::tooltipClock = &juce::Time::getMillisecondCounter;

namespace
{
    constexpr int tooltipMargin = 6;      // to the window's edges
    constexpr int tooltipGap = 8;         // to the control
    constexpr int minTooltipWidth = 150;
    constexpr int maxTooltipWidth = 300;
    constexpr int minTooltipHeight = 24;
    constexpr int tooltipWidthPerCharacter = 7;
    constexpr int tooltipPaddingX = 10;
    constexpr int tooltipPaddingY = 7;
    constexpr float tooltipFontHeight = 12.5f;
    constexpr float tooltipCornerSize = 6.0f;

    // The registered control an event belongs to: the event's component
    // itself, or, for a control that hears its children, its registered
    // ancestor. Null for a component with no tooltip.
    juce::Component* tooltipControlFor (juce::Component* component,
                                        const std::unordered_map<juce::Component*, juce::String>& texts)
    {
        for (auto* c = component; c != nullptr; c = c->getParentComponent())
            if (texts.find (c) != texts.end())
                return c;

        return nullptr;
    }
}

//==============================================================================
void PT2399EffectEditor::registerTooltip (juce::Component& component, const juce::String& text, bool includeChildren)
{
    component.addMouseListener (&tooltipMouseListener, includeChildren);
    tooltipTexts[&component] = text;
}

void PT2399EffectEditor::scheduleTooltip (juce::Component* component)
{
    if (component == nullptr || tooltipTexts.find (component) == tooltipTexts.end())
        return;

    // Hovering the control whose box is up just keeps the box with it.
    if (component == shownTooltipComponent && tooltipComponent.isVisible())
    {
        positionTooltip (*component);
        tooltipComponent.toFront (false);
        return;
    }

    // The delay counts from the first hover; further moves do not postpone it.
    if (tooltipPending && pendingTooltipComponent == component)
        return;

    pendingTooltipComponent = component;
    tooltipPending = true;
    tooltipDueTimeMs = tooltipClock() + tooltipDelayMs;   // wraps modulo 2^32
}

void PT2399EffectEditor::positionTooltip (juce::Component& component)
{
    const auto b = component.getBoundsInParent();
    const auto tw = tooltipComponent.getWidth();
    const auto th = tooltipComponent.getHeight();

    auto x = b.getX() + b.getWidth() / 2 - tw / 2;
    auto y = b.getY() - th - tooltipGap;

    if (y < tooltipMargin)
        y = b.getBottom() + tooltipGap;

    x = x < tooltipMargin ? tooltipMargin : std::min (x, getWidth() - tw - tooltipMargin);
    y = y < tooltipMargin ? tooltipMargin : std::min (y, getHeight() - th - tooltipMargin);

    tooltipComponent.setTopLeftPosition (x, y);
}

void PT2399EffectEditor::showDueTooltip()
{
    // Runs every millisecond: one flag test while nothing waits.
    if (! tooltipPending)
        return;

    if (pendingTooltipComponent == nullptr)
    {
        tooltipPending = false;
        return;
    }

    if (tooltipClock() < tooltipDueTimeMs)
        return;

    const auto entry = tooltipTexts.find (pendingTooltipComponent);

    if (entry != tooltipTexts.end())
    {
        auto* component = entry->first;
        tooltipPending = false;
        pendingTooltipComponent = nullptr;
        shownTooltipComponent = component;
        tooltipComponent.setText (entry->second);
        tooltipComponent.setVisible (true);
        positionTooltip (*component);
        // Added below every control, so it must be raised each time it shows.
        tooltipComponent.toFront (false);
    }

    pendingTooltipComponent = nullptr;
    tooltipPending = false;
}

//==============================================================================
void PT2399EffectEditor::KnobTooltipMouseListener::mouseMove (const juce::MouseEvent& e)
{
    owner.scheduleTooltip (tooltipControlFor (e.eventComponent, owner.tooltipTexts));
}

void PT2399EffectEditor::KnobTooltipMouseListener::mouseEnter (const juce::MouseEvent& e)
{
    owner.scheduleTooltip (tooltipControlFor (e.eventComponent, owner.tooltipTexts));
}

void PT2399EffectEditor::KnobTooltipMouseListener::mouseExit (const juce::MouseEvent& e)
{
    auto* component = tooltipControlFor (e.eventComponent, owner.tooltipTexts);

    if (component == nullptr)
        return;

    // Crossing between a control and its own children (the box's text and
    // its arrow) does not leave the control. The exit's position is where
    // the pointer went.
    const auto* under = owner.getComponentAt (e.getEventRelativeTo (&owner).getPosition());

    if (under != nullptr && (component->isParentOf (under) || (under == component && e.eventComponent != component)))
        return;

    if (component == owner.pendingTooltipComponent)
    {
        owner.pendingTooltipComponent = nullptr;
        owner.tooltipPending = false;
    }

    // Leaving the shown control also drops a box pending for another one.
    if (component == owner.shownTooltipComponent)
    {
        owner.tooltipPending = false;
        owner.pendingTooltipComponent = nullptr;
        owner.shownTooltipComponent = nullptr;
        owner.tooltipComponent.setVisible (false);
    }
}

void PT2399EffectEditor::KnobTooltipMouseListener::mouseDrag (const juce::MouseEvent& e)
{
    owner.scheduleTooltip (tooltipControlFor (e.eventComponent, owner.tooltipTexts));
}

void PT2399EffectEditor::KnobTooltipMouseListener::mouseUp (const juce::MouseEvent& e)
{
    // The title's one action; any button, any click count.
    if (e.eventComponent == &owner.titleLabel)
        owner.loadPreset (0);
}

//==============================================================================
PT2399EffectEditor::CustomTooltipComponent::~CustomTooltipComponent() = default;

void PT2399EffectEditor::CustomTooltipComponent::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    updateSize();
}

void PT2399EffectEditor::CustomTooltipComponent::setText (const juce::String& newText)
{
    // Showing the same text again neither re-measures nor repaints.
    if (newText == text)
        return;

    text = newText;
    updateSize();
    repaint();
}

void PT2399EffectEditor::CustomTooltipComponent::updateSize()
{
    if (text.isEmpty())
    {
        setSize (minTooltipWidth, minTooltipHeight);
        return;
    }

    // The width follows the character count alone; the height the lines that
    // text wraps into at that width.
    const auto width = juce::jlimit (minTooltipWidth, maxTooltipWidth,
                                     tooltipWidthPerCharacter * text.length() + 2 * tooltipPaddingX);
    const auto layout = createTextLayout ((float) (width - 2 * tooltipPaddingX));
    const auto height = std::max ((int) std::ceil (layout.getHeight()) + 2 * tooltipPaddingY, minTooltipHeight);

    setSize (width, height);
}

juce::TextLayout PT2399EffectEditor::CustomTooltipComponent::createTextLayout (float wrapWidth) const
{
    const auto font = typeface != nullptr ? juce::Font (typeface).withHeight (tooltipFontHeight)
                                          : juce::Font (tooltipFontHeight);

    juce::AttributedString attributed;
    attributed.append (text, font, juce::Colours::white);
    attributed.setJustification (juce::Justification::topLeft);

    juce::TextLayout layout;
    layout.createLayout (attributed, wrapWidth);
    return layout;
}

void PT2399EffectEditor::CustomTooltipComponent::paint (juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();

    g.setColour (juce::Colours::black.withAlpha (0.96f));
    g.fillRoundedRectangle (bounds, tooltipCornerSize);

    g.setColour (juce::Colours::white.withAlpha (0.28f));
    g.drawRoundedRectangle (bounds.reduced (0.5f), tooltipCornerSize, 1.0f);

    // Measured with the same wrap width in updateSize, so the drawn lines
    // are the measured ones.
    const auto textArea = getLocalBounds().reduced (tooltipPaddingX, tooltipPaddingY);
    createTextLayout ((float) textArea.getWidth()).draw (g, textArea.toFloat());
}
