/*
 * Opens and closes a plug-in's editor many times and finds what that leaves behind: changed
 * parameters and heap blocks still alive. cycleEditor gathers everything into an
 * EditorCycleResult, whose methods later judge it and turn it into text without touching the
 * plug-in again. Allocation tracking belongs to AllocationHooks and not to the result, so it is
 * started once, in the middle of the cycles, and must be stopped before the blocks can be sorted
 * by origin.
 */
#include "EditorCycles.h"
#include "EditorWindow.h"

#include <dlfcn.h>

namespace
{
    constexpr int paintTimeoutMs = 10000;

    // Finds the shared library that holds a code address. The offset is counted from where the
    // library was loaded, so it stays the same when the load address changes: 0x7f0000001234 in a
    // library at 0x7f0000000000 gives 0x1234. An unknown address returns an empty name and leaves
    // the offset alone.
    juce::String moduleOf (void* address, juce::uint64& offset)
    {
        Dl_info info {};

        if (dladdr (address, &info) == 0 || info.dli_fname == nullptr)
            return {};

        offset = (juce::uint64) ((const char*) address - (const char*) info.dli_fbase);
        return juce::File (info.dli_fname).getFileName();
    }

    // Who made each block: the plug-in's module (its own code or its copy
    // of JUCE) or the host, and whether inside Xlib.
    void classify (EditorCycleResult& result, const std::vector<AllocationHooks::TrackedBlock>& alive, const juce::String& moduleName)
    {
        for (const auto& block : alive)
        {
            bool inModule = false, inXlib = false;
            juce::StringArray moduleFrames;

            // The whole stack is walked, since the plug-in may be several calls above the
            // allocation itself.
            for (int f = 0; f < block.depth; ++f)
            {
                juce::uint64 offset = 0;
                const auto name = moduleOf (block.frames[f], offset);

                // Only file names are compared, so moduleName must come without its directory.
                if (name == moduleName)
                {
                    inModule = true;
                    moduleFrames.add ("0x" + juce::String::toHexString ((juce::int64) offset));
                }
                else if (name.startsWith ("libX11."))
                {
                    // The dot in the prefix keeps relatives such as libX11-xcb out.
                    inXlib = true;
                }
            }

            auto& group = result.aliveByOrigin[juce::String (inModule ? "plug-in module" : "host") + (inXlib ? ", inside Xlib" : "")];
            ++group.blocks;
            group.bytes += (juce::int64) block.bytes;

            // Blocks made inside Xlib appear in their own group but are not held against the
            // plug-in. Equal sizes with equal stacks are listed once: three 64-byte blocks from
            // one place count as 3 and give one line.
            if (inModule && ! inXlib)
            {
                ++result.pluginOwnBlocks;
                ++result.pluginOwnByCycle[block.generation];
                result.pluginOwnStacks.addIfNotAlreadyThere (juce::String ((juce::int64) block.bytes) + " bytes at "
                                                             + moduleFrames.joinIntoString (" "));
            }
        }
    }

    // Counts what reaches the host's side of each parameter, from any thread.
    class ReportCounter : private juce::AudioProcessorParameter::Listener
    {
    public:
        // The counters have their full size before the first listener is added, because a call may
        // arrive from then on.
        explicit ReportCounter (const ParameterMap& mapToWatch)
            : map (mapToWatch), changes (map.getEntries().size()), gestures (map.getEntries().size())
        {
            for (const auto& entry : map.getEntries())
                entry.parameter->addListener (this);
        }

        // Without this the parameters would keep calling a destroyed object.
        ~ReportCounter() override
        {
            for (const auto& entry : map.getEntries())
                entry.parameter->removeListener (this);
        }

        // Counter i is read as entry i of the map, while the callbacks count by parameter index,
        // so the map has to list the parameters in index order. Parameters without an ID go by
        // their name.
        void collect (EditorCycleResult& result) const
        {
            for (size_t i = 0; i < map.getEntries().size(); ++i)
            {
                const auto& entry = map.getEntries()[i];
                const auto name = entry.id.isNotEmpty() ? entry.id : entry.parameter->getName (64);

                if (changes[i] > 0)
                    result.reportedChanges[name] = changes[i];

                if (gestures[i] > 0)
                    result.reportedGestures[name] = gestures[i];
            }
        }

