// The plane fill of the recurrence, computed four cells of a row at a time.
//
// Pair XY depends on (x, y), pair XZ on (x, z) and pair YZ on (y, z): XY is
// computed per row, XZ per plane over the z values the plane uses, and YZ
// once per (y, z) of the window, kept while y stays within the planes' y
// ranges. Six states of a cell read only row y - 1 of the plane and plane
// x - 1, so a row computes them for four consecutive z at once; state Z,
// which reads the cell before it in the row, follows by a prefix scan over
// the same four cells. The planes keep each state's scores side by side over
// z. Scores and trace codes equal those of fillPlane.
//
// fillAll can fill several planes at once: row (x, y) reads rows y - 1 and y
// of plane x - 1 and rows of its own plane only, so plane x follows plane
// x - 1 a row behind. Every task claims the next plane, waits row by row for
// the plane before it, and publishes each row it has filled; the planes keep
// a ring of one slot per task and one more. The result does not depend on
// the number of tasks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/safe_vector.h"
#include "core/thread_pool.h"
#include "realign/pair_scorer.h"
#include "realign/recurrence.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

namespace trirefine {

class PlaneFiller {
public:
    // The workspace's profiles and lengths must be those of the window.
    // `tasks` is the most planes fillAll fills at once (1: one at a time).
    PlaneFiller(const Workspace& ws, const Shell& shell, const Shell& virtualShell, int tasks = 1);

    // Builds plane x over the virtual shell (every score UNREACHABLE_SCORE)
    // and fills its shell cells; planes go in increasing order from 0.
    void fill(int x, TraceMatrix& trace);

    // Fills planes 0..lengths[0] with the filler's tasks on `pool` (or on
    // the caller alone without one).
    void fillAll(TraceMatrix& trace, ThreadPool* pool);

    // The score of a state at a virtual-shell cell of the last two planes.
    std::int64_t score(int x, int y, int z, int state) const;

    static constexpr int TERMS = 13;  // the fields of PairTerms, in order
    static constexpr int LANES = 4;

private:
    struct Plane {
        SafeVector<std::int64_t> rowBase;  // per y: index of (y, 0)
        std::vector<std::int64_t> score[NUM_STATES + 1];
    };
    // Pair terms over a range of z, one array per term.
    struct TermRow {
        int low = 0;
        std::vector<std::int64_t> term[TERMS];
        void assign(const PairScorer& scorer, int a, int zlow, int zhigh);
    };

    // What one task rewrites for every plane and row it fills.
    struct Scratch {
        TermRow xz;
        std::vector<std::int64_t> codes;  // a row's codes of states 1..6
    };

    Plane& plane(int x) { return planes_[static_cast<std::size_t>((x + 1) % planeSlots_)]; }
    const Plane& plane(int x) const { return planes_[static_cast<std::size_t>((x + 1) % planeSlots_)]; }
    void allocate(int x);
    const TermRow& yzRow(int y);
    // With `follow`, waits for each row of plane x - 1 that a row reads and
    // publishes each row when it is filled.
    void fillPlane(int x, TraceMatrix& trace, Scratch& scratch, bool follow);
    void fillRow(int x, int y, const PairTerms& xy, const TermRow& xz, const TermRow& yz,
                 Scratch& scratch, TraceMatrix& trace);

    const Workspace& ws_;
    const Shell& shell_;
    const Shell& virtualShell_;
    PairScorer xyScorer_, xzScorer_, yzScorer_;
    int tasks_;
    int planeSlots_;            // tasks + 1
    std::vector<Plane> planes_;  // plane x in slot (x + 1) mod planeSlots_
    // Per slot: (plane + 1) << 32 | (rows filled), all rows once complete;
    // only ever increases.
    struct alignas(64) Progress {  // one cache line each: the tasks poll them
        std::atomic<std::uint64_t> value{0};
    };
    std::unique_ptr<Progress[]> progress_;
    std::atomic<int> nextPlane_{0};
    SafeVector<int> yzLow_, yzHigh_;
    // YZ terms by row, computed by the first plane that reads the row; the
    // rows in use at once by the planes in flight span at most one plane's
    // rows, which the ring holds.
    std::vector<TermRow> ring_;
    std::vector<int> ringRow_;  // the y each ring slot holds, -1 when none
    std::vector<Scratch> scratch_;  // one per task
};

}  // namespace trirefine
