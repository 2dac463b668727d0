// Realignment of one node: the current alignment is cut into windows of
// WINDOW_SIZE columns, each window's three group blocks are realigned, and
// the realigned windows are joined in order into the new alignment.
#pragma once

#include "core/safe_vector.h"
#include "realign/workspace.h"

namespace trirefine {

using AlignmentRows = SafeVector<SafeVector<char>>;

// group0..2 name every row of `current` once; ws.numSeqs0..2 are their
// sizes. Appends the node's realigned rows to `next` (empty rows on entry).
void realignNode(Workspace& ws, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next);

}  // namespace trirefine
