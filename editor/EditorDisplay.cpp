// The waveform display and the editor's heartbeat: painting the panel and
// the dot matrix, and the 1 ms timer that shows due tooltips, feeds the
// display from the processor's waveform FIFO, refreshes the value labels
// and writes the CPU readout. Minimal bodies for now.

#include "editor/PT2399EffectEditor.h"

void PT2399EffectEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xffcacaca));
}

void PT2399EffectEditor::timerCallback()
{
}
