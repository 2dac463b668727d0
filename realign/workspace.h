// What the realigner works with, split by who may write it and for how long
// it holds:
//
// - RunSettings: the scores and the radius, fixed before the first node and
//   shared read-only by every worker;
// - NodeGroups: the sizes of the three groups of the node being refined,
//   fixed while that node's windows are realigned;
// - WindowTables: what the realignment of one window computes for its later
//   steps (the kept lengths and the nine profile tables);
// - WindowCaches: what one worker keeps from one window to the next so that
//   it is not rebuilt every time.
//
// A Workspace is one worker's window workspace: the node's groups, its own
// window tables and caches, the shared settings, and what the run lends the
// window (WindowResources). Workers never share a workspace; one workspace
// realigns one window at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "core/constants.h"
#include "core/safe_vector.h"
#include "realign/compact_group.h"
#include "realign/compaction.h"
#include "realign/kernel_choice.h"
#include "realign/profile.h"
#include "realign/trace_matrix.h"

namespace trirefine {

class ThreadPool;
class MemoryBudget;

struct RunSettings {
    PairScores pairScores{};
    int radius = 0;
    // Score the closers of the RR, RC and CR pair terms pair by pair
    // (pscore2Exact) instead of by the profile's extra counts (pscore2).
    bool exactGaps = false;
    // The kernel that fills the windows (every choice gives the same output).
    KernelChoice kernel{};
};

struct NodeGroups {
    int numSeqs0 = 0, numSeqs1 = 0, numSeqs2 = 0;

    int numSeqs(int g) const { return g == 0 ? numSeqs0 : g == 1 ? numSeqs1 : numSeqs2; }
};

struct WindowTables {
    WindowTables();

    SafeVector<int> lengths;
    ProfileTable Profile0, Profile1, Profile2;
    ProfileTable GapClose_Profile0, GapClose_Profile1, GapClose_Profile2;
    ProfileTable GapOpen_Profile0, GapOpen_Profile1, GapOpen_Profile2;
    // The tables were not written for this window: the groups' rows follow
    // from compacted[g].counts() (see groupProfiles()).
    bool rowsFromCounts = false;
};

struct WindowCaches {
    // Each group's compacted rows and the buffers of their pass.
    CompactGroup compacted[3];
    // The window's path, up to 3 x 50001 points, kept so it is not allocated
    // anew.
    Path points;

    // The trace of the window being realigned; its storage serves every
    // window of the run.
    TraceMatrix trace;
    // Shell cells filled so far, for the benchmarks.
    std::int64_t shellCells = 0;
};

// Threads of the run's pool for the work inside one window, and the memory
// budget shared by the windows in flight. The defaults run the window on its
// caller alone, with only the limit of one structure.
struct WindowResources {
    ThreadPool* pool = nullptr;
    int threads = 1;
    MemoryBudget* memory = nullptr;
    // The threads a fill in chunks may be cut for (0: `threads`). Chunks
    // never wait for one another, so a fill may be cut for threads that are
    // busy with other windows: it costs its window a few planes more, and a
    // thread whose window ends early takes chunks of the fills still running.
    int chunkThreads = 0;
};

struct Workspace : NodeGroups, WindowTables, WindowCaches {
    explicit Workspace(const RunSettings& run) : settings(run) {}
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    const RunSettings& settings;  // shared with the other workers, never written
    WindowResources resources;

    NodeGroups& node() { return *this; }
};

}  // namespace trirefine
