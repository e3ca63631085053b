// The three built-in presets, the title that names the one loaded last, and
// the switches' click handlers, which write their parameter directly.

#include "editor/PT2399EffectEditor.h"

namespace
{
    struct PresetValue
    {
        const char* paramID;
        float value;
    };

    constexpr int maxPresetValues = 11;

    struct Preset
    {
        const char* name;
        int numValues;
        PresetValue values[maxPresetValues];
    };

    // Applied on top of every parameter's default, in this order.
    const Preset builtInPresets[PT2399EffectEditor::numBuiltInPresets] {
        { "MARROWLIGHT", 1,
          { { "BOOST_ACTIVATED", 1.0f } } },
        { "NO-INPUT MIXER", 5,
          { { "BOOST_ACTIVATED", 1.0f }, { "FEEDBACK", 1.0f }, { "RPIN6", 50.0f },
            { "INPUT_LEVEL", minusInfinityDb }, { "DRY_LEVEL", minusInfinityDb } } },
        { "PT2399", 11,
          { { "BOOST_ACTIVATED", 0.0f }, { "C3", 100.0f }, { "C6", 100.0f }, { "BRIGHTNESS", 0.0f },
            { "FEEDBACK_HPF", 10.0f }, { "RPIN6", 11.893543f }, { "FEEDBACK", 0.5f },
            { "INPUT_LEVEL", 0.0f }, { "DRY_LEVEL", 0.0f }, { "WET_LEVEL", 0.0f }, { "OVERSAMPLE", 4.0f } } },
    };

    const char* presetName (int index)
    {
        return builtInPresets[index == 1 || index == 2 ? index : 0].name;
    }
}

void PT2399EffectEditor::loadPreset (int index)
{
    currentPreset = juce::jlimit (0, numBuiltInPresets - 1, index);

    // Each write informs the host on its own; no gesture brackets a preset.
    for (auto* parameter : processorRef.getParameters())
        if (parameter != nullptr)
            parameter->setValueNotifyingHost (parameter->getDefaultValue());

    const auto& preset = builtInPresets[currentPreset];

    for (int i = 0; i < preset.numValues; ++i)
        if (auto* parameter = processorRef.apvts.getParameter (preset.values[i].paramID))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (preset.values[i].value));

    titleLabel.setText (presetName (currentPreset), juce::dontSendNotification);
    updateAllKnobLabels();
}

void PT2399EffectEditor::updatePresetTitle()
{
    titleLabel.setText (presetName (currentPreset), juce::dontSendNotification);
}

// Reports the switch's state to the host once more, outside a gesture,
// after the attachment's own write.
void PT2399EffectEditor::switchClicked (juce::ToggleButton& button, const juce::String& paramID)
{
    if (auto* parameter = processorRef.apvts.getParameter (paramID))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (button.getToggleState() ? 1.0f : 0.0f));
}
