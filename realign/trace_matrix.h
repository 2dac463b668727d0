// One trace code per shell cell.
//
// The codes of a window lie plane after plane, row after row. Besides the
// codes the matrix keeps one 32-bit offset per row and two indexes per
// plane, so that it takes little more than the two bytes per cell of the
// codes. It is meant to be built again for every window into the same
// storage: building reuses what the previous window allocated, and the fill
// writes every code (the origin's is 0), so the codes are not cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "realign/shell.h"
#include "realign/shell_runs.h"
#include "realign/states.h"

namespace trirefine {

struct TraceMatrix {
    std::vector<std::int64_t> planeStart;  // [x]: index in codes of plane x's cells
    std::vector<std::int64_t> rowIndex;    // [x]: index in rowOffset of row y = 0 of plane x
    std::vector<std::int32_t> rowOffset;   // per row: index of (x, y, 0) from planeStart[x]
    std::vector<TraceCode> codes;

    std::size_t index(int x, int y, int z) const {
        const std::size_t ux = static_cast<std::size_t>(x);
        return static_cast<std::size_t>(planeStart[ux] +
                                        rowOffset[static_cast<std::size_t>(rowIndex[ux] + y)] + z);
    }
    TraceCode& at(int x, int y, int z) { return codes[index(x, y, z)]; }
    TraceCode at(int x, int y, int z) const { return codes[index(x, y, z)]; }
    // The bytes that the matrix holds for its current window.
    std::int64_t bytes() const;
};

// Shapes the matrix over planes 0..lengths0 of the shell. Codes that a
// previous window left behind are kept; new storage reads 0.
void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);
void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);

}  // namespace trirefine
