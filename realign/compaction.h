// Compaction of a group's window and the path that the current alignment of
// the window takes through the lattice of kept columns.
#pragma once

#include <array>
#include <vector>

#include "core/constants.h"
#include "core/safe_vector.h"
#include "realign/profile.h"

namespace trirefine {

using WindowBlock = SafeVector<SafeVector<char>>;

// points[g][i], i = 0..50000: the kept columns of group g among window
// columns 0..i-1.
using Path = std::array<std::vector<int>, 3>;

// Positions per compacted row: 0 (unused), the kept columns, GAP_COLUMN.
constexpr int COMPACT_ROW_SIZE = GAP_COLUMN + 1;

// Whether window column j of the first `count` rows holds anything but '-',
// for j below `columns`; the columns from there to 49999 are the window's '-'
// filler and are never kept.
std::vector<char> keptColumns(const WindowBlock& window, int count, int columns);

// Copies the kept columns of rows 0..count-1 to positions 1.. of the
// compacted rows (which must hold COMPACT_ROW_SIZE zero bytes), puts '-' at
// GAP_COLUMN and returns the number of kept columns in outLength.
void computeCopyMultiAlign(const WindowBlock& window, CompactBlock& compacted, int count,
                           int columns, int& outLength);

// Fills the path of the three groups, all 50001 points; numSeqs gives their
// row counts.
void computePoints(const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, const std::array<int, 3>& numSeqs, int columns,
                   Path& points);

// The path from the three groups' kept-column flags (of equal length): its
// points up to the window's last real column. The filler columns after it
// would only repeat the end point.
void pathFromKeptColumns(const std::vector<char>& kept0, const std::vector<char>& kept1,
                         const std::vector<char>& kept2, Path& points);

// Builds an empty compacted block of `rows` rows.
CompactBlock makeCompactBlock(int rows);

}  // namespace trirefine
