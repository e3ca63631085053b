/*
 * Builds the editor's controls, binds them to the processor's parameters and lays them out. The
 * constructor finds the embedded typeface, decodes the film strips, makes one KnobControl per
 * knobTable entry, then adds the box, switches, labels and preset buttons; setSize, which runs
 * resized, and the timer come last because both need those controls. From then on slider moves
 * reach knobValueChanged, typed text applyTypedValue, and clicks switchClicked or loadPreset.
 * resized works in passes, later ones reading bounds that earlier ones set, and fills displayArea,
 * which paint and timerCallback use. The destructor detaches the shared look-and-feels.
 */
#include "editor/PT2399EffectEditor.h"

#include "BinaryData.h"

#if JUCE_WINDOWS
 #include "TypefaceOutlinesData.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstring>

// A replaceable static, shared by all editors. findEmbeddedTypeface calls it during construction,
// so a new value affects editors built afterwards and leaves open ones as they are.
PT2399EffectEditor::ResourceLookup PT2399EffectEditor::namedResourceLookup = &BinaryData::getNamedResource;

namespace
{
    constexpr const char* typefaceFileName = "standard-book.otf";

    // EditorLabels.cpp has its own copy of this test, and the two must list the same IDs: this one
    // makes resized reserve a line for the value, that one decides which knobs write their value
    // there.
    bool isLevelID (const juce::String& paramID)
    {
        return paramID == "INPUT_LEVEL" || paramID == "DRY_LEVEL" || paramID == "WET_LEVEL";
    }

    // JUCE's Windows typeface (GDI, as MinGW has no DirectWrite) asks for
    // the face by the full name in the font's Macintosh name record, "Cabin
    // Regular", while GDI knows the face by its Windows names, "Cabin" and
    // "Cabin-Regular", and so draws another face; and Wine's GDI hands the
    // CFF outlines' cubic curves over as quadratic ones. The embedded font
    // is therefore drawn there from its outlines as read on Linux.
    juce::Typeface::Ptr typefaceFromFont (const char* data, int size)
    {
       #if JUCE_WINDOWS
        // The size is compared first, so memcmp never reads past the embedded block. Bytes that
        // differ from the embedded font, as another namedResourceLookup may supply, take the
        // system route below.
        if (size == BinaryData::standardbook_otfSize && std::memcmp (data, BinaryData::standardbook_otf, (size_t) size) == 0)
        {
            // The final false makes the stream read the static array in place instead of copying
            // it. The stream may be a local because CustomTypeface reads everything it needs in
            // its constructor.
            juce::MemoryInputStream outlines (TypefaceOutlinesData::standardbook_outlines,
                                              (size_t) TypefaceOutlinesData::standardbook_outlinesSize, false);
            return new juce::CustomTypeface (outlines);
        }
       #endif

        return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    }

    // The first resource filed under the typeface's file name that has bytes.
    juce::Typeface::Ptr findEmbeddedTypeface()
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            // The two lists run in parallel: entry i of originalFilenames names the file behind
            // entry i of namedResourceList. The file name is compared because the resource name is
            // an altered form of it, such as standardbook_otf for standard-book.otf.
            if (std::strcmp (BinaryData::originalFilenames[i], typefaceFileName) != 0)
                continue;

            int size = 0;
            const auto* data = PT2399EffectEditor::namedResourceLookup (BinaryData::namedResourceList[i], size);

