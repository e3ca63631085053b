// The knobs' value labels in the editor's own units, the reading of values
// typed into a name label, and the sliders' value-change handler with the
// level sliders' snap to 0 dB.

#include "editor/PT2399EffectEditor.h"

#include <cmath>

namespace
{
    constexpr double feedbackDisplayFactor = 100.0;
    constexpr double typedFeedbackFactor = 0.01;
    constexpr double delayMsPerRpin6 = 11.46;
    constexpr double delayMsOffset = 29.7;
    constexpr double silenceLabelThresholdDb = -95.95;
    constexpr double typedSilenceDb = minusInfinityDb;
    constexpr double snapWindowDb = 0.8;

    // Typed entry: black on a white field with a black outline and caret,
    // and the selection (the whole caption when editing starts) in white on
    // the lit dots' grey. The framework's own editing colours are white text
    // on the light panel, which cannot be read.
    const juce::Colour typedTextColour (0xff000000);
    const juce::Colour typedFieldColour (0xffffffff);
    const juce::Colour typedSelectionColour (0xff3a3a3a);
    const juce::Colour typedSelectedTextColour (0xffffffff);

    bool isLevelID (const juce::String& paramID)
    {
        return paramID == "INPUT_LEVEL" || paramID == "DRY_LEVEL" || paramID == "WET_LEVEL";
    }

    // Whole numbers, halves away from zero.
    juce::String wholeNumber (double x)
    {
        return juce::String ((int) std::round (x));
    }

    juce::String valueText (PT2399EffectEditor::KnobControl& knob)
    {
        const double v = knob.slider.getValue();
        const auto& id = knob.paramID;

        if (id == "FEEDBACK")
            return wholeNumber (v * feedbackDisplayFactor) + "%";

        if (isLevelID (id))
            return v <= silenceLabelThresholdDb ? juce::String ("-inf dB") : wholeNumber (v) + " dB";

        if (id == "RPIN6")
            return wholeNumber (v * delayMsPerRpin6 + delayMsOffset) + " ms";

        if (id == "FEEDBACK_HPF")
            return wholeNumber (v) + " Hz";

        if (id == "C3" || id == "C6")
            return wholeNumber (v) + " nF";

        if (id == "BRIGHTNESS")
            return wholeNumber (v) + "%";

        return knob.slider.getTextFromValue (v);
    }
}

void PT2399EffectEditor::updateKnobLabels (KnobControl& knob)
{
    // Never overwrite what the user is typing.
    if (knob.nameLabel.isBeingEdited())
        return;

    const juce::ScopedValueSetter<bool> writing (updatingLabels, true);
    const auto text = valueText (knob);

    if (isLevelID (knob.paramID))
    {
        knob.nameLabel.setText (knob.title, juce::dontSendNotification);
        knob.valueLabel.setText (text, juce::dontSendNotification);
    }
    else
    {
        knob.nameLabel.setText (knob.title + " (" + text + ")", juce::dontSendNotification);
        knob.valueLabel.setText ({}, juce::dontSendNotification);
    }
}

void PT2399EffectEditor::setUpTypedEntry (juce::Label& label)
{
    // The label hands these to the text editor it creates before the text
    // goes in, so the text takes the typed-text colour. Text, field and
    // focused outline must be set as the label's editing colours: the
    // look-and-feel always gives those, and they override the editor's ids.
    label.setColour (juce::Label::textWhenEditingColourId, typedTextColour);
    label.setColour (juce::Label::backgroundWhenEditingColourId, typedFieldColour);
    label.setColour (juce::Label::outlineWhenEditingColourId, typedTextColour);
    label.setColour (juce::TextEditor::outlineColourId, typedTextColour);
    label.setColour (juce::CaretComponent::caretColourId, typedTextColour);
    label.setColour (juce::TextEditor::highlightColourId, typedSelectionColour);
    label.setColour (juce::TextEditor::highlightedTextColourId, typedSelectedTextColour);

    // The editor gets the label's font from the framework but not its
    // justification: the typed text would jump to the left edge.
    label.onEditorShow = [&label]
    {
        if (auto* textEditor = label.getCurrentTextEditor())
            textEditor->setJustification (label.getJustificationType());
    };
}

void PT2399EffectEditor::updateAllKnobLabels()
{
    for (auto& knob : knobs)
        updateKnobLabels (*knob);
}

void PT2399EffectEditor::knobValueChanged (KnobControl& knob)
{
    // A level close to 0 dB lands on 0 dB exactly. The nested run that the
    // setValue causes writes the labels.
    if (! snappingToZero && isLevelID (knob.paramID) && std::abs (knob.slider.getValue()) <= snapWindowDb)
    {
        const bool alreadyAtZero = knob.slider.getValue() == 0.0;

        {
            const juce::ScopedValueSetter<bool> snapping (snappingToZero, true);
            knob.slider.setValue (0.0, juce::sendNotificationSync);
        }

        // A user's move reaches the parameter first, and the attachment then
        // echoes the parameter's value back onto the slider: the level map
        // rarely returns the same float, so the snap happens inside that echo,
        // where the attachment passes nothing on. This outer run then finds
        // the slider at 0 with the parameter still at the moved value, and
        // sends the 0 dB the attachment would have sent. A change made by the
        // attachment itself (host, preset) never gets here with the slider at
        // 0 and the parameter elsewhere, so such a level keeps its value.
        if (alreadyAtZero)
            if (auto* parameter = processorRef.apvts.getParameter (knob.paramID))
                if (parameter->getValue() != parameter->convertTo0to1 (0.0f))
                    parameter->setValueNotifyingHost (parameter->convertTo0to1 (0.0f));

        return;
    }

    updateKnobLabels (knob);
}

void PT2399EffectEditor::applyTypedValue (KnobControl& knob)
{
    // A label write that closes the editor must not read its own text back.
    if (updatingLabels)
        return;

    auto text = knob.nameLabel.getText (false).trim();

    // "Delay (200 ms)" and "200" mean the same: only the last parentheses count.
    const int open = text.lastIndexOfChar ('(');
    const int close = text.lastIndexOfChar (')');

    if (open >= 0 && close > open)
        text = text.substring (open + 1, close).trim();

    text = text.toLowerCase();

    const double minimum = knob.slider.getMinimum();
    const double maximum = knob.slider.getMaximum();
    const double number = text.retainCharacters ("0123456789+-.").getDoubleValue();
    const auto& id = knob.paramID;

    bool known = true;
    double value = 0.0;

    if (id == "FEEDBACK")
        value = number * typedFeedbackFactor;
    else if (isLevelID (id))
        value = text.contains ("inf") ? typedSilenceDb : number;
    else if (id == "RPIN6")
        value = (number - delayMsOffset) / delayMsPerRpin6;
    else if (id == "FEEDBACK_HPF" || id == "C3" || id == "C6" || id == "BRIGHTNESS")
        value = number;
    else
        known = false;

    if (known && std::isfinite (value))
    {
        const double clamped = value < minimum ? minimum : (value > maximum ? maximum : value);
        knob.slider.setValue (clamped, juce::sendNotificationSync);
    }

    // Whatever was typed, the label shows the canonical text again.
    updateKnobLabels (knob);
}
