// The walk from the end cell back to the origin and the emission of the
// realigned columns, last column first.
#pragma once

#include <array>
#include <vector>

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

// The compacted positions (group 0, 1, 2) of the columns a walk emits, in
// emission order (last alignment column first).
using Columns = std::vector<std::array<int, 3>>;

// Whether the walk from the end cell in endState reaches the origin through
// shell cells only.
bool traceStaysInShell(const TraceMatrix& trace, const Shell& shell, int endState,
                       const Workspace& ws);

// Walks from the end cell in endState and returns the columns it emits, or
// nothing when a step would leave the shell (then ok is false).
Columns walkTrace(const TraceMatrix& trace, const Shell& shell, int endState, const Workspace& ws,
                  bool& ok);

// The columns of the window's current alignment, last first: one for every
// window column at which some group has a kept column.
Columns currentPathColumns(const Path& points);

// Appends the columns, in order, to the result rows; row by row, which is
// what addColumn for every column in turn gives.
void emitColumns(const Columns& columns, WindowBlock& result0, WindowBlock& result1,
                 WindowBlock& result2, const CompactBlock& compact0, const CompactBlock& compact1,
                 const CompactBlock& compact2, const Workspace& ws);

// Walks the trace codes from the end cell and appends one column per step.
void traceBack(const TraceMatrix& trace, WindowBlock& result0, WindowBlock& result1,
               WindowBlock& result2, int endState, const CompactBlock& compact0,
               const CompactBlock& compact1, const CompactBlock& compact2, const Workspace& ws);

// Appends the window's current alignment (the path's columns, last first).
void emitCurrentPath(const Path& points, WindowBlock& result0, WindowBlock& result1,
                     WindowBlock& result2, const CompactBlock& compact0,
                     const CompactBlock& compact1, const CompactBlock& compact2,
                     const Workspace& ws);