    private:
        void parameterValueChanged (int index, float) override     { bump (changes, index); }
        void parameterGestureChanged (int index, bool) override    { bump (gestures, index); }

        // An index outside the map is ignored. The counters are atomic, so calls from several
        // threads at once are not lost.
        void bump (std::vector<std::atomic<juce::int64>>& counts, int index)
        {
            if (index >= 0 && (size_t) index < counts.size())
                ++counts[(size_t) index];
        }

        // Has to stay above the counters: members are initialised in this order, and their sizes
        // come from the map.
        const ParameterMap& map;
        std::vector<std::atomic<juce::int64>> changes, gestures;
    };

    juce::String describeHeap (const AllocationHooks::LiveHeap& heap)
    {
        return juce::String (heap.blocks) + " blocks, " + juce::String (heap.bytes) + " bytes";
    }
}

EditorCycleResult cycleEditor (juce::AudioPluginInstance& instance, const ParameterMap& map,
                               const juce::String& moduleFileName, int cycles)
{
    EditorCycleResult result;
    result.cycles = cycles;
    // Taken before the first editor opens, as the state that the final snapshot is compared with.
    const auto before = takeParameterSnapshot (instance, map);

    // The first half warms up what is made once (fonts, glyphs, caches);
    // what the second half leaves alive is tracked to its maker.
    result.trackedFrom = cycles / 2 + 1;
    std::vector<AllocationHooks::TrackedBlock> alive;
    const ReportCounter reports (map);

    for (int cycle = 1; cycle <= cycles; ++cycle)
    {
        // Ten cycles start tracking at cycle 6. A single cycle would start at once with nothing
        // warmed up, so it is not tracked.
        if (cycle == result.trackedFrom && cycles > 1)
            result.tracked = AllocationHooks::startTracking();

        // Marks new blocks with the cycle that made them, which classify uses to count them per
        // cycle.
        AllocationHooks::setTrackingGeneration (cycle);

        {
            // The inner scope closes the window before the heap is read; otherwise the open editor
            // would count as left behind.
            EditorWindow window (instance);

            // A cycle that does not paint in time is counted, and the run goes on.
            if (! window.waitUntilPainted (paintTimeoutMs))
                ++result.unpainted;

            EditorWindow::pump (50);
        }

        // Whatever the closing left queued is delivered before the heap is read.
        EditorWindow::pump (50);

        if (cycle == 1)
            result.afterFirst = AllocationHooks::liveHeap();

        result.afterLast = AllocationHooks::liveHeap();
    }

    // Stopping hands over the blocks still alive and the number that could not be followed.
    if (result.tracked)
        alive = AllocationHooks::stopTracking (result.untracked);

    classify (result, alive, moduleFileName);
    reports.collect (result);
    result.changedParameters = describeDifferences (map, before, takeParameterSnapshot (instance, map));
    return result;
}

// Leaves out the last two cycles, whose blocks have had little chance to be released. Ten cycles
// tracked from 6 give 10 - 1 - 6 = 3, which are 6, 7 and 8. Below five cycles the result is 0.
int EditorCycleResult::judgedCycles() const
{
    return tracked ? juce::jmax (0, cycles - 1 - trackedFrom) : 0;
}

// Counts cycles, not blocks: if cycles 6, 7 and 8 left 2, 0 and 1 blocks, the answer is 2. A cycle
// missing from the map left none.
int EditorCycleResult::leakingCycles() const
{
    int leaking = 0;

    for (int cycle = trackedFrom; cycle < trackedFrom + judgedCycles(); ++cycle)
    {
        const auto found = pluginOwnByCycle.find (cycle);
        leaking += found != pluginOwnByCycle.end() && found->second > 0 ? 1 : 0;
    }

    return leaking;
}

