/*
 * Two thin wrappers over walkTrace: one keeps only its verdict on the shell, the other hands its
 * walk to emitColumns.
 */
#include "support/trace_walks.h"

namespace trirefine {

bool traceStaysInShell(const TraceMatrix& trace, const Shell& shell, int endState,
                       const Workspace& ws) {
    // Starts false, so the answer is true only if walkTrace sets it.
    bool ok = false;
    walkTrace(trace, &shell, endState, ws, ok);
    return ok;
}

void traceBack(const TraceMatrix& trace, WindowBlock& result0, WindowBlock& result1,
               WindowBlock& result2, int endState, const CompactBlock& compact0,
               const CompactBlock& compact1, const CompactBlock& compact2, const Workspace& ws) {
    bool ok = true;
    emitColumns(walkTrace(trace, nullptr, endState, ws, ok), result0, result1, result2, compact0,
                compact1, compact2, ws);
}

}  // namespace trirefine
