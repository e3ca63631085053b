// validate's checks on the saved state: random sets restored into fresh
// instances, restores while audio runs, and damaged, truncated and oversized
// blobs, each judged against what the framework's reader makes of it.

#include "BackgroundAudio.h"
#include "PluginStateBlock.h"
#include "Validate.h"

#include <cmath>

namespace validate
{
    namespace
    {
        // What every parameter should hold after a blob was given to an
        // instance holding `before`: a blob whose block the framework's
        // reader rejects changes nothing; an accepted one sets the values it
        // names and leaves the others alone. A value the blob names
        // differently from the intact state (a damaged one) may land
        // anywhere in range.
        struct Expectation
        {
            juce::StringPairArray values;   // "*" for any value in range
            bool accepted = false;

            // The plug-in may also ignore the block as a whole: it refuses
            // text that the framework's parser is known to mishandle, and
            // none of its own saved states holds (bytes outside ASCII, a
            // processing instruction after the XML declaration).
            bool mayBeIgnored = false;
        };

        bool hasTextThePluginMayRefuse (const juce::MemoryBlock& blob)
        {
            const auto* bytes = static_cast<const juce::uint8*> (blob.getData());

            // Only behind a header the reader takes.
            if (blob.getSize() <= 8 || juce::ByteOrder::littleEndianInt (bytes) != 0x21324356
                || (juce::int32) juce::ByteOrder::littleEndianInt (bytes + 4) <= 0)
                return false;

            for (size_t i = 8; i < blob.getSize() && bytes[i] != 0; ++i)
                if (bytes[i] >= 0x80 || (i > 8 && bytes[i] == '<' && i + 1 < blob.getSize() && bytes[i + 1] == '?'))
                    return true;

            return false;
        }

        std::vector<juce::XmlElement*> paramsWithId (juce::XmlElement& root, const juce::String& id)
        {
            std::vector<juce::XmlElement*> found;

            // The framework's state binds a parameter to the first child with
            // its id, whatever the child's tag.
            for (auto* element : root.getChildIterator())
                if (element->getStringAttribute ("id") == id)
                    found.push_back (element);

            return found;
        }

        Expectation expect (const juce::MemoryBlock& blob, const juce::StringPairArray& before,
                            const juce::StringPairArray& intact, const juce::String& ownTag)
        {
            Expectation expectation;
            expectation.values = before;

            // Such text is not handed to the framework's parser here either
            // (a broken UTF-8 sequence at its end sends the parser past it):
            // either outcome is right, and any value in range.
            if (hasTextThePluginMayRefuse (blob))
            {
                for (const auto& id : before.getAllKeys())
                    expectation.values.set (id, "*");

                expectation.accepted = expectation.mayBeIgnored = true;
                return expectation;
            }

            const auto block = readStateBlock (blob);

            if (block.xml == nullptr || ! block.xml->getTagName().equalsIgnoreCase (ownTag))
                return expectation;

            expectation.accepted = true;

            for (const auto& id : before.getAllKeys())
            {
                const auto elements = paramsWithId (*block.xml, id);

                if (elements.empty())
                    continue;

                const auto value = parseNumber (elements.front()->getStringAttribute ("value"));
                const auto intactValue = parseNumber (intact[id]);
                const bool asIntact = elements.size() == 1 && value.has_value() && intactValue.has_value() && *value == *intactValue;
                expectation.values.set (id, asIntact ? intact[id] : juce::String ("*"));
            }

            return expectation;
        }

        // The instance's state against the expectation; a line per fault.
        juce::StringArray compare (const Instance& instance, const Expectation& expectation, const juce::StringPairArray& before)
        {
            juce::StringArray faults;
            const auto stored = readStoredValues (*instance, *instance.map);

            if (expectation.mayBeIgnored && stored == before)
                return faults;

            for (const auto& id : expectation.values.getAllKeys())
            {
                const auto wanted = expectation.values[id];
                const auto held = stored[id];
                const auto number = parseNumber (held);

                if (wanted == "*")
                    continue;

                if (! number.has_value())
                    faults.add (id + " holds \"" + held + "\"");
                else if (held != wanted)
                    faults.add (id + " holds " + held + ", expected " + wanted);
            }

            for (const auto& entry : instance.map->getEntries())
            {
                const auto normalised = entry.parameter->getValue();

                if (! std::isfinite (normalised) || normalised < 0.0f || normalised > 1.0f)
                    faults.add ((entry.id.isNotEmpty() ? entry.id : juce::String ("bypass")) + " normalised " + formatNormalised (normalised));
            }

            return faults;
        }

