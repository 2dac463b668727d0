// One trace code per shell cell, every code 0 when built.
#pragma once

#include <cstdint>
#include <vector>

#include "core/safe_vector.h"
#include "realign/shell.h"
#include "realign/states.h"

namespace trirefine {

struct TraceMatrix {
    SafeVector<SafeVector<std::int64_t>> rowBase;  // [x][y]: index of (x, y, 0) in codes
    std::vector<TraceCode> codes;

    TraceCode& at(int x, int y, int z) { return codes[static_cast<std::size_t>(rowBase[x][y] + z)]; }
    TraceCode at(int x, int y, int z) const {
        return codes[static_cast<std::size_t>(rowBase[x][y] + z)];
    }
};

// Shapes the matrix over planes 0..lengths0 of the shell.
void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);

}  // namespace trirefine
