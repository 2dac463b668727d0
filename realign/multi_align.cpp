#include "realign/multi_align.h"

#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/score_bound.h"
#include "realign/score_planes.h"
#include "realign/shell_runs.h"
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

// Fills every plane of the window into ws.trace and reads the seven scores
// at the end cell. False: 32-bit scores could not be proven to hold.
template <typename Score>
bool fillWindow(Workspace& ws, const ShellRuns& shell, const ShellRuns& virtualShell,
                std::int64_t (&end)[NUM_STATES + 1]) {
    PlaneFiller<Score> filler(ws, shell, virtualShell, ws.settings.kernel.isa);
    const int l0 = ws.lengths[0];
    for (int x = 0; x <= l0; ++x)
        if (!filler.fill(x, ws.trace)) return false;
    for (int s = XYZ; s <= Z; ++s) end[s] = filler.score(l0, ws.lengths[1], ws.lengths[2], s);
    return true;
}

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

    const ShellRuns shell(points, ws.lengths, ws.settings.radius, false);
    const ShellRuns virtualShell(points, ws.lengths, ws.settings.radius, true);

    computeProfile(compact0, ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, ws.numSeqs0, ws.lengths[0],
                   ws.profileTails[0]);
    computeProfile(compact1, ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, ws.numSeqs1, ws.lengths[1],
                   ws.profileTails[1]);
    computeProfile(compact2, ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, ws.numSeqs2, ws.lengths[2],
                   ws.profileTails[2]);

    requireScoreRange(ws);  // before any pair term is formed

    buildTraceMatrix(shell, ws.trace);
    ws.shellCells += static_cast<std::int64_t>(ws.trace.codes.size());
    std::int64_t end[NUM_STATES + 1];
    if (ws.settings.kernel.width == ScoreWidth::Bits64 || !fillWindow<std::int32_t>(ws, shell, virtualShell, end))
        fillWindow<std::int64_t>(ws, shell, virtualShell, end);

    // The end state: the first state, in number order, that holds the best
    // score at the end cell.
    TraceCode unused = 0;
    const std::int64_t best = max7(end[XYZ], end[YZ], end[Y], end[XY], end[X], end[XZ], end[Z], unused);
    int endState = XYZ;
    while (end[endState] != best) ++endState;

    // A walk that would leave the shell (it followed a choice made among
    // unreachable values) is abandoned: the window keeps its alignment.
    bool inShell = false;
    Columns walk = walkTrace(ws.trace, shell, endState, ws, inShell);
    if (!inShell) walk = currentPathColumns(points);
    emitColumns(walk, result0, result1, result2, compact0, compact1, compact2, ws);
}

}  // namespace trirefine
