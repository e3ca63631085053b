#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and singletons must exist for processors,
// editors and images; one initialiser serves the whole test program.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}
