#include "engine/PT2399EffectDSMProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

// A saved state is text: a damaged or hand-edited project can hold "nan" or
// "inf" where a number belongs. The framework reads such a value as NaN or
// infinity and hands it to the parameter, where NaN survives the range's
// clamping. A value that is not finite must leave its parameter as it was.

namespace
{
    struct Values
    {
        std::vector<juce::String> ids;
        std::vector<float> raw;
        std::vector<float> normalised;
    };

    Values valuesOf (PT2399EffectDSMProcessor& p)
    {
        Values v;
        for (auto* param : p.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param);
            v.ids.push_back (ranged->getParameterID());
            v.raw.push_back (p.apvts.getRawParameterValue (ranged->getParameterID())->load());
            v.normalised.push_back (ranged->getValue());
        }
        return v;
    }

    void setReal (PT2399EffectDSMProcessor& p, const juce::String& id, float value)
    {
        auto* param = p.apvts.getParameter (id);
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    // Every parameter away from its default, so that a reset shows.
    void moveEveryParameter (PT2399EffectDSMProcessor& p)
    {
        setReal (p, "INPUT_LEVEL", -6.0f);
        setReal (p, "DRY_LEVEL", 3.5f);
        setReal (p, "WET_LEVEL", 6.0f);
        setReal (p, "RPIN6", 42.17f);
        setReal (p, "FEEDBACK_HPF", 123.0f);
        setReal (p, "FEEDBACK", 1.25f);
        setReal (p, "OVERSAMPLE", 2.0f);
        setReal (p, "C3", 47.0f);
        setReal (p, "C6", 180.5f);
        setReal (p, "BRIGHTNESS", 55.0f);
        setReal (p, "BOOST_ACTIVATED", 1.0f);
        setReal (p, "PASSTHROUGH", 1.0f);
    }

    juce::MemoryBlock stateWith (const juce::String& id, const juce::String& value, const juce::String& otherId, const juce::String& otherValue)
    {
        juce::XmlElement root ("PT2399DSM_PARAMS");
        auto* damaged = root.createNewChildElement ("PARAM");
        damaged->setAttribute ("id", id);
        damaged->setAttribute ("value", value);
        auto* intact = root.createNewChildElement ("PARAM");
        intact->setAttribute ("id", otherId);
        intact->setAttribute ("value", otherValue);

        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (root, block);
        return block;
    }

    const char* const nonFiniteTexts[] { "nan", "NaN", "-nan", "inf", "-inf", "+Infinity", "1e39", "-1e39" };
}

// Every parameter kind (remapped levels and feedback, plain ranges, the
// choice and the switches) with every spelling of a non-finite number.
TEST (NonFiniteStateValue, LeavesItsParameterAsItWasAndTheRestOfTheStateApplies)
{
    PT2399EffectDSMProcessor probe;
    const auto ids = valuesOf (probe).ids;

    for (const auto& id : ids)
    {
        for (const auto* text : nonFiniteTexts)
        {
            SCOPED_TRACE (id + " = " + text);

            PT2399EffectDSMProcessor p;
            moveEveryParameter (p);
            const auto before = valuesOf (p);

            // A second, valid element in the same state must still apply.
            const juce::String otherId = id == "FEEDBACK_HPF" ? "BRIGHTNESS" : "FEEDBACK_HPF";
            const float otherValue = otherId == "BRIGHTNESS" ? 80.0f : 300.0f;
            const auto block = stateWith (id, text, otherId, juce::String (otherValue));
            p.setStateInformation (block.getData(), (int) block.getSize());

            const auto after = valuesOf (p);
            for (size_t i = 0; i < after.ids.size(); ++i)
            {
                SCOPED_TRACE (after.ids[i]);
                ASSERT_TRUE (std::isfinite (after.raw[i]));
                ASSERT_TRUE (std::isfinite (after.normalised[i]));

                if (after.ids[i] == otherId)
                    EXPECT_EQ (after.raw[i], otherValue);
                else
                    EXPECT_EQ (after.raw[i], before.raw[i]);
            }
        }
    }
}

// The mend touches nothing else: a saved state restores and saves again
// to the same bytes.
TEST (NonFiniteStateValue, ValidStatesRoundTripByteForByte)
{
    PT2399EffectDSMProcessor original;
    moveEveryParameter (original);
    juce::MemoryBlock saved;
    original.getStateInformation (saved);

    PT2399EffectDSMProcessor restored;
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    juce::MemoryBlock savedAgain;
    restored.getStateInformation (savedAgain);

    EXPECT_EQ (savedAgain, saved);
}
