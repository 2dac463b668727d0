// A straightforward construction of the search shell and the virtual shell,
// used to check the run-based one in realign/shell.cpp. It visits every path
// point (a run of equal points once: their cubes are the same) and widens
// the hulls of the cube around it, plane by plane and row by row, computing
// the cube's ends in 64 bits so that any radius is safe.
#pragma once

#include <array>
#include <vector>

#include "core/safe_vector.h"
#include "realign/compaction.h"
#include "realign/shell.h"

namespace trirefine {

namespace reference {

void computeShell(const Path& points, const SafeVector<int>& lengths, int radius, Shell& shell);
void computeVirtualShell(const Path& points, const SafeVector<int>& lengths, int radius,
                         Shell& shell);

// A path of all WINDOW_SIZE + 1 points: the given points in order, the last
// one repeated up to the end (as the '-' tail of a window repeats it).
Path makePath(const std::vector<std::array<int, 3>>& points);

}  // namespace reference

}  // namespace trirefine
