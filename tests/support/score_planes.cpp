/*
 * Empties one plane slot: the shell sets the row bases and gives the cell count, then each cell is
 * refilled.
 */
#include "support/score_planes.h"

namespace trirefine {

void allocate(ScoreMatrices& matrices, int x, const Shell& virtualShell) {
    ScorePlane& plane = matrices.plane(x);
    const std::int64_t cells = virtualShell.layOut(x, plane.rowBase);
    ScoreCell unreachable;
    for (std::int64_t& s : unreachable.score) s = UNREACHABLE_SCORE;
    // Overwrites reused cells too, so no score of plane x - 2 survives.
    plane.cells.assign(static_cast<std::size_t>(cells), unreachable);
}

}  // namespace trirefine
