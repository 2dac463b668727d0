// Storage of the seven score matrices for the straightforward plane fill of
// the tests: two planes each (plane x in slot |x mod 2|), every plane over
// the virtual shell's extent of that plane. (The fast fill keeps its own.)
//
// The seven matrices share one shape per plane, so a plane keeps them side by
// side: cell (y, z) holds the seven state scores at score[state], 1..7.
#pragma once

#include <cstdint>
#include <vector>

#include "core/constants.h"
#include "core/safe_vector.h"
#include "realign/shell.h"
#include "realign/states.h"

namespace trirefine {

struct ScoreCell {
    std::int64_t score[NUM_STATES + 1];  // [0] unused
};

struct ScorePlane {
    SafeVector<std::int64_t> rowBase;  // per y: index of (y, 0) in cells
    std::vector<ScoreCell> cells;

    ScoreCell& at(int y, int z) { return cells[static_cast<std::size_t>(rowBase[y] + z)]; }
    const ScoreCell& at(int y, int z) const {
        return cells[static_cast<std::size_t>(rowBase[y] + z)];
    }
};

struct ScoreMatrices {
    ScorePlane slot[2];
    ScorePlane& plane(int x) { return slot[x < 0 ? -x % 2 : x % 2]; }
    const ScorePlane& plane(int x) const { return slot[x < 0 ? -x % 2 : x % 2]; }
};

// Rebuilds plane x over the virtual shell, every score UNREACHABLE_SCORE.
void allocate(ScoreMatrices& matrices, int x, const Shell& virtualShell);

}  // namespace trirefine
