// Realignment of one window of one node: the three groups' windows in, the
// realigned rows out, last column first.
#pragma once

#include <array>
#include <cstdint>

#include "realign/compaction.h"
#include "realign/traceback.h"
#include "realign/workspace.h"

namespace trirefine {

// Realigns one window whose groups have ws.numSeqs0..2 rows: extends every
// output row by the realigned window, in alignment order.
void realignWindow(Workspace& ws, const std::array<GroupWindow, 3>& windows, const RowOutputs& out);

// The emission is split into blocks of rows of at least this many
// characters: a block takes about a tenth of a millisecond, several times
// what handing it to a thread costs.
constexpr std::int64_t EMIT_PART_CHARS = std::int64_t{1} << 17;

// Extends the output rows by the walk's columns (as emitColumns), in blocks
// of rows of at least `partChars` characters at once on the threads the
// window may use; each row gets the same characters as in one block.
void emitInParts(const Workspace& ws, const Columns& walk, const CompactGroup* const (&groups)[3],
                 const RowOutputs& out, std::int64_t partChars = EMIT_PART_CHARS);

// window0..2 hold the group rows (ws.numSeqs0..2 of them); their columns at
// and past `columns` (at most WINDOW_SIZE) count as '-' filler and are not
// read. Appends the realigned window, last column first, to the rows of
// result0..2.
void MultiAlignOpt(Workspace& ws, const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, int columns, WindowBlock& result0,
                   WindowBlock& result1, WindowBlock& result2);

}  // namespace trirefine
