// Realignment of one node: the current alignment is cut into windows of
// WINDOW_SIZE columns, each window's three group blocks are realigned, and
// the realigned windows are joined in order into the new alignment.
#pragma once

#include <functional>

#include "core/safe_vector.h"
#include "realign/workspace.h"

namespace trirefine {

using AlignmentRows = SafeVector<SafeVector<char>>;

// Told (window, windows) as each window of a node begins, windows counted
// from 0.
using WindowHook = std::function<void(int window, int windows)>;

// group0..2 name every row of `current` once; ws.numSeqs0..2 are their
// sizes. Appends the node's realigned rows to `next` (empty rows on entry).
void realignNode(Workspace& ws, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow = {});

}  // namespace trirefine
