// The knobs' value labels in the editor's own units, the reading of values
// typed into a name label, and the sliders' value-change handler with the
// level sliders' snap to 0 dB. Empty bodies for now.

#include "editor/PT2399EffectEditor.h"

void PT2399EffectEditor::updateKnobLabels (KnobControl&)
{
}

void PT2399EffectEditor::updateAllKnobLabels()
{
}

void PT2399EffectEditor::applyTypedValue (KnobControl&)
{
}

void PT2399EffectEditor::knobValueChanged (KnobControl&)
{
}
