#include "editor/PT2399EffectEditor.h"

#include "BinaryData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

PT2399EffectEditor::ResourceLookup PT2399EffectEditor::namedResourceLookup = &BinaryData::getNamedResource;

namespace
{
    constexpr const char* typefaceFileName = "standard-book.otf";

    bool isLevelID (const juce::String& paramID)
    {
        return paramID == "INPUT_LEVEL" || paramID == "DRY_LEVEL" || paramID == "WET_LEVEL";
    }

    // The first resource filed under the typeface's file name that has bytes.
    juce::Typeface::Ptr findEmbeddedTypeface()
    {
        for (int i = 0; i < BinaryData::namedResourceListSize; ++i)
        {
            if (std::strcmp (BinaryData::originalFilenames[i], typefaceFileName) != 0)
                continue;

            int size = 0;
            const auto* data = PT2399EffectEditor::namedResourceLookup (BinaryData::namedResourceList[i], size);

            if (data != nullptr && size > 0)
                return juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
        }

        return {};
    }

    juce::Image loadImage (const char* data, int size)
    {
        return juce::ImageFileFormat::loadFrom (data, (size_t) size);
    }

    juce::Font makeFont (const juce::Typeface::Ptr& typeface, float height)
    {
        return typeface != nullptr ? juce::Font (typeface).withHeight (height) : juce::Font (height);
    }

    juce::String titleTooltip()
    {
        const auto version = juce::String (JucePlugin_VersionString).trim();
        return "MARROWLIGHT v" + (version.isEmpty() ? juce::String ("dev") : version);
    }
}

//==============================================================================
PT2399EffectEditor::PT2399EffectEditor (PT2399EffectDSMProcessor& p)
    : juce::AudioProcessorEditor (p),
      processorRef (p)
{
    std::fill (std::begin (displayRows), std::end (displayRows), 2);

    const auto typeface = findEmbeddedTypeface();

    if (typeface != nullptr)
    {
        uiFontLookAndFeel.typeface = typeface;
        setLookAndFeel (&uiFontLookAndFeel);
        tooltipComponent.setTypeface (typeface);
    }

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
    sliderLookAndFeel.numFrames = sliderImage.isValid() ? 67 : 0;
    sliderLookAndFeel.frameHeight = sliderImage.isValid() ? sliderImage.getHeight() / 67 : 0;
    sliderLookAndFeel.trackImage = trackImage;

    toggleLookAndFeel.filmStrip = switchImage;
    toggleLookAndFeel.numFrames = switchImage.isValid() ? 2 : 0;
    toggleLookAndFeel.frameHeight = switchImage.isValid() ? switchImage.getHeight() / 2 : 0;

    auto& apvts = processorRef.apvts;

    for (const auto& spec : knobTable)
    {
        auto knob = std::make_unique<KnobControl>();
        knob->type = spec.type;
        knob->title = spec.title;
        knob->paramID = spec.paramID;

        auto& slider = knob->slider;
        slider.setSliderStyle (knob->type == verticalSlider ? juce::Slider::LinearVertical
                                                            : juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
        slider.setComponentID (knob->paramID);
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
        nameLabel.setEditable (true, true, false);
        nameLabel.setFont (makeFont (typeface, 13.0f));
        addAndMakeVisible (nameLabel);

        auto& valueLabel = knob->valueLabel;
        valueLabel.setJustificationType (juce::Justification::centred);
        valueLabel.setColour (juce::Label::textColourId, juce::Colour (0xff000000));
        valueLabel.setFont (makeFont (typeface, 12.0f));
        addChildComponent (valueLabel);
        valueLabel.setVisible (knob->type == verticalSlider);

        // The attachment gives the slider its first value while onValueChange
        // is still empty, so a level near 0 dB is not snapped at opening.
        knob->attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (apvts, knob->paramID, slider);

        auto* record = knob.get();
        slider.onValueChange = [this, record] { knobValueChanged (*record); };
        nameLabel.onEditorHide = [this, record] { applyTypedValue (*record); };

        updateKnobLabels (*record);
        knobs.push_back (std::move (knob));
    }

    oversampleBox.addItemList ({ "1x", "2x", "4x", "8x", "16x", "32x" }, 1);
    oversampleBox.setColour (juce::ComboBox::backgroundColourId, juce::Colour::fromRGB (202, 202, 202));
    oversampleBox.setColour (juce::ComboBox::textColourId, juce::Colour (0xff000000));
    oversampleBox.setColour (juce::ComboBox::arrowColourId, juce::Colour (0xff000000));
    oversampleBox.setColour (juce::ComboBox::outlineColourId, juce::Colour (0xff000000));
    addAndMakeVisible (oversampleBox);
    registerTooltip (oversampleBox, "Oversampling factor. Higher settings reduce noise in DSM, classic PT2399 is 16x.");
    oversampleAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (apvts, "OVERSAMPLE", oversampleBox);

    // Each switch's click handler is in place before its attachment, so a
    // parameter that is already on reaches the handler at opening.
    const auto setUpSwitch = [this, &apvts] (juce::ToggleButton& button, const char* paramID, bool shown,
                                             const char* tooltip,
                                             std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment>& attachment)
    {
        button.setLookAndFeel (&toggleLookAndFeel);
        button.setClickingTogglesState (true);
        button.setToggleState (false, juce::dontSendNotification);
        button.onClick = [this, &button, paramID] { switchClicked (button, paramID); };
        addAndMakeVisible (button);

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

    setUpPresetButton (prevPresetButton, "<",
                       [this] { loadPreset ((currentPreset - 1 + numBuiltInPresets) % numBuiltInPresets); },
                       "Previous preset");
    setUpPresetButton (nextPresetButton, ">",
                       [this] { loadPreset ((currentPreset + 1 + numBuiltInPresets) % numBuiltInPresets); },
                       "Next preset");

    updatePresetTitle();

    setSize (678, 340);
    startTimer (1);
}

PT2399EffectEditor::~PT2399EffectEditor()
{
    titleLabel.removeMouseListener (&tooltipMouseListener);
    prevPresetButton.removeMouseListener (&tooltipMouseListener);
    nextPresetButton.removeMouseListener (&tooltipMouseListener);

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

    return nullptr;
}

void PT2399EffectEditor::resized()
{
}
