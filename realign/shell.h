// The search shell (the lattice cells within the radius of the current path
// in every coordinate) and the virtual shell (radius + 1, reaching down to
// -1), which bounds what the score planes store.
#pragma once

#include <cstdint>

#include "core/safe_vector.h"
#include "realign/compaction.h"

namespace trirefine {

// Plane x (base -1) spans y = ylow[x]..yhigh[x]; row (x, y) spans
// z = zlow[x][y]..zhigh[x][y] (row base ylow[x]).
struct Shell {
    SafeVector<int> ylow, yhigh;
    SafeVector<SafeVector<int>> zlow, zhigh;

    bool contains(int x, int y, int z) const {
        return x >= zlow.base() && x <= zlow.last() && y >= zlow[x].base() &&
               y <= zlow[x].last() && z >= zlow[x][y] && z <= zhigh[x][y];
    }
    // Lays plane x's cells out row after row: rowBase[y] becomes the index
    // of (y, 0), so cell (y, z) sits at rowBase[y] + z. Returns the plane's
    // number of cells.
    std::int64_t layOut(int x, SafeVector<std::int64_t>& rowBase) const;
    // Cells of plane x, and of all planes from `first` on.
    std::int64_t planeCells(int x) const;
    std::int64_t cells(int first) const;
};

// `lengths` are the kept columns of the three groups, `radius` >= 0.
void computeShell(const Path& points, const SafeVector<int>& lengths, int radius, Shell& shell);
void computeVirtualShell(const Path& points, const SafeVector<int>& lengths, int radius,
                         Shell& shell);

}  // namespace trirefine
