// Walks of the trace that only the tests take: the check that a walk stays
// in the shell, and the plain traceback that trusts every trace code.
#pragma once

#include "realign/traceback.h"

namespace trirefine {

// Whether the walk from the end cell in endState reaches the origin through
// shell cells only.
bool traceStaysInShell(const TraceMatrix& trace, const Shell& shell, int endState,
                       const Workspace& ws);

// Walks the trace codes from the end cell and appends one column per step
// (walkTrace without a shell, then emitColumns).
void traceBack(const TraceMatrix& trace, WindowBlock& result0, WindowBlock& result1,
               WindowBlock& result2, int endState, const CompactBlock& compact0,
               const CompactBlock& compact1, const CompactBlock& compact2, const Workspace& ws);

}  // namespace trirefine
