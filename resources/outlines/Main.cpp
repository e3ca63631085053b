// Writes a font's outlines as a serialised typeface:
//   typeface-outlines <font file> <output file>
#include "TypefaceOutlines.h"

#include <iostream>

// Exit code 2 means wrong arguments, 1 a file that could not be read or written, 0 success. Both
// paths may be absolute or relative to the working directory, as getChildFile takes either.
int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::cerr << "usage: typeface-outlines <font file> <output file>" << std::endl;
        return 2;
    }

    juce::MemoryBlock font;

    if (! juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]).loadFileAsData (font))
    {
        std::cerr << "cannot read " << argv[1] << std::endl;
        return 1;
    }

    const auto source = juce::Typeface::createSystemTypefaceFor (font.getData(), font.getSize());
    const auto characters = TypefaceOutlines::mappedCharacters (font.getData(), font.getSize());
    const auto outlines = TypefaceOutlines::copy (*source, characters);

    juce::MemoryOutputStream serialised;
    outlines->writeToStream (serialised);
    serialised.flush();

    const auto out = juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]);

    // The empty list is tested first and cuts the condition short, so an existing output file is
    // not replaced by a typeface without glyphs.
    if (characters.isEmpty() || ! out.replaceWithData (serialised.getData(), serialised.getDataSize()))
    {
        std::cerr << "cannot write " << argv[2] << std::endl;
        return 1;
    }

    std::cout << out.getFullPathName() << ": " << characters.size() << " characters, "
              << serialised.getDataSize() << " bytes" << std::endl;
    return 0;
}
