// A straightforward seven-state realigner over the whole lattice, used to
// check the banded, plane-by-plane one in realign/. It keeps every cell of
// every state in one full table (x, y, z from -1 to the lengths), evaluates
// each state's candidates from the candidate table (realign/candidates.h),
// each term from its two column events, breaks ties with its own max4/max7, stores
// each state's choice as the predecessor's state number (no packing), picks
// the end state in state-number order and walks the choices back.
//
// Usage, once a window's profiles and lengths are in a Workspace:
//
//   reference::Realignment r = reference::realign(ws);               // whole lattice
//   reference::Realignment b = reference::realignBanded(ws, points, radius);
//   r.endScores[Z], r.endState, r.columns;    // columns: last column first
//   r.score(x, y, z, state), r.choice(x, y, z, state);
//
// prepareWindow() runs the compaction, the path and the profiles on group
// windows, so that a test can feed the same window to MultiAlignOpt and here.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "realign/compaction.h"
#include "realign/workspace.h"

namespace trirefine {

namespace reference {

// One emitted column: the compacted position of each group (1..lengths[g])
// or GAP_COLUMN.
using Column = std::array<int, 3>;

struct Realignment {
    int lengths[3] = {0, 0, 0};
    // endScores[state], state 1..7: the seven values at the end cell.
    std::array<std::int64_t, 8> endScores{};
    int endState = 0;
    // True when the walk left the band (or went below 0): the window then
    // keeps its current alignment and `columns` are the path's columns.
    bool keptCurrent = false;
    // The window's columns in emission order: the last column first.
    std::vector<Column> columns;

    // Every cell from (-1, -1, -1) to the lengths. Cells that were not
    // computed (outside the band, or a coordinate -1) hold UNREACHABLE_SCORE
    // and choice 0; the origin holds 0 and choice 0.
    std::int64_t score(int x, int y, int z, int state) const { return scores[index(x, y, z, state)]; }
    int choice(int x, int y, int z, int state) const { return choices[index(x, y, z, state)]; }
    bool inBand(int x, int y, int z) const { return band[index(x, y, z, 0) / 8] != 0; }

    std::vector<std::int64_t> scores;
    std::vector<std::int8_t> choices;
    std::vector<char> band;
    std::size_t index(int x, int y, int z, int state) const {
        const std::size_t ny = static_cast<std::size_t>(lengths[1]) + 2;
        const std::size_t nz = static_cast<std::size_t>(lengths[2]) + 2;
        return (((static_cast<std::size_t>(x + 1) * ny) + static_cast<std::size_t>(y + 1)) * nz +
                static_cast<std::size_t>(z + 1)) * 8 + static_cast<std::size_t>(state);
    }
};

// Largest of four / seven with the realigner's tie orders, written from
// their rules: max4's winner is d if d >= max(a, b, c), else c if
// c >= max(a, b), else b if b > a, else a (position 0..3); max7 scans a..g,
// b replaces a only when greater, c..g when at least equal (number 1..7).
std::int64_t max4(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, int& winner);
std::int64_t max7(const std::int64_t (&v)[7], int& winner);

// The whole lattice: every cell of the box is computed.
Realignment realign(const Workspace& ws);

// Only cells that lie within `radius` of some point of `points` in every
// coordinate are computed (checked point by point); a walk that names a
// cell outside that set keeps the current alignment of the path.
Realignment realignBanded(const Workspace& ws, const Path& points, int radius);

// The current alignment of a window as columns, last first: one column per
// window column at which some group advances.
std::vector<Column> currentColumns(const Path& points);

// A window of one group, built from text rows of equal length.
WindowBlock makeWindow(const std::vector<std::string>& rows);

// The compacted blocks, the path and the profiles of a window, written into
// ws (numSeqs0..2 are set from the row counts, lengths and the nine tables
// are filled). Windows hold `columns` real columns.
struct PreparedWindow {
    CompactBlock compact[3];
    Path points;
};
PreparedWindow prepareWindow(Workspace& ws, const WindowBlock (&windows)[3], int columns);

// The rows that `columns` emit, each row last column first, as MultiAlignOpt
// appends them: rows[g][r] for row r of group g.
std::array<std::vector<std::string>, 3> emit(const std::vector<Column>& columns,
                                             const PreparedWindow& window);

}  // namespace reference

}  // namespace trirefine
