/*
 * Checks the resources compiled into BinaryData three ways: the lookup table, the images and the
 * fonts. One hand-written table of expected names, sizes and frame counts drives most tests, and
 * the bytes are also compared with the source files on disk, so the tests need the resources
 * directory at run time. Lookups are tried with right names, wrong names and names built to share
 * a hash. The image tests read the PNG headers directly, then decode the strips and compare frames
 * pixel by pixel. The font tests load both faces from memory and hold a stored outline file to the
 * book face.
 */
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <BinaryData.h>
#include <TypefaceOutlines.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// One row per embedded resource, in table order. Images carry their pixel
// size and frame count; fonts have width 0.
struct ResourceCase
{
    const char* resourceName;
    const char* fileName;
    // Points into the embedded data and owns nothing; the lookup tests compare this address
    // itself.
    const char* data;
    int size;
    int width;
    int height;
    // Frames are stacked vertically, so height is frames times the height of one frame: 67 × 166 =
    // 11122 for the slider.
    int frames;
};

// Built on the first call and kept until the program ends, so tests may hold references to its
// rows. The row order is part of the contract: it is compared with BinaryData's own lists, and two
// image tests pick their strip by index.
const std::vector<ResourceCase>& resourceCases()
{
    static const std::vector<ResourceCase> cases {
        { "BigKnobFilmstrip_png", "Big-Knob-Filmstrip.png", BinaryData::BigKnobFilmstrip_png, BinaryData::BigKnobFilmstrip_pngSize, 222, 28638, 129 },
        { "midiumKnobFilmstrip_png", "midium-Knob-Filmstrip.png", BinaryData::midiumKnobFilmstrip_png, BinaryData::midiumKnobFilmstrip_pngSize, 100, 12900, 129 },
        { "SmallKnobFilmstrip_png", "Small-Knob-Filmstrip.png", BinaryData::SmallKnobFilmstrip_png, BinaryData::SmallKnobFilmstrip_pngSize, 64, 8256, 129 },
        { "Slider01Filmstrip_png", "Slider-01-Filmstrip.png", BinaryData::Slider01Filmstrip_png, BinaryData::Slider01Filmstrip_pngSize, 24, 11122, 67 },
        { "Slide_png", "Slide.png", BinaryData::Slide_png, BinaryData::Slide_pngSize, 12, 153, 1 },
        { "Button01Filmstrip_png", "Button-01-Filmstrip.png", BinaryData::Button01Filmstrip_png, BinaryData::Button01Filmstrip_pngSize, 64, 66, 2 },
        { "standardbook_otf", "standard-book.otf", BinaryData::standardbook_otf, BinaryData::standardbook_otfSize, 0, 0, 0 },
        { "standardbold_otf", "standard-bold.otf", BinaryData::standardbold_otf, BinaryData::standardbold_otfSize, 0, 0, 0 },
    };
    return cases;
}

// Copies out the rows with a width, which leaves out the two fonts and keeps the single-frame
// Slide.png.
std::vector<ResourceCase> imageCases()
{
    std::vector<ResourceCase> images;
    for (const auto& c : resourceCases())
        if (c.width > 0)
            images.push_back (c);
    return images;
}

juce::File sourceFile (const char* fileName)
{
    return juce::File (MARROWLIGHT_RESOURCES_DIR).getChildFile (fileName);
}

// The lookup's hash: 31 × h + c over the name's bytes as signed chars.
uint32_t nameHash (const std::string& name)
{
    // Unsigned arithmetic, so long names wrap modulo 2^32 by definition. The explicit signed char
    // gives the same sum where plain char is unsigned: a byte 0x80 adds -128, not 128.
    uint32_t h = 0;
    for (char c : name)
        h = 31u * h + (uint32_t) (int) (signed char) c;
    return h;
}

