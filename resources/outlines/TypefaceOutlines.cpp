/*
 * Lists the characters a font maps to glyphs, using FreeType, and rebuilds a JUCE typeface from
 * their outlines, advances and kerning. The copy measures each character alone before it measures
 * pairs, since a pair's kerning is worked out from the first character's own advance.
 */
#include "TypefaceOutlines.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <map>

namespace TypefaceOutlines
{
    juce::Array<juce::juce_wchar> mappedCharacters (const void* fontData, size_t fontSize)
    {
        juce::Array<juce::juce_wchar> characters;
        FT_Library library = nullptr;

        if (FT_Init_FreeType (&library) != 0)
            return characters;

        FT_Face face = nullptr;

        // FreeType reads the caller's memory in place, so fontData has to stay valid until
        // FT_Done_Face. A failure here or at initialisation gives an empty list.
        if (FT_New_Memory_Face (library, static_cast<const FT_Byte*> (fontData), (FT_Long) fontSize, 0, &face) == 0)
        {
            FT_UInt glyph = 0;

            // Glyph index 0 marks the end of the character map; an empty map gives it at once.
            for (auto c = FT_Get_First_Char (face, &glyph); glyph != 0; c = FT_Get_Next_Char (face, c, &glyph))
                characters.add ((juce::juce_wchar) c);

            FT_Done_Face (face);
        }

        FT_Done_FreeType (library);
        return characters;
    }

    std::unique_ptr<juce::CustomTypeface> copy (juce::Typeface& source, const juce::Array<juce::juce_wchar>& characters)
    {
        auto result = std::make_unique<juce::CustomTypeface>();
        result->setCharacteristics (source.getName(), source.getStyle(), source.getAscent(), L' ');
        std::map<juce::juce_wchar, float> advances;

        for (auto c : characters)
        {
            juce::Array<int> glyphs;
            juce::Array<float> offsets;
            source.getGlyphPositions (juce::String::charToString (c), glyphs, offsets);

            juce::Path outline;
            source.getOutlineForGlyph (glyphs.getFirst(), outline);
            // offsets[0] is where the character starts and offsets[1] where the next one would,
            // which makes offsets[1] the advance.
            result->addGlyph (c, outline, offsets[1]);
            advances[c] = offsets[1];
        }

        // JUCE's own addGlyphsFromOtherTypeface keeps only the pairs whose
        // second character came first, so every ordered pair is asked here.
        for (auto first : characters)
            for (auto second : characters)
            {
                juce::Array<int> glyphs;
                juce::Array<float> offsets;
                source.getGlyphPositions (juce::String::charToString (first) + juce::String::charToString (second),
                                          glyphs, offsets);
                // Kerning is the second character's shift from the plain advance: 0.60 alone and
                // 0.55 in the pair give -0.05.
                result->addKerningPair (first, second, offsets[1] - advances[first]);
            }

        return result;
    }
}
