#include "realign/multi_align.h"

#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/score_planes.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"

void MultiAlignOpt(Workspace& ws, const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, int columns, WindowBlock& result0,
                   WindowBlock& result1, WindowBlock& result2) {
    CompactBlock compact0 = makeCompactBlock(ws.numSeqs0);
    CompactBlock compact1 = makeCompactBlock(ws.numSeqs1);
    CompactBlock compact2 = makeCompactBlock(ws.numSeqs2);
    computeCopyMultiAlign(window0, compact0, ws.numSeqs0, columns, ws.lengths[0]);
    computeCopyMultiAlign(window1, compact1, ws.numSeqs1, columns, ws.lengths[1]);
    computeCopyMultiAlign(window2, compact2, ws.numSeqs2, columns, ws.lengths[2]);

    Path points;
    computePoints(window0, window1, window2, {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2}, columns, points);

    Shell shell, virtualShell;
    computeShell(points, ws.lengths, ws.radius, shell);
    computeVirtualShell(points, ws.lengths, ws.radius, virtualShell);

    computeProfile(compact0, ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, ws.numSeqs0, ws.lengths[0],
                   ws.profileTails[0]);
    computeProfile(compact1, ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, ws.numSeqs1, ws.lengths[1],
                   ws.profileTails[1]);
    computeProfile(compact2, ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, ws.numSeqs2, ws.lengths[2],
                   ws.profileTails[2]);

    const int l0 = ws.lengths[0];
    TraceMatrix trace;
    buildTraceMatrix(shell, l0, trace);

    ScoreMatrices scores;
    PlaneFiller filler(ws, shell);
    allocate(scores, -1, virtualShell);
    for (int x = 0; x <= l0; ++x) {
        allocate(scores, x, virtualShell);
        filler.fill(x, scores, trace);
    }

    // The end state: the first state, in number order, that holds the best
    // score at the end cell.
    const ScoreCell& end = scores.plane(l0).at(ws.lengths[1], ws.lengths[2]);
    TraceCode unused = 0;
    const std::int64_t best = max7(end.score[XYZ], end.score[YZ], end.score[Y], end.score[XY],
                                   end.score[X], end.score[XZ], end.score[Z], unused);
    int endState = XYZ;
    while (end.score[endState] != best) ++endState;

    // A walk that would leave the shell (it followed a choice made among
    // unreachable values) is abandoned: the window keeps its alignment.
    if (traceStaysInShell(trace, shell, endState, ws))
        traceBack(trace, result0, result1, result2, endState, compact0, compact1, compact2, ws);
    else
        emitCurrentPath(points, result0, result1, result2, compact0, compact1, compact2, ws);
}