            if (data != nullptr && size > 0)
                return typefaceFromFont (data, size);
        }

        // A null typeface is a normal result: the constructor then leaves the default
        // look-and-feel in place, and makeFont falls back to the default face.
        return {};
    }

    juce::Image loadImage (const char* data, int size)
    {
        // Data that cannot be decoded gives an invalid image rather than an error; the constructor
        // tests the slider and switch strips for that before dividing their heights.
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
    {
        // Both branches give the requested height, so a missing typeface changes the face of the
        // labels but not their nominal size.
        return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
    }

    juce::String titleTooltip()
    {
        // A version that is empty after trimming reads "MARROWLIGHT vdev".
        const auto version = juce::String (JucePlugin_VersionString).trim();
        return "MARROWLIGHT v" + (version.isEmpty() ? juce::String ("dev") : version);
    }

    // Slider size by knob type as the layout uses it.
    juce::Point<int> sliderSizeFor (PT2399EffectEditor::KnobType type)
    {
        switch (type)
        {
            case PT2399EffectEditor::mediumKnob:     return { 80, 80 };
            case PT2399EffectEditor::bigKnob:        return { 112, 112 };
            case PT2399EffectEditor::verticalSlider: return { 24, 166 };
            case PT2399EffectEditor::smallKnob:
            default:                                 return { 62, 62 };
        }
    }

    int columnWidthFor (PT2399EffectEditor::KnobType type)
    {
        // The column is also the width of the name label under the control, hence the floor of 82:
        // a 62 px small knob and an 80 px medium one both get 82, while a 24 px fader gets 46.
        return type == PT2399EffectEditor::verticalSlider ? 46 : std::max (sliderSizeFor (type).x, 82);
    }
}