        // Two different random sets (every parameter differs between
        // them), the instance left holding the first, and the component
        // state of the second.
        struct StatePair
        {
            juce::MemoryBlock beforeState, intactState;
            juce::StringPairArray before, intact;
            juce::String ownTag;
        };

        StatePair makeStatePair (Context& context, const Instance& instance, juce::Random& random)
        {
            StatePair pair;
            auto other = makeInstance (context.plugin, 2, 48000.0, 512, false);
            std::vector<float> first;

            for (const auto& entry : instance.map->getEntries())
            {
                if (entry.id.isEmpty())
                    continue;

                const auto value = random.nextFloat();
                entry.parameter->setValueNotifyingHost (value);
                other.parameter (entry.id).setValueNotifyingHost (std::fmod (value + 0.5f, 1.0f));
            }

            pair.beforeState = readComponentState (*instance);
            pair.before = readStoredValues (*instance, *instance.map);
            pair.intactState = readComponentState (*other);
            pair.intact = readStoredValues (*other, *other.map);
            pair.ownTag = readStateBlock (pair.intactState).xml->getTagName();
            return pair;
        }

        // Gives each blob to the instance and compares; the instance is put
        // back to the first set whenever a blob changed it.
        void tryBlobs (Outcome& outcome, const Instance& instance, const StatePair& pair,
                       const std::vector<std::pair<juce::String, juce::MemoryBlock>>& blobs)
        {
            int accepted = 0, either = 0, shown = 0, textKept = 0;
            juce::StringArray slow, bloated;

            for (const auto& [what, blob] : blobs)
            {
                const auto expectation = expect (blob, pair.before, pair.intact, pair.ownTag);
                const auto start = juce::Time::getMillisecondCounterHiRes();
                writeComponentState (*instance, blob);
                const auto seconds = (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
                const auto faults = compare (instance, expectation, pair.before);
                accepted += expectation.accepted && ! expectation.mayBeIgnored ? 1 : 0;
                either += expectation.mayBeIgnored ? 1 : 0;

                if (seconds > 0.5)
                    slow.add (what + " took " + juce::String (seconds, 1) + " s");

                // What the plug-in saves next: a state it took keeps the
                // elements it does not know, and writes them out again.
                const auto savedSize = readComponentState (*instance).getSize();

                if (savedSize > 4 * pair.intactState.getSize())
                    bloated.add ("after " + what + " its next save is " + juce::String ((juce::int64) savedSize) + " bytes");

                // A damaged value the reader still takes is held as the
                // parameter reads it, but the state tree keeps the text as
                // given, and the next save writes it out again.
                const auto stored = readStoredValues (*instance, *instance.map);

                for (const auto& id : expectation.values.getAllKeys())
                    if (expectation.values[id] == "*" && ! parseNumber (stored[id]).has_value())
                    {
                        ++textKept;
                        break;
                    }

                if (! faults.isEmpty())
                {
                    // The first few in full; the count says the rest.
                    if (shown++ < 5)
                        outcome.fail (what + (expectation.accepted ? " (a block the reader takes)" : " (a block the reader rejects)")
                                      + ": " + faults.joinIntoString ("; "));
                    else
                        outcome.passed = false;
                }

                if (expectation.accepted || ! faults.isEmpty())
                    writeComponentState (*instance, pair.beforeState);
            }

            outcome.note (juce::String (blobs.size()) + " blobs, " + juce::String (accepted) + " of them whole blocks the reader takes"
                          + (either > 0 ? ", " + juce::String (either) + " with text outside ASCII (taken or ignored)" : juce::String())
                          + (shown > 5 ? ", " + juce::String (shown) + " faulty" : juce::String())
                          + (textKept > 0 ? ", " + juce::String (textKept) + " left a value text that is no number in the saved state" : juce::String())
                          + (slow.isEmpty() ? juce::String() : "; slow: " + slow.joinIntoString (", "))
                          + (bloated.isEmpty() ? juce::String() : "; " + bloated.joinIntoString (", ")));
        }

        juce::MemoryBlock blobFromText (const juce::String& text)
        {
            juce::MemoryBlock blob;
            blob.append (text.toRawUTF8(), text.getNumBytesAsUTF8());
            return blob;
        }

        juce::MemoryBlock header (juce::uint32 magic, juce::int32 length)
        {
            juce::MemoryOutputStream out;
            out.writeInt ((int) magic);
            out.writeInt (length);
            return out.getMemoryBlock();
        }
    }

