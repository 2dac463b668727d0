#include "realign/trace_matrix.h"

#include "realign/memory_limit.h"

void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace) {
    requireMemory(shell.cells(0) * static_cast<std::int64_t>(sizeof(TraceCode)));
    trace.rowBase = SafeVector<SafeVector<std::int64_t>>(static_cast<std::size_t>(lengths0) + 1,
                                                         SafeVector<std::int64_t>());
    std::int64_t next = 0;
    for (int x = 0; x <= lengths0; ++x) {
        const int lo = shell.ylow[x], hi = shell.yhigh[x];
        SafeVector<std::int64_t>& rows = trace.rowBase[x];
        rows = SafeVector<std::int64_t>(static_cast<std::size_t>(hi - lo + 1), 0, lo);
        for (int y = lo; y <= hi; ++y) {
            rows[y] = next - shell.zlow[x][y];
            next += shell.zhigh[x][y] - shell.zlow[x][y] + 1;
        }
    }
    trace.codes.assign(static_cast<std::size_t>(next), 0);
}
