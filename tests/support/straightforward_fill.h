// The straightforward plane fill that the fast one in realign/ is checked
// against: every state evaluates the candidates of the candidate table one
// by one, with the pair terms computed by pscore2 and score2 for every cell.
#pragma once

#include "realign/recurrence.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"
#include "support/score_planes.h"

namespace trirefine {

// RR, RC and CR by pscore2, or by pscore2Exact when exactGaps is set.
PairTerms pairTerms(int a, int b, const GroupProfiles& A, const GroupProfiles& B,
                    const PairScores& pairScores, bool exactGaps = false);

// Fills every shell cell of plane x: the seven scores in the plane's slot
// and the trace code. Plane x - 1 must be complete and plane x allocated.
void fillPlane(int x, const Workspace& ws, const Shell& shell, ScoreMatrices& scores,
               TraceMatrix& trace);

}  // namespace trirefine
