#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

// The glyph outlines, advances and kerning of a font file as this platform's
// typeface reads them, kept in a typeface that needs no font engine. Built on
// Linux, where JUCE reads fonts through FreeType; the Windows build draws the
// editor's text from the result (see resources/README.md).
namespace TypefaceOutlines
{
    // Every character the font's character map gives a glyph, in code order.
    juce::Array<juce::juce_wchar> mappedCharacters (const void* fontData, size_t fontSize);

    // A copy of the typeface for those characters: each one's outline and
    // advance, and the kerning of every ordered pair that has any.
    std::unique_ptr<juce::CustomTypeface> copy (juce::Typeface& source, const juce::Array<juce::juce_wchar>& characters);
}