    namespace
    {
        using Blobs = std::vector<std::pair<juce::String, juce::MemoryBlock>>;

        // A check that gives blobs made from a pair of states to an instance
        // holding the first of them.
        Check blobCheck (Context& context, const juce::String& name, int seed,
                         std::function<Blobs (const StatePair&, juce::Random&)> makeBlobs)
        {
            return { name, [&context, seed, makeBlobs] (Outcome& outcome)
            {
                auto instance = makeInstance (context.plugin, 2, 48000.0, 512, false);
                juce::Random random (seed);
                const auto pair = makeStatePair (context, instance, random);
                tryBlobs (outcome, instance, pair, makeBlobs (pair, random));
            } };
        }
    }

    std::vector<Check> makeStateChecks (Context& context)
    {
        std::vector<Check> checks;

        checks.push_back ({ "state: 20 random parameter sets restored into a fresh instance, equal value by value",
                            [&context] (Outcome& outcome)
        {
            juce::Random random (59);

            for (int set = 0; set < 20; ++set)
            {
                auto source = makeInstance (context.plugin, 2, 48000.0, 512, false);
                setRandomParameters (source, random);
                const auto state = readComponentState (*source);
                const auto wanted = readStoredValues (*source, *source.map);

                auto restored = makeInstance (context.plugin, 2, 48000.0, 512, false);
                writeComponentState (*restored, state);
                const auto held = readStoredValues (*restored, *restored.map);

                // The source's hosted values are what we sent it; the plug-in
                // holds them snapped to its steps. Its own state given back
                // to it makes both sides say what the plug-in holds.
                writeComponentState (*source, state);

                for (const auto& id : wanted.getAllKeys())
                    if (held[id] != wanted[id])
                        outcome.fail ("set " + juce::String (set + 1) + ": " + id + " restored as " + held[id] + ", saved " + wanted[id]);

                for (const auto& entry : source.map->getEntries())
                {
                    // A switch or choice the host set between steps stays as
                    // sent on the host's side; its value above says enough.
                    if (entry.id.isEmpty() || entry.parameter->isDiscrete())
                        continue;

                    const auto a = entry.parameter->getValue(), b = restored.parameter (entry.id).getValue();

                    if (std::abs (a - b) > 1.0e-6f)
                        outcome.fail ("set " + juce::String (set + 1) + ": " + entry.id + " normalised " + formatNormalised (b)
                                      + " after the restore, " + formatNormalised (a) + " before");
                }
            }

            outcome.note ("20 sets of 12 parameters");
        } });

        checks.push_back ({ "state: states of one instance restored while another processes audio",
                            [&context] (Outcome& outcome)
        {
            auto player = makeInstance (context.plugin, 2, 48000.0, 512);
            BackgroundAudio::Settings settings;
            juce::Random signalRandom (61), random (67);
            settings.signal = makeSignal (Signal::sineAndNoise, 2, 48000.0, 1.0, signalRandom);
            settings.realTime = false;
            BackgroundAudio audio (*player, std::move (settings));
            audio.start();

            auto source = makeInstance (context.plugin, 2, 48000.0, 512, false);
            juce::StringPairArray last;

            for (int i = 0; i < 40; ++i)
            {
                setRandomParameters (source, random);
                writeComponentState (*player, readComponentState (*source));
                last = readStoredValues (*source, *source.map);
                juce::Thread::sleep (5);
            }

            const auto blocks = audio.getBlocks();
            audio.stop();
            const auto held = readStoredValues (*player, *player.map);

            for (const auto& id : last.getAllKeys())
                outcome.expect (held[id] == last[id], id + " holds " + held[id] + " after the last restore of " + last[id]);

            outcome.expect (audio.getNonFiniteSamples() == 0, juce::String (audio.getNonFiniteSamples()) + " non-finite samples");
            outcome.expect (audio.getPeak() <= peakBound, "peak " + formatNormalised (audio.getPeak()));
            outcome.expect (blocks > 0, "no audio ran");
            outcome.note ("40 restores during " + juce::String (blocks) + " blocks, peak " + formatNormalised (audio.getPeak()));
        } });

        checks.push_back (blobCheck (context, "state: every truncation of a saved state", 71,
                                     [] (const StatePair& pair, juce::Random&)
        {
            Blobs blobs;

            for (size_t length = 0; length < pair.intactState.getSize(); ++length)
                blobs.push_back ({ "the first " + juce::String ((juce::int64) length) + " of "
                                       + juce::String ((juce::int64) pair.intactState.getSize()) + " bytes",
                                   juce::MemoryBlock (pair.intactState.getData(), length) });

            return blobs;
        }));

        checks.push_back (blobCheck (context, "state: 400 saved states with 1 to 3 bits flipped in the block", 73,
                                     [] (const StatePair& pair, juce::Random& random)
        {
            const auto blockSize = juce::jmax ((size_t) 1, readStateBlock (pair.intactState).blockSize);
            Blobs blobs;

            for (int i = 0; i < 400; ++i)
            {
                auto blob = pair.intactState;
                juce::StringArray flips;

                for (int f = 0, count = 1 + random.nextInt (3); f < count; ++f)
                {
                    const auto byte = (size_t) random.nextInt ((int) blockSize);
                    const auto bit = random.nextInt (8);
                    static_cast<juce::uint8*> (blob.getData())[byte] ^= (juce::uint8) (1 << bit);
                    flips.add ("byte " + juce::String ((juce::int64) byte) + " bit " + juce::String (bit));
                }

                blobs.push_back ({ "flipped " + flips.joinIntoString (", "), blob });
            }

            return blobs;
        }));

        checks.push_back (blobCheck (context, "state: empty, foreign, malformed and oversized blobs", 79,
                                     [] (const StatePair& pair, juce::Random& random)
        {
            const auto xml = readStateBlock (pair.intactState).xml->toString (juce::XmlElement::TextFormat().singleLine());
            Blobs blobs;

            juce::MemoryBlock noise (4 << 20);
            for (size_t i = 0; i < noise.getSize(); ++i)
                static_cast<juce::uint8*> (noise.getData())[i] = (juce::uint8) random.nextInt (256);

            auto hugeLength = header (0x21324356, 0x7fffffff);
            hugeLength.append (xml.toRawUTF8(), (size_t) xml.getNumBytesAsUTF8() / 2);

            auto negativeLength = header (0x21324356, -5);
            negativeLength.append (xml.toRawUTF8(), xml.getNumBytesAsUTF8());

            // Built as text: an XmlElement appends children by walking its
            // list, far too slow for this many.
            juce::MemoryOutputStream garbage;
            for (int i = 0; i < (1 << 20); ++i)
                garbage << "<a b=\"";
            auto hugeGarbage = header (0x21324356, (juce::int32) garbage.getDataSize());
            hugeGarbage.append (garbage.getData(), garbage.getDataSize());

            juce::MemoryOutputStream manyUnknownText;
            manyUnknownText << "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" << pair.ownTag << ">";
            for (int i = 0; i < 100000; ++i)
                manyUnknownText << "<PARAM id=\"UNKNOWN_" << i << "\" value=\"1.0\"/>";
            manyUnknownText << "</" << pair.ownTag << ">";
            auto manyUnknown = header (0x21324356, (juce::int32) manyUnknownText.getDataSize());
            manyUnknown.append (manyUnknownText.getData(), manyUnknownText.getDataSize());
            manyUnknown.append ("", 1);

            juce::XmlElement foreign ("SOME_OTHER_PLUGIN");
            foreign.createNewChildElement ("PARAM")->setAttribute ("id", "RPIN6");

            auto lowerCase = *readStateBlock (pair.intactState).xml;
            lowerCase.setTagName (pair.ownTag.toLowerCase());

            auto followedByJunk = makeStateBlock (*readStateBlock (pair.intactState).xml);
            followedByJunk.append (noise.getData(), 1 << 20);

            blobs.push_back ({ "an empty blob", {} });
            const auto magicOnly = header (0x21324356, 0);
            blobs.push_back ({ "the magic number alone", juce::MemoryBlock (magicOnly.getData(), 4) });
            blobs.push_back ({ "4 MiB of random bytes", noise });
            blobs.push_back ({ "XML text without the block's header", blobFromText (xml) });
            blobs.push_back ({ "a length field of 0x7fffffff over half the text", hugeLength });
            blobs.push_back ({ "a negative length field", negativeLength });
            blobs.push_back ({ "8 MiB of unclosed XML tags", hugeGarbage });
            blobs.push_back ({ "100000 PARAM elements with unknown ids", manyUnknown });
            blobs.push_back ({ "another plug-in's root element", makeStateBlock (foreign) });
            blobs.push_back ({ "the root element in lower case", makeStateBlock (lowerCase) });
            blobs.push_back ({ "a whole block followed by 1 MiB of junk", followedByJunk });
            return blobs;
        }));

        return checks;
    }
}