//==============================================================================
PT2399EffectEditor::PT2399EffectEditor (PT2399EffectDSMProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p)
{
    // Row 2 is the middle of rows 0 to 4 and the one rowForPoint gives for values around zero, so
    // the display opens as a flat centre line.
    std::fill (std::begin (displayRows), std::end (displayRows), 2);

    const auto typeface = findEmbeddedTypeface();

    if (typeface != nullptr)
    {
        // Children without a look-and-feel of their own inherit this one from the editor. The
        // tooltip box needs the typeface separately because it measures and draws its text with
        // its own font.
        uiFontLookAndFeel.typeface = typeface;
        setLookAndFeel (&uiFontLookAndFeel);
        tooltipComponent.setTypeface (typeface);
    }

    // The box must stay transparent to the mouse. If it caught the pointer when it came up over a
    // control, that control would get a mouseExit, which hides the box again.
    tooltipComponent.setInterceptsMouseClicks (false, false);
    addAndMakeVisible (tooltipComponent);
    tooltipComponent.setVisible (false);

    const auto bigKnobImage    = loadImage (BinaryData::BigKnobFilmstrip_png, BinaryData::BigKnobFilmstrip_pngSize);
    const auto mediumKnobImage = loadImage (BinaryData::midiumKnobFilmstrip_png, BinaryData::midiumKnobFilmstrip_pngSize);
    const auto smallKnobImage  = loadImage (BinaryData::SmallKnobFilmstrip_png, BinaryData::SmallKnobFilmstrip_pngSize);
    const auto sliderImage     = loadImage (BinaryData::Slider01Filmstrip_png, BinaryData::Slider01Filmstrip_pngSize);
    const auto trackImage      = loadImage (BinaryData::Slide_png, BinaryData::Slide_pngSize);
    const auto switchImage     = loadImage (BinaryData::Button01Filmstrip_png, BinaryData::Button01Filmstrip_pngSize);

    bigKnobLookAndFeel.setFilmStrip (bigKnobImage);
    mediumKnobLookAndFeel.setFilmStrip (mediumKnobImage);
    smallKnobLookAndFeel.setFilmStrip (smallKnobImage);
    smallKnobLookAndFeel.drawRing = true;

    sliderLookAndFeel.filmStrip = sliderImage;
    // The 67 frames are stacked vertically, so a strip 6700 px high gives frames of 100 px, and a
    // remainder is dropped. Zero frames and zero height stand for a missing strip.
    sliderLookAndFeel.numFrames = sliderImage.isValid() ? 67 : 0;
    sliderLookAndFeel.frameHeight = sliderImage.isValid() ? sliderImage.getHeight() / 67 : 0;
    sliderLookAndFeel.trackImage = trackImage;

    toggleLookAndFeel.filmStrip = switchImage;
    toggleLookAndFeel.numFrames = switchImage.isValid() ? 2 : 0;
    toggleLookAndFeel.frameHeight = switchImage.isValid() ? switchImage.getHeight() / 2 : 0;

    auto& apvts = processorRef.apvts;

    for (const auto& spec : knobTable)
    {
        // Each record lives on the heap so that its address stays fixed: child components,
        // attachments and callbacks refer to it while the vector that owns it may still grow.
        auto knob = std::make_unique<KnobControl>();
        knob->type = spec.type;
        knob->title = spec.title;
        knob->paramID = spec.paramID;

        auto& slider = knob->slider;
        slider.setSliderStyle (knob->type == verticalSlider ? juce::Slider::LinearVertical
                                                            : juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setComponentID (knob->paramID);
        // JUCE measures these angles clockwise from twelve o'clock, so the travel runs from 225 to
        // 495 degrees: 270 degrees from lower left over the top to lower right. The true stops a
        // drag at the ends instead of wrapping round.
        slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f,
                                    juce::MathConstants<float>::pi * 2.75f,
                                    true);

        switch (knob->type)
        {
            case mediumKnob:     slider.setLookAndFeel (&mediumKnobLookAndFeel); break;
            case bigKnob:        slider.setLookAndFeel (&bigKnobLookAndFeel); break;
            case verticalSlider: slider.setLookAndFeel (&sliderLookAndFeel); break;
            case smallKnob:
            default:             slider.setLookAndFeel (&smallKnobLookAndFeel); break;
        }

        if (isLevelID (knob->paramID))
            slider.setDoubleClickReturnValue (true, 0.0);

        registerTooltip (slider, spec.tooltip);
        addAndMakeVisible (slider);

        auto& nameLabel = knob->nameLabel;
        nameLabel.setText (knob->title, juce::dontSendNotification);
        nameLabel.setJustificationType (juce::Justification::centred);
        nameLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        // A single or double click opens the text editor. The last false makes a loss of focus
        // keep the typed text rather than discard it, and onEditorHide, set below, passes it to
        // applyTypedValue.
        nameLabel.setEditable (true, true, false);
        nameLabel.setFont (makeFont (typeface, 13.0f));
        setUpTypedEntry (nameLabel);
        addAndMakeVisible (nameLabel);

        auto& valueLabel = knob->valueLabel;
        valueLabel.setJustificationType (juce::Justification::centred);
        valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        valueLabel.setFont (makeFont (typeface, 12.0f));
        addChildComponent (valueLabel);
        // Visibility goes by knob type, but updateKnobLabels fills this label by parameter ID. The
        // two must agree: a level on a rotary knob would write its value into a hidden label.
        valueLabel.setVisible (knob->type == verticalSlider);

        // The attachment gives the slider its first value while onValueChange
        // is still empty, so a level near 0 dB is not snapped at opening.
        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, knob->paramID, slider);

        // The callbacks keep this raw pointer. Moving the unique_ptr into knobs below transfers
        // ownership without moving the KnobControl, so the pointer holds for as long as knobs
        // keeps the record.
        auto* record = knob.get();
        slider.onValueChange = [this, record] { knobValueChanged (*record); };
        nameLabel.onEditorHide = [this, record] { applyTypedValue (*record); };

        // The attachment set the slider before onValueChange existed, so nothing has written the
        // value text yet.
        updateKnobLabels (*record);
        knobs.push_back (std::move (knob));
    }

    // The items must be in place, in the parameter's order, before the attachment is made: it
    // selects by position, the normalised value times the item count less one. With six items, 0.8
    // * 5 = 4 selects "16x".
    oversampleBox.addItemList ({ "1x", "2x", "4x", "8x", "16x", "32x" }, 1);
    oversampleBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour::fromRGB (202, 202, 202));
    oversampleBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    oversampleBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff000000));
    oversampleBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    addAndMakeVisible (oversampleBox);
    // The box's text is a child label that takes the pointer over all of
    // the box but its arrow.
    registerTooltip (oversampleBox, "Oversampling factor. Higher settings reduce noise in DSM, classic PT2399 is 16x.", true);
    oversampleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "OVERSAMPLE", oversampleBox);

    // Each switch's click handler is in place before its attachment, so a
    // parameter that is already on reaches the handler at opening.
    const auto setUpSwitch = [this, &apvts] (juce::ToggleButton& button, const char* paramID, bool shown,
                                             const char* tooltip,
                                             std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment)
    {
        button.setLookAndFeel (&toggleLookAndFeel);
        button.setClickingTogglesState (true);
        // Starting at off without a notification means that a parameter which is also off causes
        // no change, and so no run of the click handler, when the attachment syncs the button.
        button.setToggleState (false, juce::dontSendNotification);
        // The lambda stores the paramID pointer, not a copy of the text, so callers must pass a
        // string that outlives the button, as the literals below do.
        button.onClick = [this, &button, paramID] { switchClicked (button, paramID); };
        addAndMakeVisible (button);

        // A hidden switch still gets its handler, tooltip and attachment, so its state follows the
        // parameter, and resized gives it bounds like the visible one.
        if (! shown)
            button.setVisible (false);

        registerTooltip (button, tooltip);
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, paramID, button);
    };

    setUpSwitch (boostButton, "BOOST_ACTIVATED", true, "Activates boost mode, for extra feedback", boostAttachment);
    setUpSwitch (passthroughButton, "PASSTHROUGH", false, "Switch to passthrough (no FX)", passthroughAttachment);

    cpuLabel.setColour (juce::Label::textColourId, juce::Colour (0xffaeaeae));
    cpuLabel.setColour (juce::Label::backgroundColourId, juce::Colour (0x00000000));
    cpuLabel.setOpaque (false);
    cpuLabel.setFont (makeFont (typeface, 12.0f));
    cpuLabel.setJustificationType (juce::Justification::centredRight);
    addAndMakeVisible (cpuLabel);
    registerTooltip (cpuLabel, "Current plugin CPU load.");

    titleLabel.setText ("MARROWLIGHT", juce::dontSendNotification);
    titleLabel.setJustificationType (juce::Justification::centred);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
    titleLabel.setFont (makeFont (typeface, 19.0f));
    // This call also makes the title clickable: the listener it adds runs loadPreset (0) from
    // mouseUp when the event comes from titleLabel. Without the registration a click on the title
    // would do nothing.
    registerTooltip (titleLabel, titleTooltip());
    addAndMakeVisible (titleLabel);

    const auto setUpPresetButton = [this] (juce::TextButton& button, const char* text,
                                           std::function<void()> onClick, const char* tooltip)
    {
        button.setButtonText (text);
        button.setColour (juce::TextButton::buttonColourId, juce::Colour (0x00000000));
        button.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0x00000000));
        button.setColour (juce::TextButton::textColourOffId, juce::Colour (0xff000000));
        button.setColour (juce::TextButton::textColourOnId, juce::Colour (0xff000000));
        button.onClick = std::move (onClick);
        registerTooltip (button, tooltip);
        addAndMakeVisible (button);
    };

    // Adding the count before the modulo keeps the left side from going negative, which % would
    // carry into the result. With three presets, stepping back from 0 gives (0 - 1 + 3) % 3 = 2,
    // and stepping on from 2 gives 6 % 3 = 0.
    setUpPresetButton (prevPresetButton, "<",
                       [this] { loadPreset ((currentPreset - 1 + numBuiltInPresets) % numBuiltInPresets); },
                       "Previous preset");
    setUpPresetButton (nextPresetButton, ">",
                       [this] { loadPreset ((currentPreset + 1 + numBuiltInPresets) % numBuiltInPresets); },
                       "Next preset");

    // Writes just the name for currentPreset and applies no preset values, so opening the editor
    // does not overwrite the parameters.
    updatePresetTitle();

    // setSize calls resized at once, so every control and the knobs vector must exist by this
    // point.
    setSize (678, 340);
    startTimer (1);
}

