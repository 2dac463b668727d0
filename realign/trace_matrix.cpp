#include "realign/trace_matrix.h"

#include "realign/memory_limit.h"

namespace trirefine {

void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace) {
    requireMemory(shell.cells(0) * static_cast<std::int64_t>(sizeof(TraceCode)));
    trace.rowBase = SafeVector<SafeVector<std::int64_t>>(static_cast<std::size_t>(lengths0) + 1,
                                                         SafeVector<std::int64_t>());
    std::int64_t next = 0;
    for (int x = 0; x <= lengths0; ++x) {
        const std::int64_t cells = shell.layOut(x, trace.rowBase[x]);
        for (std::int64_t& base : trace.rowBase[x]) base += next;  // after the planes before
        next += cells;
    }
    trace.codes.assign(static_cast<std::size_t>(next), 0);
}

}  // namespace trirefine
