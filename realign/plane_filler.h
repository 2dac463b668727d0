// The plane fill of the recurrence with its pair terms computed once and
// reused. Pair XY depends on (x, y), pair XZ on (x, z) and pair YZ on (y, z):
// XY is computed per row, XZ per plane over the z values the plane uses, and
// YZ once per (y, z) of the window, kept while y stays within the planes'
// y ranges. Scores and trace codes equal those of fillPlane.
#pragma once

#include <vector>

#include "core/safe_vector.h"
#include "realign/pair_scorer.h"
#include "realign/recurrence.h"
#include "realign/score_planes.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

class PlaneFiller {
public:
    // The workspace's profiles and lengths must be those of the window.
    PlaneFiller(const Workspace& ws, const Shell& shell);

    // Fills every shell cell of plane x, as fillPlane does; planes are filled
    // in increasing order of x.
    void fill(int x, ScoreMatrices& scores, TraceMatrix& trace);

private:
    // YZ terms of row y over z = yzLow[y]..yzHigh[y], kept in a ring of rows.
    const PairTerms* yzRow(int y);

    const Workspace& ws_;
    const Shell& shell_;
    PairScorer xyScorer_, xzScorer_, yzScorer_;
    SafeVector<int> yzLow_, yzHigh_;
    std::vector<std::vector<PairTerms>> ring_;
    std::vector<int> ringRow_;  // the y each ring slot holds, -1 when none
    std::vector<PairTerms> xz_;
};
