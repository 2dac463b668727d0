// The walk from the end cell back to the origin and the emission of the
// realigned columns, last column first.
#pragma once

#include "realign/compaction.h"
#include "realign/shell.h"
#include "realign/states.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

// Choice code (0..3) of a four-way state -> the state it came from, by state
// number; XYZ's field holds the state number itself.
extern int YZ_TB[4], Y_TB[4], XY_TB[4], X_TB[4], XZ_TB[4], Z_TB[4];
void initTBmatrices();

// The state the walk continues in after reading `code` in `state`.
int previousState(int state, TraceCode code);

// Appends, to every row of each result block, the character at compacted
// position i, j or k of the group's row (GAP_COLUMN gives '-').
void addColumn(WindowBlock& result0, WindowBlock& result1, WindowBlock& result2, int i, int j,
               int k, const CompactBlock& compact0, const CompactBlock& compact1,
               const CompactBlock& compact2, const Workspace& ws);

// Whether the walk from the end cell in endState reaches the origin through
// shell cells only.
bool traceStaysInShell(const TraceMatrix& trace, const Shell& shell, int endState,
                       const Workspace& ws);

// Walks the trace codes from the end cell and appends one column per step.
void traceBack(const TraceMatrix& trace, WindowBlock& result0, WindowBlock& result1,
               WindowBlock& result2, int endState, const CompactBlock& compact0,
               const CompactBlock& compact1, const CompactBlock& compact2, const Workspace& ws);

// Appends the window's current alignment (the path's columns, last first).
void emitCurrentPath(const Path& points, WindowBlock& result0, WindowBlock& result1,
                     WindowBlock& result2, const CompactBlock& compact0,
                     const CompactBlock& compact1, const CompactBlock& compact2,
                     const Workspace& ws);
