/*
 * Sizes one score plane to the virtual shell's rows, packed end to end, and resets its cells to
 * the unreachable score.
 */
#include "realign/score_planes.h"

void allocate(ScoreMatrices& matrices, int x, const Shell& virtualShell) {
    ScorePlane& plane = matrices.plane(x);
    const int lo = virtualShell.ylow[x], hi = virtualShell.yhigh[x];
    plane.rowBase.assign(static_cast<std::size_t>(hi - lo + 1), 0, lo);
    std::int64_t next = 0;
    for (int y = lo; y <= hi; ++y) {
        // Biased by zlow so rowBase[y] + z is the cell's index: a row z = 3..5 starting at 10 gets
        // base 7.
        plane.rowBase[y] = next - virtualShell.zlow[x][y];
        next += virtualShell.zhigh[x][y] - virtualShell.zlow[x][y] + 1;
    }
    ScoreCell unreachable;
    for (std::int64_t& s : unreachable.score) s = UNREACHABLE_SCORE;
    plane.cells.assign(static_cast<std::size_t>(next), unreachable);
}