// An empty list means the run passed. Reported changes alone are no failure; only values that
// differ at the end are.
juce::StringArray EditorCycleResult::failures() const
{
    juce::StringArray list;

    if (unpainted > 0)
        list.add (juce::String (unpainted) + " cycles showed no editor");

    if (! changedParameters.isEmpty())
        list.add (juce::String (changedParameters.size()) + " parameters changed");

    // A leak has to show in every judged cycle, so 2 of 3 is not enough. The first test keeps 0 of
    // 0 from counting as a leak.
    if (judgedCycles() > 0 && leakingCycles() == judgedCycles())
        list.add ("every cycle from " + juce::String (trackedFrom) + " to " + juce::String (trackedFrom + judgedCycles() - 1)
                  + " left blocks of the plug-in's module alive");

    // With blocks not followed, the leak result is incomplete and cannot count as a pass.
    if (untracked > 0)
        list.add ("the leak tracking overflowed");

    return list;
}

// The first pass lists parameters with value changes and adds their gesture calls; the second adds
// those with gestures only, so no name appears twice. Beginning and ending one gesture makes two
// calls.
juce::String EditorCycleResult::describeReports() const
{
    juce::StringArray parts;

    for (const auto& [name, count] : reportedChanges)
        parts.add (name + " " + juce::String (count) + " changes"
                   + (reportedGestures.count (name) != 0 ? ", " + juce::String (reportedGestures.at (name)) + " gesture calls" : juce::String()));

    for (const auto& [name, count] : reportedGestures)
        if (reportedChanges.count (name) == 0)
            parts.add (name + " " + juce::String (count) + " gesture calls");

    return "reported to the host while the editor cycled: " + (parts.isEmpty() ? juce::String ("nothing") : parts.joinIntoString (", "));
}

juce::StringArray EditorCycleResult::describe() const
{
    juce::StringArray lines;
    lines.add ("editor cycles: " + juce::String (cycles) + " (opened, painted, closed)");
    lines.add ("cycles without a painted window: " + juce::String (unpainted));

    if (AllocationHooks::available())
    {
        lines.add ("heap after the first cycle: " + describeHeap (afterFirst));
        lines.add ("heap after the last cycle: " + describeHeap (afterLast));
    }
    else
    {
        lines.add ("heap: not measured (a sanitizer build keeps its own allocator)");
    }

    if (tracked)
    {
        lines.add ("tracked cycles: " + juce::String (trackedFrom) + " to " + juce::String (cycles));

        for (const auto& [origin, group] : aliveByOrigin)
            lines.add ("alive after the tracked cycles, " + origin + ": " + juce::String (group.blocks) + " blocks, "
                       + juce::String (group.bytes) + " bytes");

        if (aliveByOrigin.empty())
            lines.add ("alive after the tracked cycles: nothing");

        if (pluginOwnBlocks > 0)
        {
            juce::StringArray perCycle;

            // Cycles without blocks are printed as 0, and the last two appear here although they
            // are not judged.
            for (int cycle = trackedFrom; cycle <= cycles; ++cycle)
                perCycle.add (juce::String (cycle) + ": " + juce::String (pluginOwnByCycle.count (cycle) != 0 ? pluginOwnByCycle.at (cycle) : 0));

            lines.add ("plug-in module blocks alive by the cycle that made them: " + perCycle.joinIntoString (", "));
            lines.add ("cycles that left blocks alive, of those judged (all but the last two): " + juce::String (leakingCycles())
                       + " of " + juce::String (judgedCycles()));
        }

        for (const auto& stack : pluginOwnStacks)
            lines.add ("plug-in block alive: " + stack);

        if (untracked > 0)
            lines.add ("tracking table overflowed: " + juce::String (untracked) + " blocks not followed");
    }

    lines.add (describeReports());
    lines.add ("parameters changed: " + juce::String (changedParameters.size()));

    for (const auto& line : changedParameters)
        lines.add ("changed: " + line);

    return lines;
}
