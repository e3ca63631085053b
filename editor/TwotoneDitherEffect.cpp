// The two-tone ordered-dither image effect: black and a light tone from a
// 4 x 4 Bayer matrix, with stronger thresholds on edges. The editor holds
// one and sets it on no component. Empty for now.

#include "editor/PT2399EffectEditor.h"

PT2399EffectEditor::TwotoneDitherEffect::~TwotoneDitherEffect() = default;

void PT2399EffectEditor::TwotoneDitherEffect::applyEffect (juce::Image&, juce::Graphics&, float, float)
{
}