// A different name with the same hash: the last two bytes are replaced so
// that 31 × first + second is unchanged, the second one being a byte from
// 0x80 up, which only hashes alike when bytes are sign-extended.
std::string highByteTwin (const std::string& name)
{
    // Needs a name of at least two bytes. For "Slide_png" the end is 'n', 'g', so the target is 31
    // × 110 + 103 = 3513. The loop stops at second = -114, because 3513 + 114 = 3627 = 31 × 117.
    // The twin therefore ends in the bytes 117 and 142.
    const int target = 31 * (signed char) name[name.size() - 2] + (signed char) name.back();
    for (int second = -128; second < 0; ++second)
    {
        if ((target - second) % 31 != 0)
            continue;
        const int first = (target - second) / 31;
        // Keeps the replaced byte in the ASCII range and never zero, since a zero would end the
        // name early once it is passed as a C string.
        if (first >= 1 && first <= 127)
            return name.substr (0, name.size() - 2) + (char) first + (char) (unsigned char) (second + 256);
    }
    // Empty means that no pair of bytes fits; the caller asserts against it before using the twin.
    return {};
}

uint32_t readBigEndian32 (const uint8_t* p)
{
    // Each byte is widened before the shift: a plain uint8_t would promote to int, and a first
    // byte from 0x80 up would shift into the sign bit. Reading byte by byte also works at any
    // alignment and on any host byte order.
    return ((uint32_t) p[0] << 24) | ((uint32_t) p[1] << 16) | ((uint32_t) p[2] << 8) | (uint32_t) p[3];
}

juce::Image decode (const ResourceCase& c)
{
    return juce::ImageFileFormat::loadFrom (c.data, (size_t) c.size);
}
} // namespace

TEST (ResourceTable, TablesListEveryResourceInOrderAndPairUp)
{
    const auto& cases = resourceCases();
    // Fatal on purpose: the loop runs to BinaryData's count and indexes the expected rows with it.
    ASSERT_EQ (BinaryData::namedResourceListSize, (int) cases.size());

    for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (BinaryData::namedResourceList[i], cases[(size_t) i].resourceName);
        EXPECT_STREQ (BinaryData::originalFilenames[i], cases[(size_t) i].fileName);

        // Entry i of the name table finds the resource of entry i of the file table.
        int size = -1;
        const char* data = BinaryData::getNamedResource (BinaryData::namedResourceList[i], size);
        // Compares addresses, not text, so the lookup must return this very array and not an equal
        // copy.
        EXPECT_EQ (data, cases[(size_t) i].data);
        EXPECT_EQ (size, cases[(size_t) i].size);
    }
}

TEST (ResourceTable, LookupByNameReturnsTheFilesBytes)
{
    for (const auto& c : resourceCases())
    {
        SCOPED_TRACE (c.resourceName);
        int size = -1;
        const char* data = BinaryData::getNamedResource (c.resourceName, size);
        ASSERT_NE (data, nullptr);
        ASSERT_EQ (size, c.size);

        juce::MemoryBlock onDisk;
        ASSERT_TRUE (sourceFile (c.fileName).loadFileAsData (onDisk));
        // The sizes must agree before memcmp, which reads that many bytes from both sides.
        ASSERT_EQ ((size_t) size, onDisk.getSize());
        EXPECT_EQ (std::memcmp (data, onDisk.getData(), onDisk.getSize()), 0);
    }
}

