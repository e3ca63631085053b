#pragma once

#include "engine/PT2399EffectDSMProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <unordered_map>
#include <vector>

// The plug-in's window: film-strip knobs and sliders bound to the
// processor's parameters, the oversampling box, the boost switch, the
// preset stepper, the dot-matrix waveform display, the CPU readout and
// tooltips drawn by the editor itself. Everything runs on the message thread.
//
// The members are public so that the nested helpers and the tests reach
// them directly, as the look-and-feel objects are configured.
class PT2399EffectEditor : public juce::AudioProcessorEditor,
                           public juce::Timer
{
public:
    //==============================================================================
    // Knob and slider descriptions.

    enum KnobType : int
    {
        smallKnob = 0,
        mediumKnob = 1,
        bigKnob = 2,
        verticalSlider = 3
    };

    struct KnobSpec
    {
        const char* paramID;
        const char* title;
        KnobType type;
        const char* tooltip;
    };

    static constexpr KnobSpec knobTable[] {
        { "INPUT_LEVEL",  "IN",       verticalSlider, "Drives the delay input stage. Push for grit and denser repeats; pull back for cleaner echoes." },
        { "DRY_LEVEL",    "DRY",      verticalSlider, "Sets direct signal level. Lower it for send/return style blends." },
        { "WET_LEVEL",    "WET",      verticalSlider, "Sets repeat level at output. Balance with DRY for subtle ambience or full-on delay." },
        { "RPIN6",        "Delay",    bigKnob,        "Controls delay time. Longer times get dirtier, reduce noise with more oversampling (top-left)." },
        { "FEEDBACK_HPF", "HPF",      smallKnob,      "High-pass filter inside the feedback loop. Raise it to stop low-end buildup in repeats." },
        { "FEEDBACK",     "Feedback", bigKnob,        "Feeds repeats back into the line. Higher values extend tails and can push into self-oscillation." },
        { "C3",           "DSM",      smallKnob,      "Shapes pre-delay filtering around the DSM stage. Tune texture from smoother to grainier." },
        { "C6",           "Demod",    smallKnob,      "Shapes post-delay demod filtering. Use it to tame fizz or open up top-end detail." },
        { "BRIGHTNESS",   "Bright",   smallKnob,      "Output tone tilt for repeats. Lower is darker/vintage, higher keeps echoes clear and cutting." },
    };

    // One knob or level slider with its captions and its binding.
    struct KnobControl
    {
        juce::Slider slider;
        juce::Label nameLabel;
        juce::Label valueLabel;
        juce::String title;
        juce::String paramID;
        KnobType type = smallKnob;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
    };

    //==============================================================================
    // Look-and-feels (EditorLookAndFeels.cpp).

    // Rotary knob drawn from a strip of square frames, optionally with a thin
    // value ring and tick marks.
    class FilmStripLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        FilmStripLookAndFeel() = default;
        ~FilmStripLookAndFeel() override;

        void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPosProportional, float rotaryStartAngle,
                               float rotaryEndAngle, juce::Slider&) override;

        void setFilmStrip (const juce::Image& image);

        juce::Image filmStrip;
        int numFrames = 0;
        int frameHeight = 0;
        bool drawRing = false;
    };

    // Vertical level slider drawn from a strip of frames over a track image.
    class FilmStripSliderLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        FilmStripSliderLookAndFeel() = default;
        ~FilmStripSliderLookAndFeel() override;

        void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height,
                               float sliderPos, float minSliderPos, float maxSliderPos,
                               juce::Slider::SliderStyle, juce::Slider&) override;

        juce::Image filmStrip;
        juce::Image trackImage;
        int numFrames = 0;
        int frameHeight = 0;
    };

    // On/off switch: frame 0 off, frame 1 on.
    class FilmStripToggleButtonLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        FilmStripToggleButtonLookAndFeel() = default;
        ~FilmStripToggleButtonLookAndFeel() override;

        void drawToggleButton (juce::Graphics&, juce::ToggleButton&,
                               bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

        juce::Image filmStrip;
        int numFrames = 0;
        int frameHeight = 0;
    };

    // Puts the embedded typeface on labels, boxes, menus and text buttons.
    class UIFontLookAndFeel : public juce::LookAndFeel_V4
    {
    public:
        UIFontLookAndFeel() = default;
        ~UIFontLookAndFeel() override;

        juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
        juce::Font getPopupMenuFont() override;
        juce::Font getComboBoxFont (juce::ComboBox&) override;
        juce::Font getLabelFont (juce::Label&) override;

        juce::Typeface::Ptr typeface;
    };

    //==============================================================================
    // Tooltips (EditorTooltips.cpp).

    // The editor's own tooltip box, sized to its text.
    class CustomTooltipComponent : public juce::Component
    {
    public:
        CustomTooltipComponent() = default;
        ~CustomTooltipComponent() override;

        void setTypeface (juce::Typeface::Ptr newTypeface);
        void setText (const juce::String& newText);
        void updateSize();
        juce::TextLayout createTextLayout (float wrapWidth) const;

        void paint (juce::Graphics&) override;

        juce::Typeface::Ptr typeface;
        juce::String text;
    };

    // Shared by every control that has a tooltip; reports its hovers, exits
    // and mouse-ups to the editor.
    class KnobTooltipMouseListener : public juce::MouseListener
    {
    public:
        explicit KnobTooltipMouseListener (PT2399EffectEditor& ownerEditor) : owner (ownerEditor) {}

        void mouseMove (const juce::MouseEvent&) override;
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseExit (const juce::MouseEvent&) override;
        void mouseDrag (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        PT2399EffectEditor& owner;
    };

    //==============================================================================
    // Two-tone ordered-dither image effect (TwotoneDitherEffect.cpp).

    class TwotoneDitherEffect : public juce::ImageEffectFilter
    {
    public:
        TwotoneDitherEffect() = default;
        ~TwotoneDitherEffect() override;

        void applyEffect (juce::Image& sourceImage, juce::Graphics& destContext,
                          float scaleFactor, float alpha) override;

        float strength = 1.0f;
    };

    //==============================================================================
    static constexpr int numDisplayRows = 5;
    static constexpr int numDisplayColumns = 20;
    static constexpr int displayDotSize = 8;
    static constexpr int displayDotPitch = 16;
    static constexpr int numBuiltInPresets = 3;
    static constexpr juce::uint32 tooltipDelayMs = 1000;

    // The lookup through which the constructor finds its typeface's bytes;
    // BinaryData's own by default. Replaceable so that the editor can be
    // opened without its font.
    using ResourceLookup = const char* (*) (const char* resourceName, int& dataSizeInBytes);
    static ResourceLookup namedResourceLookup;

    // The millisecond counter the tooltip delay runs on; the framework's by
    // default. Replaceable so that the delay can be stepped without waiting.
    using MillisecondCounter = juce::uint32 (*)();
    static MillisecondCounter tooltipClock;

    //==============================================================================
    explicit PT2399EffectEditor (PT2399EffectDSMProcessor&);
    ~PT2399EffectEditor() override;

    void paint (juce::Graphics&) override;      // EditorDisplay.cpp
    void resized() override;
    void timerCallback() override;              // EditorDisplay.cpp

    // Value labels and typed entry (EditorLabels.cpp).
    void updateKnobLabels (KnobControl&);
    void updateAllKnobLabels();
    void applyTypedValue (KnobControl&);
    void knobValueChanged (KnobControl&);
    static void setUpTypedEntry (juce::Label&);

    // Presets and switches (EditorPresets.cpp).
    void loadPreset (int index);
    void updatePresetTitle();
    void switchClicked (juce::ToggleButton&, const juce::String& paramID);

    // Tooltips (EditorTooltips.cpp).
    void registerTooltip (juce::Component&, const juce::String& text, bool includeChildren = false);
    void scheduleTooltip (juce::Component*);
    void positionTooltip (juce::Component&);
    void showDueTooltip();

    // The first record whose parameter ID is exactly the given one.
    KnobControl* findKnob (const juce::String& paramID) const;

    //==============================================================================
    PT2399EffectDSMProcessor& processorRef;
    std::vector<std::unique_ptr<KnobControl>> knobs;
    juce::ComboBox oversampleBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> oversampleAttachment;
    juce::ToggleButton boostButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> boostAttachment;
    juce::ToggleButton passthroughButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> passthroughAttachment;
    juce::Label titleLabel;
    juce::TextButton prevPresetButton;
    juce::TextButton nextPresetButton;
    juce::Label cpuLabel;
    bool updatingLabels = false;
    bool snappingToZero = false;
    int displayRows[numDisplayColumns];
    int currentPreset = 0;
    KnobTooltipMouseListener tooltipMouseListener { *this };
    UIFontLookAndFeel uiFontLookAndFeel;
    FilmStripLookAndFeel bigKnobLookAndFeel;
    FilmStripLookAndFeel mediumKnobLookAndFeel;
    FilmStripLookAndFeel smallKnobLookAndFeel;
    FilmStripSliderLookAndFeel sliderLookAndFeel;
    FilmStripToggleButtonLookAndFeel toggleLookAndFeel;
    TwotoneDitherEffect ditherEffect;
    CustomTooltipComponent tooltipComponent;
    std::unordered_map<juce::Component*, juce::String> tooltipTexts;
    juce::Component* shownTooltipComponent = nullptr;
    juce::Component* pendingTooltipComponent = nullptr;
    juce::uint32 tooltipDueTimeMs = 0;
    bool tooltipPending = false;
    juce::Rectangle<float> displayArea;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PT2399EffectEditor)
};
