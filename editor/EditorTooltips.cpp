// The editor's own tooltips: registration of the controls, the hover state
// driven by the shared mouse listener and the timer, the placement of the
// box, and the box itself. Registration and the box's setters are complete;
// the rest is empty for now.

#include "editor/PT2399EffectEditor.h"

void PT2399EffectEditor::registerTooltip (juce::Component& component, const juce::String& text)
{
    component.addMouseListener (&tooltipMouseListener, false);
    tooltipTexts[&component] = text;
}

void PT2399EffectEditor::scheduleTooltip (juce::Component*)
{
}

void PT2399EffectEditor::positionTooltip (juce::Component&)
{
}

void PT2399EffectEditor::showDueTooltip()
{
}

//==============================================================================
void PT2399EffectEditor::KnobTooltipMouseListener::mouseMove (const juce::MouseEvent&) {}
void PT2399EffectEditor::KnobTooltipMouseListener::mouseEnter (const juce::MouseEvent&) {}
void PT2399EffectEditor::KnobTooltipMouseListener::mouseExit (const juce::MouseEvent&) {}
void PT2399EffectEditor::KnobTooltipMouseListener::mouseDrag (const juce::MouseEvent&) {}
void PT2399EffectEditor::KnobTooltipMouseListener::mouseUp (const juce::MouseEvent&) {}

//==============================================================================
PT2399EffectEditor::CustomTooltipComponent::~CustomTooltipComponent() = default;

void PT2399EffectEditor::CustomTooltipComponent::setTypeface (juce::Typeface::Ptr newTypeface)
{
    typeface = std::move (newTypeface);
    updateSize();
}

void PT2399EffectEditor::CustomTooltipComponent::setText (const juce::String& newText)
{
    if (newText == text)
        return;

    text = newText;
    updateSize();
    repaint();
}

void PT2399EffectEditor::CustomTooltipComponent::updateSize()
{
}

juce::TextLayout PT2399EffectEditor::CustomTooltipComponent::createTextLayout (float) const
{
    return {};
}

void PT2399EffectEditor::CustomTooltipComponent::paint (juce::Graphics&)
{
}