PT2399EffectEditor::~PT2399EffectEditor()
{
    titleLabel.removeMouseListener (&tooltipMouseListener);
    prevPresetButton.removeMouseListener (&tooltipMouseListener);
    nextPresetButton.removeMouseListener (&tooltipMouseListener);

    // The look-and-feels are members of the editor, and JUCE requires one to outlive its use by a
    // component. Clearing the pointers here, while all members are still alive, makes the order of
    // member destruction irrelevant.
    boostButton.setLookAndFeel (nullptr);
    passthroughButton.setLookAndFeel (nullptr);

    for (auto& knob : knobs)
    {
        knob->slider.removeMouseListener (&tooltipMouseListener);
        knob->slider.setLookAndFeel (nullptr);
        knob->valueLabel.setVisible (false);
    }

    setLookAndFeel (nullptr);
}

//==============================================================================
PT2399EffectEditor::KnobControl* PT2399EffectEditor::findKnob (const juce::String& paramID) const
{
    for (const auto& knob : knobs)
        if (knob->paramID == paramID)
            return knob.get();

    // resized relies on null for an absent knob and then skips the whole placement step that needs
    // it.
    return nullptr;
}

void PT2399EffectEditor::resized()
{
    const auto local = getLocalBounds();

    // Content area.
    const int contentX = local.getX() + 20;
    const int contentY = local.getY() + 20;
    const int contentW = std::max (local.getWidth() - 40, 0);
    // The content height stops growing at 280. The 340 px window would allow 340 - 24 = 316 but
    // gets 280, so the knob area ends at y = 300.
    const int contentH = std::min (std::max (local.getHeight() - 24, 0), 280);
    const int contentRight = contentX + contentW;

    // Waveform display, top right.
    const int displayW = displayDotSize * 39;
    const int displayH = displayDotSize * 9;
    const int displayX = contentRight - displayW;
    const int displayY = std::max (contentY - 2, 2);
    displayArea = juce::Rectangle<int> (displayX, displayY, displayW, displayH).toFloat();
    const int displayBottom = displayY + displayH;

    // Title between the preset buttons, left of the display.
    const int titleRight = displayX - 38;
    // The 10 comes off after the clamp, so the title is between 110 and 270 px wide, not 120 to
    // 280.
    const int titleWidth = juce::jlimit (120, 280, titleRight - contentX - 56) - 10;
    // The 18 lines up the right edge: the next button starts at titleX + titleWidth - 4 and is 22
    // wide, so it ends exactly on titleRight unless contentX takes over as the left limit.
    const int titleX = std::max (contentX, titleRight - titleWidth - 18);
    const int titleY = contentY + 6;
    titleLabel.setBounds (titleX, titleY, titleWidth, 22);
    prevPresetButton.setBounds (titleX - 28, titleY, 22, 22);
    nextPresetButton.setBounds (titleX + titleWidth - 4, titleY, 22, 22);

    // Control row under the title, centred down to the display's bottom.
    const int controlRowTop = titleY + 24;
    // The inner maximum keeps the offset from going negative. A span of 40 px puts the 22 px row 9
    // px down, and a span shorter than the row leaves it at controlRowTop, clear of the title.
    const int rowY = controlRowTop + (std::max (displayBottom - controlRowTop, 22) - 22) / 2;
    const int baseX = prevPresetButton.getX();
    oversampleBox.setBounds (baseX, rowY, 74, 22);
    const int boxBottom = oversampleBox.getBottom();
    boostButton.setBounds (baseX + 11, boxBottom + 6, 52, 27);
    passthroughButton.setBounds (baseX + 71, boxBottom + 6, 52, 27);
    cpuLabel.setBounds (baseX + 80, rowY, 62, 22);

    // Knob area below the header.
    const int headerHeight = std::min (std::max (displayBottom - contentY + 8, 56), contentH);
    const int knobAreaY = contentY + headerHeight;
    // headerHeight cancels out here, so the bottom is contentY + contentH whatever the header
    // takes. A taller header squeezes the knob area from above and leaves the bottom row where it
    // is.
    const int knobAreaBottom = knobAreaY + (contentH - headerHeight);

    std::vector<KnobControl*> bigGroup, rowGroup;

    for (auto& knob : knobs)
        (knob->type == bigKnob ? bigGroup : rowGroup).push_back (knob.get());

    // Positions exist for exactly two big knobs; with another number this step sets no bounds. The
    // placement at the end may move RPIN6 and FEEDBACK again, but it takes their size and height
    // on the panel from RPIN6's bounds as they stand by then.
    if (bigGroup.size() == 2)
    {
        const int centreX = contentX + contentW / 2;
        // Measured from the content's centre to each knob's left edge: at 112 px wide they cover
        // -82 to 30 and 90 to 202, a gap of 60. The 152 px labels start 20 px further left, which
        // centres them under the knobs.
        const int offsets[] { -82, 90 };

        for (size_t i = 0; i < 2; ++i)
        {
            auto& knob = *bigGroup[i];
            knob.slider.setBounds (centreX + offsets[i], knobAreaY + 10, 112, 112);
            knob.nameLabel.setBounds (centreX + offsets[i] - 20, knobAreaY + 124, 152, 16);
            knob.valueLabel.setBounds (0, 0, 0, 0);
        }
    }

    // Bottom row: level sliders and the small knobs, bottom-aligned.
    int rowHeight = 0;
    bool hasLevelSlider = false;

    for (auto* knob : rowGroup)
    {
        rowHeight = std::max (rowHeight, sliderSizeFor (knob->type).y);
        hasLevelSlider = hasLevelSlider || isLevelID (knob->paramID);
    }

    // The tallest control sets the row's top, and a level slider adds 15 px for its value line.
    // With a 166 px fader and a bottom of 300 the row starts at 300 - 166 - 15 = 119.
    const int bottomRowTop = knobAreaBottom - rowHeight - (hasLevelSlider ? 15 : 0);

    if (! rowGroup.empty())
    {
        int total = 8 * ((int) rowGroup.size() - 1);

        for (auto* knob : rowGroup)
            total += columnWidthFor (knob->type);

        // The row is centred, then moved 36 px left, but its first column never starts left of
        // contentX. A fader there still sits 10 px further left because of its margin below.
        int colX = std::max (contentX, contentX + (contentW - total) / 2 - 36);

        for (auto* knob : rowGroup)
        {
            const auto size = sliderSizeFor (knob->type);
            const int columnWidth = columnWidthFor (knob->type);
            const int margin = knob->type == verticalSlider ? 10 : 0;
            // The 120 lines up the captions with a fader's: a small knob's name starts 120 + 62 +
            // 1 = 183 px below the row's top, and so does the fader's value, at 166 + 17.
            const int knobY = bottomRowTop + (knob->type == smallKnob ? 120 : 0);

            knob->slider.setBounds (colX + (columnWidth - size.x) / 2 - margin, knobY, size.x, size.y);

            if (knob->type == verticalSlider)
                knob->slider.toFront (false);

            knob->nameLabel.setBounds (colX - margin, knobY + size.y + 1, columnWidth, 16);

            if (knob->type == verticalSlider)
                knob->valueLabel.setBounds (colX - margin, knobY + size.y + 17, columnWidth, 15);
            else
                knob->valueLabel.setBounds (0, 0, 0, 0);

            colX += columnWidth + 8;
        }
    }

    // Spread the four small knobs evenly, shifted right.
    auto* hpf = findKnob ("FEEDBACK_HPF");
    auto* c3 = findKnob ("C3");
    auto* c6 = findKnob ("C6");
    auto* brightness = findKnob ("BRIGHTNESS");
    const bool haveSmallKnobs = hpf != nullptr && c3 != nullptr && c6 != nullptr && brightness != nullptr;

    // All four are needed, since the outer two set the span for the inner two. The row pass must
    // have run already: the positions it gave are the input here.
    if (haveSmallKnobs)
    {
        const int hx = hpf->slider.getX();
        const int hy = hpf->slider.getY();
        const int hw = hpf->slider.getWidth();
        const int rightBound = contentRight - hw;

        const int target = brightness->slider.getX() + hw;
        const int last = target < hx + 3 ? hx + 3 : std::min (target, rightBound);
        // The step comes from the span before the 10 px shift. With hx 218, BRIGHTNESS at 488, 62
        // px knobs and a right bound of 596, last is 550 and the step 110.67, which puts the knobs
        // at 228, 339, 449 and 560.
        const double step = (last - hx) / 3.0;
        const int first = std::min (hx + 10, rightBound);
        const int end = std::min (last + 10, rightBound);
        const int x1 = (int) std::round (first + step);
        const int x2 = (int) std::round (first + 2.0 * step);

        const std::pair<KnobControl*, int> placements[] { { hpf, first }, { c3, x1 }, { c6, x2 }, { brightness, end } };

        for (const auto& [knob, newX] : placements)
        {
            knob->slider.setTopLeftPosition (newX, hy);
            auto& label = knob->nameLabel;
            // The label keeps its size and height on the panel and is centred on the moved knob:
            // an 82 px label on a 62 px knob starts 10 px to its left.
            label.setBounds (newX + (hw - label.getWidth()) / 2, label.getY(), label.getWidth(), label.getHeight());
            knob->valueLabel.setBounds (0, 0, 0, 0);
        }
    }

    // Delay time and feedback over the gaps between the small knobs.
    auto* rpin6 = findKnob ("RPIN6");
    auto* feedback = findKnob ("FEEDBACK");

    if (haveSmallKnobs && rpin6 != nullptr && feedback != nullptr)
    {
        // One size serves both knobs: FEEDBACK takes over RPIN6's width, height and vertical
        // position.
        const int bw = rpin6->slider.getWidth();
        const int bh = rpin6->slider.getHeight();
        const int bigY = std::max (knobAreaY + 2, rpin6->slider.getY());

        const auto centreOf = [] (const KnobControl* knob) { return knob->slider.getX() + knob->slider.getWidth() / 2; };
        const auto limitX = [&] (int x)
        {
            if (x < contentX)
                return contentX;

            return x > contentRight - bw ? contentRight - bw : x;
        };

        // Uses the small knobs' final positions, so this must follow the spreading above. With 62
        // px knobs at 228 and 339 the centres are 259 and 370, the midpoint 314, and a 112 px knob
        // starts at 258.
        const int midA = (centreOf (hpf) + centreOf (c3)) / 2;
        const int midB = (centreOf (c6) + centreOf (brightness)) / 2;
        const int xA = limitX (midA - bw / 2);
        const int xB = limitX (midB - bw / 2);

        for (const auto& [knob, x] : { std::pair<KnobControl*, int> { rpin6, xA }, std::pair<KnobControl*, int> { feedback, xB } })
        {
            knob->slider.setBounds (x, bigY, bw, bh);
            knob->nameLabel.setBounds (x + (bw - 152) / 2, bigY + bh - 5, 152, 16);
            knob->valueLabel.setBounds (0, 0, 0, 0);
        }
    }

    // The controls have just moved, so a box that is showing is placed again beside its control;
    // otherwise it would stay at the old spot until the next hover.
    if (shownTooltipComponent != nullptr && tooltipComponent.isVisible())
        positionTooltip (*shownTooltipComponent);
}
