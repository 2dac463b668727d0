#include "realign/multi_align.h"

#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/score_bound.h"
#include "realign/score_planes.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"

namespace trirefine {

namespace {

// A compacted block whose rows come from the workspace's pool and go back to
// it when the window is done, so rows are not rebuilt for every window.
struct CompactRows {
    Workspace& ws;
    CompactBlock block;
    std::vector<int> written;

    CompactRows(Workspace& workspace, int rows) : ws(workspace) {
        block.reserve(static_cast<std::size_t>(rows));
        written.reserve(static_cast<std::size_t>(rows));
        for (int k = 0; k < rows; ++k) {
            if (ws.compactPool.empty()) {
                block.push_back(SafeVector<char>(COMPACT_ROW_SIZE, '\0'));
                written.push_back(0);
            } else {
                block.push_back(std::move(ws.compactPool.back()));
                written.push_back(ws.compactPoolWritten.back());
                ws.compactPool.pop_back();
                ws.compactPoolWritten.pop_back();
            }
        }
    }
    ~CompactRows() {
        for (std::size_t k = 0; k < block.size(); ++k) {
            ws.compactPool.push_back(std::move(block[static_cast<int>(k)]));
            ws.compactPoolWritten.push_back(written[k]);
        }
    }
    CompactRows(const CompactRows&) = delete;
    CompactRows& operator=(const CompactRows&) = delete;
};

}  // namespace

void MultiAlignOpt(Workspace& ws, const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, int columns, WindowBlock& result0,
                   WindowBlock& result1, WindowBlock& result2) {
    CompactRows rows0(ws, ws.numSeqs0), rows1(ws, ws.numSeqs1), rows2(ws, ws.numSeqs2);
    CompactBlock& compact0 = rows0.block;
    CompactBlock& compact1 = rows1.block;
    CompactBlock& compact2 = rows2.block;
    std::array<std::vector<char>, 3> kept;
    compactRows(window0, compact0, ws.numSeqs0, columns, &rows0.written, kept[0], ws.lengths[0]);
    compactRows(window1, compact1, ws.numSeqs1, columns, &rows1.written, kept[1], ws.lengths[1]);
    compactRows(window2, compact2, ws.numSeqs2, columns, &rows2.written, kept[2], ws.lengths[2]);

    Path points;
    pathFromKeptColumns(kept, points);  // as computePoints, without scanning the windows again

    Shell shell, virtualShell;
    computeShell(points, ws.lengths, ws.settings.radius, shell);
    computeVirtualShell(points, ws.lengths, ws.settings.radius, virtualShell);

    computeProfile(compact0, ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, ws.numSeqs0, ws.lengths[0],
                   ws.profileTails[0]);
    computeProfile(compact1, ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, ws.numSeqs1, ws.lengths[1],
                   ws.profileTails[1]);
    computeProfile(compact2, ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, ws.numSeqs2, ws.lengths[2],
                   ws.profileTails[2]);

    requireScoreRange(ws);  // before any pair term is formed

    const int l0 = ws.lengths[0];
    TraceMatrix trace;
    buildTraceMatrix(shell, l0, trace);

    PlaneFiller filler(ws, shell, virtualShell);
    for (int x = 0; x <= l0; ++x) filler.fill(x, trace);

    // The end state: the first state, in number order, that holds the best
    // score at the end cell.
    std::int64_t end[NUM_STATES + 1];
    for (int s = XYZ; s <= Z; ++s) end[s] = filler.score(l0, ws.lengths[1], ws.lengths[2], s);
    TraceCode unused = 0;
    const std::int64_t best = max7(end[XYZ], end[YZ], end[Y], end[XY], end[X], end[XZ], end[Z], unused);
    int endState = XYZ;
    while (end[endState] != best) ++endState;

    // A walk that would leave the shell (it followed a choice made among
    // unreachable values) is abandoned: the window keeps its alignment.
    bool inShell = false;
    Columns walk = walkTrace(trace, &shell, endState, ws, inShell);
    if (!inShell) walk = currentPathColumns(points);
    emitColumns(walk, result0, result1, result2, compact0, compact1, compact2, ws);
}

}  // namespace trirefine