TEST (ResourceTable, OtherNamesFindNothing)
{
    // Near misses: a name cut short, one with a trailing space, a bare suffix and an unrelated
    // word. The loop adds the file names with their hyphens and dots, and two changes of case for
    // each resource.
    std::vector<std::string> names { "", "Slide", "Slide_png ", "_png", "BinaryData" };
    for (const auto& c : resourceCases())
    {
        names.emplace_back (c.fileName);

        std::string flipped (c.resourceName);
        flipped[0] = (char) (juce::CharacterFunctions::isUpperCase ((juce::juce_wchar) flipped[0])
                                 ? juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) flipped[0])
                                 : juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) flipped[0]));
        names.push_back (flipped);

        std::string upper (c.resourceName);
        for (auto& ch : upper)
            ch = (char) juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) ch);
        // Every resource name contains lower-case letters, so the upper-case form is never a valid
        // name itself.
        names.push_back (upper);
    }

    for (const auto& name : names)
    {
        SCOPED_TRACE ("\"" + name + "\"");
        // Starts at a value that is not 0, so a lookup that fails without writing the size is
        // noticed.
        int size = 1234;
        EXPECT_EQ (BinaryData::getNamedResource (name.c_str(), size), nullptr);
        EXPECT_EQ (size, 0);
    }

    int size = 1234;
    EXPECT_EQ (BinaryData::getNamedResource (nullptr, size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (ResourceTable, DispatchIsByHashWithSignExtendedBytes)
{
    // Fixed values tie the test's own hash to known results before the twins rely on it. Both
    // names are plain ASCII, so sign extension is only exercised by the high-byte twins below.
    EXPECT_EQ (nameHash ("Slide_png"), 1207828091u);
    EXPECT_EQ (nameHash ("standardbook_otf"), 3024522888u);

    for (const auto& c : resourceCases())
    {
        const std::string name (c.resourceName);

        // Raising one byte by 1 and lowering the next by 31 keeps the hash.
        std::string twin = name;
        // For "Slide_png", 'S', 'l' becomes 'T', 'M': 31 × 83 + 108 and 31 × 84 + 77 are both
        // 2681.
        twin[0] = (char) (twin[0] + 1);
        twin[1] = (char) (twin[1] - 31);
        const std::string highTwin = highByteTwin (name);

        for (const auto& other : { twin, highTwin })
        {
            // Shown in hex because the high twin holds a byte outside ASCII.
            SCOPED_TRACE (name + " vs " + juce::String::toHexString (other.data(), (int) other.size()).toStdString());
            ASSERT_FALSE (other.empty());
            ASSERT_NE (other, name);
            ASSERT_EQ (nameHash (other), nameHash (name));
            int size = -1;
            // The twin is not a resource name, yet it must yield the resource: the lookup is held
            // to deciding by the hash alone, without comparing the names afterwards.
            EXPECT_EQ (BinaryData::getNamedResource (other.c_str(), size), c.data);
            EXPECT_EQ (size, c.size);
        }
    }
}

TEST (ResourceImages, HeadersGiveTheSizesAndFormat)
{
    for (const auto& c : imageCases())
    {
        SCOPED_TRACE (c.fileName);
        // The signature takes 8 bytes and the IHDR chunk 25 (length, type, 13 data bytes, CRC), so
        // all the fixed offsets read below, up to 28, lie inside the data.
        ASSERT_GT (c.size, 33);
        const auto* bytes = reinterpret_cast<const uint8_t*> (c.data);

        static const uint8_t signature[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
        ASSERT_EQ (std::memcmp (bytes, signature, sizeof (signature)), 0);
        ASSERT_EQ (readBigEndian32 (bytes + 8), 13u);
        ASSERT_EQ (std::memcmp (bytes + 12, "IHDR", 4), 0);
        EXPECT_EQ (readBigEndian32 (bytes + 16), (uint32_t) c.width);
        EXPECT_EQ (readBigEndian32 (bytes + 20), (uint32_t) c.height);
        EXPECT_EQ (bytes[24], 8) << "bit depth";
        EXPECT_EQ (bytes[25], 6) << "colour type RGBA";
        EXPECT_EQ (bytes[28], 0) << "interlace";

        // The header fields and the decoder's result are checked separately, so a file with a good
        // header but undecodable pixels still fails.
        const auto image = decode (c);
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
        EXPECT_TRUE (image.hasAlphaChannel());
    }
}

TEST (ResourceImages, FramesDivideTheStrips)
{
    struct FrameCase { const char* name; int width; int height; int frames; int frameHeight; };
    const FrameCase cases[] {
        { "BigKnobFilmstrip_png", 222, 28638, 129, 222 },
        { "midiumKnobFilmstrip_png", 100, 12900, 129, 100 },
        { "SmallKnobFilmstrip_png", 64, 8256, 129, 64 },
        { "Slider01Filmstrip_png", 24, 11122, 67, 166 },
        { "Button01Filmstrip_png", 64, 66, 2, 33 },
    };

    for (const auto& f : cases)
    {
        SCOPED_TRACE (f.name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (f.name, size);
        const auto image = juce::ImageFileFormat::loadFrom (data, (size_t) size);
        // An image that could not be decoded has width 0 and stops the test here.
        ASSERT_EQ (image.getWidth(), f.width);
        EXPECT_EQ (image.getHeight(), f.frames * f.frameHeight);
        // Square frames are what lets the knob test pass the strip's width as the frame height.
        if (f.frames == 129)
        {
            EXPECT_EQ (image.getHeight(), 129 * image.getWidth()) << "square frames";
        }
    }
}

namespace
{
// Total alpha of one frame, and the alpha-weighted mean row over the
// columns given.
struct FrameStats { double alpha = 0; double meanRow = 0; };

// Rows count from the top of the frame and x1 is exclusive. The frame must lie wholly inside the
// strip. Alpha 1 at row 10 and 0.5 at row 40 give a mean of (10 + 20) / 1.5 = 20.
FrameStats frameStats (const juce::Image& strip, int frame, int frameHeight, int x0, int x1)
{
    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);
    FrameStats s;
    double rowSum = 0;
    for (int y = 0; y < frameHeight; ++y)
        for (int x = x0; x < x1; ++x)
        {
            const double a = pixels.getPixelColour (x, frame * frameHeight + y).getFloatAlpha();
            s.alpha += a;
            rowSum += a * y;
        }
    // A fully transparent frame has no mean; 0 avoids the division but looks like the top row, so
    // callers check alpha first.
    s.meanRow = s.alpha > 0 ? rowSum / s.alpha : 0;
    return s;
}

// Exact comparison of two frames of one strip; a single differing pixel is enough to return false.
bool framesEqual (const juce::Image& strip, int a, int b, int frameHeight)
{
    const juce::Image::BitmapData pixels (strip, juce::Image::BitmapData::readOnly);
    for (int y = 0; y < frameHeight; ++y)
        for (int x = 0; x < strip.getWidth(); ++x)
            if (pixels.getPixelColour (x, a * frameHeight + y) != pixels.getPixelColour (x, b * frameHeight + y))
                return false;
    return true;
}
} // namespace

TEST (ResourceImages, EveryKnobFrameShowsAnotherPosition)
{
    for (const auto& c : imageCases())
    {
        // Picks the three knob strips by their frame count; the slider and the switch have tests
        // of their own.
        if (c.frames != 129)
            continue;
        SCOPED_TRACE (c.fileName);
        const auto strip = decode (c);
        // Compares neighbours only, 128 pairs for each strip.
        for (int i = 1; i < c.frames; ++i)
            ASSERT_FALSE (framesEqual (strip, i - 1, i, c.width)) << "frames " << i - 1 << " and " << i;
    }
}

TEST (ResourceImages, SliderCapRisesOverTheWholeTrack)
{
    // Row 3 is Slider-01-Filmstrip.png, so reordering the table would change what is tested here.
    const auto& c = resourceCases()[3];
    const auto strip = decode (c);
    const int frameHeight = 166;

    // Over the track's columns only the cap moves; its mean row falls as
    // the value rises, from the track's bottom end to its top end.
    double previous = 1.0e9;
    // The starting value lies above any possible row (at most 165), so frame 0 passes and each
    // later frame must be strictly higher up than the one before.
    for (int i = 0; i < 67; ++i)
    {
        const auto s = frameStats (strip, i, frameHeight, 6, 18);
        ASSERT_GT (s.alpha, 0.0) << "frame " << i;
        EXPECT_LT (s.meanRow, previous) << "frame " << i;
        previous = s.meanRow;
    }
    // The steady rise alone would accept a tiny movement. These limits require the cap to start
    // below row 124.5 and to end above row 41.5.
    EXPECT_GT (frameStats (strip, 0, frameHeight, 6, 18).meanRow, 0.75 * frameHeight);
    EXPECT_LT (frameStats (strip, 66, frameHeight, 6, 18).meanRow, 0.25 * frameHeight);
}

TEST (ResourceImages, SwitchFramesDiffer)
{
    // Row 5 is Button-01-Filmstrip.png, two frames of 33 rows.
    const auto& c = resourceCases()[5];
    EXPECT_FALSE (framesEqual (decode (c), 0, 1, 33));
}

TEST (ResourceFonts, BothAreCffOpenTypeFacesOfOneFamily)
{
    struct FontCase { const char* name; const char* style; };
    const FontCase cases[] { { "standardbook_otf", "Regular" }, { "standardbold_otf", "Bold" } };

    juce::String family;
    for (const auto& f : cases)
    {
        SCOPED_TRACE (f.name);
        int size = 0;
        const char* data = BinaryData::getNamedResource (f.name, size);
        ASSERT_NE (data, nullptr);
        ASSERT_GT (size, 4);
        // "OTTO" is the tag that opens an OpenType file with CFF outlines; the size check above
        // keeps this read in range.
        EXPECT_EQ (std::memcmp (data, "OTTO", 4), 0);

        const auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        ASSERT_NE (typeface, nullptr);
        EXPECT_EQ (typeface->getStyle(), juce::String (f.style));
        EXPECT_GT (typeface->getStringWidth ("MARROWLIGHT"), 0.0f);
        // The first face sets the family and the second must match it. An empty name would skip
        // that comparison, hence the check after the loop.
        if (family.isEmpty())
        {
            family = typeface->getName();
        }
        else
        {
            EXPECT_EQ (typeface->getName(), family);
        }
    }
    EXPECT_FALSE (family.isEmpty());
}

namespace
{
// Serialises the outline so that two typefaces can be compared exactly, with no tolerance for
// coordinates. The character code is passed as the glyph number for both typefaces. A character
// that draws nothing gives the bytes of an empty path.
juce::MemoryBlock pathBytes (juce::Typeface& typeface, juce::juce_wchar c)
{
    juce::Path outline;
    typeface.getOutlineForGlyph ((int) c, outline);
    juce::MemoryOutputStream out;
    outline.writePathToStream (out);
    return out.getMemoryBlock();
}
}

// The Windows build draws the book face from standard-book.outlines: it must
// still be the font's outlines, advances and kerning as Linux reads them, so
// that a changed font or a stale file shows up here.
TEST (ResourceFonts, WindowsOutlinesAreTheBookFaceAsDrawnOnLinux)
{
    juce::FileInputStream file (juce::File (MARROWLIGHT_RESOURCES_DIR).getChildFile ("standard-book.outlines"));
    // Must come before the typeface is built, because its constructor reads the stream.
    ASSERT_TRUE (file.openedOk());
    juce::CustomTypeface outlines (file);

    const auto font = juce::Typeface::createSystemTypefaceFor (BinaryData::standardbook_otf, (size_t) BinaryData::standardbook_otfSize);
    const auto characters = TypefaceOutlines::mappedCharacters (BinaryData::standardbook_otf, (size_t) BinaryData::standardbook_otfSize);
    ASSERT_GT (characters.size(), 95) << "printable ASCII and more";

    EXPECT_EQ (outlines.getName(), font->getName());
    EXPECT_EQ (outlines.getStyle(), font->getStyle());
    EXPECT_EQ (outlines.getAscent(), font->getAscent());

    // Differences are counted and reported once after the loops, since every ordered pair is
    // measured: 96 characters already make 9216 pairs.
    int differentGlyphs = 0, differentPairs = 0, kernedPairs = 0;
    juce::String firstDifference;

    for (auto first : characters)
    {
        const auto one = juce::String::charToString (first);

        // Either a different advance or a different outline counts the glyph, once.
        if (outlines.getStringWidth (one) != font->getStringWidth (one) || pathBytes (outlines, first) != pathBytes (*font, first))
            if (differentGlyphs++ == 0)
                firstDifference << "glyph " << one << "; ";

        for (auto second : characters)
        {
            const auto pair = one + juce::String::charToString (second);
            const auto width = font->getStringWidth (pair);
            // A pair is kerned when its width is not the sum of its two single widths.
            kernedPairs += width != font->getStringWidth (one) + font->getStringWidth (juce::String::charToString (second)) ? 1 : 0;

            // The counter is stepped only when the widths differ, and only the first such pair is
            // written to the message.
            if (outlines.getStringWidth (pair) != width && differentPairs++ == 0)
                firstDifference << "pair " << pair;
        }
    }

    // Without this, two typefaces that both lack kerning would agree on every pair and the
    // comparison would prove nothing.
    EXPECT_GT (kernedPairs, 100) << "the font's kerning was not read";
    EXPECT_EQ (differentGlyphs, 0) << firstDifference;
    EXPECT_EQ (differentPairs, 0) << firstDifference << " (regenerate with typeface-outlines, see resources/README.md)";
}
