#pragma once

#include "editor/PT2399EffectEditor.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

// A processor with its editor open, as a host would have them.
struct OpenEditor
{
    using Editor = PT2399EffectEditor;
    using Knob = PT2399EffectEditor::KnobControl;

    PT2399EffectDSMProcessor processor;
    std::unique_ptr<Editor> editor = std::make_unique<Editor> (processor);

    Knob& knob (const char* paramID)
    {
        auto* record = editor->findKnob (paramID);

        if (record == nullptr)
            throw std::runtime_error (std::string ("no knob for ") + paramID);

        return *record;
    }

    juce::RangedAudioParameter& parameter (const char* paramID)
    {
        auto* p = processor.apvts.getParameter (paramID);

        if (p == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + paramID);

        return *p;
    }

    // The parameter's value in its own units.
    float value (const char* paramID)
    {
        return processor.apvts.getRawParameterValue (paramID)->load();
    }

    // A change from the host's side, in the parameter's own units.
    void setFromHost (const char* paramID, float realValue)
    {
        auto& p = parameter (paramID);
        p.setValueNotifyingHost (p.convertTo0to1 (realValue));
    }

    // Every parameter back at its default, as the host would set it.
    void resetFromHost()
    {
        for (auto* p : processor.getParameters())
            p->setValueNotifyingHost (p->getDefaultValue());
    }

    void tick()
    {
        editor->timerCallback();
    }
};

struct EditorWorkFixture : public ::testing::Test, public OpenEditor
{
};
