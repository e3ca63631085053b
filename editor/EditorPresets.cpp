// The three built-in presets, the title that names the one loaded last, and
// the switches' click handlers, which write their parameter directly.
// Presets are empty for now; the switch handler is complete.

#include "editor/PT2399EffectEditor.h"

void PT2399EffectEditor::loadPreset (int)
{
}

void PT2399EffectEditor::updatePresetTitle()
{
}

// Reports the switch's state to the host once more, outside a gesture,
// after the attachment's own write.
void PT2399EffectEditor::switchClicked (juce::ToggleButton& button, const juce::String& paramID)
{
    if (auto* parameter = processorRef.apvts.getParameter (paramID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f));
}
