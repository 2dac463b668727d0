// The walk from the end cell back to the origin and the emission of the
// realigned columns, last column first.
#pragma once

#include <array>
#include <vector>

#include "core/thread_pool.h"
#include "realign/candidates.h"
#include "realign/compact_group.h"
#include "realign/compaction.h"
#include "realign/shell.h"
#include "realign/shell_runs.h"
#include "realign/states.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

namespace trirefine {

// Choice code (0..3) of a four-way state -> the state it came from: the From
// state of the state's candidates, in order; XYZ's field holds the state
// number itself.
constexpr int candidateFrom(int state, int n) { return CANDIDATES[state].candidate[n].from; }
inline constexpr int YZ_TB[4] = {candidateFrom(YZ, 0), candidateFrom(YZ, 1), candidateFrom(YZ, 2), candidateFrom(YZ, 3)};
inline constexpr int Y_TB[4] = {candidateFrom(Y, 0), candidateFrom(Y, 1), candidateFrom(Y, 2), candidateFrom(Y, 3)};
inline constexpr int XY_TB[4] = {candidateFrom(XY, 0), candidateFrom(XY, 1), candidateFrom(XY, 2), candidateFrom(XY, 3)};
inline constexpr int X_TB[4] = {candidateFrom(X, 0), candidateFrom(X, 1), candidateFrom(X, 2), candidateFrom(X, 3)};
inline constexpr int XZ_TB[4] = {candidateFrom(XZ, 0), candidateFrom(XZ, 1), candidateFrom(XZ, 2), candidateFrom(XZ, 3)};
inline constexpr int Z_TB[4] = {candidateFrom(Z, 0), candidateFrom(Z, 1), candidateFrom(Z, 2), candidateFrom(Z, 3)};

// The state the walk continues in after reading `code` in `state`.
int previousState(int state, TraceCode code);

// The compacted positions (group 0, 1, 2) of the columns a walk emits, in
// emission order (last alignment column first).
using Columns = std::vector<std::array<int, 3>>;

// Walks from the end cell in endState and returns the columns it emits. With
// a shell, a walk that would step outside it returns nothing and sets ok to
// false; without one, every trace code on the way must name a shell cell.
Columns walkTrace(const TraceMatrix& trace, const Shell* shell, int endState, const Workspace& ws,
                  bool& ok);
Columns walkTrace(const TraceMatrix& trace, const ShellRuns& shell, int endState, const Workspace& ws,
                  bool& ok);
// The same walk in `pieces` pieces of planes at once on `pool`: the piece
// of the end cell from there, each other piece from the current path's last
// point in its top plane, in XYZ; then the walk goes through the pieces in order, stepping
// on from where it enters a piece until it meets that piece's walk in a cell
// and state (the two are one from there on). Walks from nearby cells meet
// within a few steps; where they do not, the walk steps through the piece
// itself. `points` is the current path.
Columns walkTrace(const TraceMatrix& trace, const ShellRuns& shell, int endState, const Workspace& ws,
                  const Path& points, ThreadPool* pool, int pieces, bool& ok);

// That walk in pieces, each piece's own walk taken whenever its codes are
// final, on any thread. Piece i holds the planes of chunk i of a fill in as
// many chunks (plane_chunks.h), counted from the first plane; the last
// piece holds the end cell. The trace, shell, workspace and path must
// outlive it.
class PieceWalks {
public:
    PieceWalks(const TraceMatrix& trace, const ShellRuns& shell, const Workspace& ws, const Path& points,
               int pieces);
    ~PieceWalks();
    int pieces() const { return static_cast<int>(floor_.size()); }
    // Forgets the pieces' walks: their codes are to be filled again.
    void reset();
    // Walks piece i (the last from the end cell in endState, which the others
    // leave unused); distinct pieces may be walked at once.
    void walk(int i, int endState);
    // Walks the pieces not walked since reset() (the last also where it was
    // walked in another end state), at once on pool, then the walk itself
    // through them all; ok: as walkTrace().
    Columns join(ThreadPool* pool, int endState, bool& ok);

private:
    struct Piece;
    const TraceMatrix& trace_;
    const ShellRuns& shell_;
    const Workspace& ws_;
    const Path& points_;
    std::vector<int> floor_;  // [j]: piece j counted from the last lies above plane floor_[j]
    std::vector<Piece> walks_;  // [j], as floor_
    std::vector<char> walked_;  // [j]: walked since reset()
    int endState_ = -1;
};

// The columns of the window's current alignment, last first: one for every
// window column at which some group has a kept column.
Columns currentPathColumns(const Path& points);

// Appends the columns, in order, to every row of the result blocks: a row
// gets its compacted character at the column's position for its group
// (GAP_COLUMN gives '-').
void emitColumns(const Columns& columns, WindowBlock& result0, WindowBlock& result1,
                 WindowBlock& result2, const CompactBlock& compact0, const CompactBlock& compact1,
                 const CompactBlock& compact2, const Workspace& ws);

// Where the realigned rows of a window go: row i of group g is extended, in
// alignment order, by the window's columns, at the end of *out[g][i].
using RowOutputs = std::array<std::vector<SafeVector<char>*>, 3>;

// Extends every output row by the columns, in alignment order (the last of
// `columns` first): a row gets its compacted character at the column's
// position for its group, '-' for GAP_COLUMN. Each row is sized once. Rows
// whose output is null are left out (another call extends them).
void emitColumns(const Columns& columns, const CompactGroup* const (&groups)[3], const RowOutputs& out);

}  // namespace trirefine
