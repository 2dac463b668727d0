// The plane fill of the recurrence, computed four cells of a row at a time.
//
// Pair XY depends on (x, y), pair XZ on (x, z) and pair YZ on (y, z): XY is
// computed per row, XZ per plane over the z values the plane uses, and YZ
// once per (y, z) of the window, kept while y stays within the planes' y
// ranges. Six states of a cell read only row y - 1 of the plane and plane
// x - 1, so a row computes them for four consecutive z at once; state Z,
// which reads the cell before it in the row, follows by a prefix scan over
// the same four cells. The planes keep each state's scores side by side over
// z. Scores and trace codes equal those of the straightforward fill that
// the tests keep (tests/support/straightforward_fill.h).
#pragma once

#include <cstdint>
#include <vector>

#include "core/safe_vector.h"
#include "realign/pair_scorer.h"
#include "realign/recurrence.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

namespace trirefine {

class PlaneFiller {
public:
    // The workspace's profiles and lengths must be those of the window.
    PlaneFiller(const Workspace& ws, const Shell& shell, const Shell& virtualShell);

    // Builds plane x over the virtual shell (every score UNREACHABLE_SCORE)
    // and fills its shell cells; planes go in increasing order from 0.
    void fill(int x, TraceMatrix& trace);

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

    void allocate(int x);
    const TermRow& yzRow(int y);
    void fillRow(int x, int y, const PairTerms& xy, const TermRow& xz, const TermRow& yz,
                 TraceMatrix& trace);

    const Shell& shell_;
    const Shell& virtualShell_;
    PairScorer xyScorer_, xzScorer_, yzScorer_;
    Plane planes_[2];
    SafeVector<int> yzLow_, yzHigh_;
    std::vector<TermRow> ring_;
    std::vector<int> ringRow_;  // the y each ring slot holds, -1 when none
    TermRow xz_;
    std::vector<std::int64_t> codes_;  // a row's codes of states 1..6
};

}  // namespace trirefine
