// Realignment of one node: the current alignment is cut into windows of
// WINDOW_SIZE columns, each window's three group blocks are realigned, and
// the realigned windows are joined in order into the new alignment.
//
// The windows of a node are independent, so several are realigned at once,
// each by its own workspace; the threads left over go to the work inside a
// window. Whatever the number of threads, the new alignment is the same.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "core/safe_vector.h"
#include "core/thread_pool.h"
#include "realign/memory_limit.h"
#include "realign/workspace.h"

namespace trirefine {

using AlignmentRows = SafeVector<SafeVector<char>>;

// The threads of a run and one window workspace per window that may be
// realigned at once, built when first needed.
class WindowWorkers {
public:
    // The windows in flight share `memoryLimit` bytes.
    WindowWorkers(const RunSettings& settings, int threads, std::int64_t memoryLimit = windowMemoryLimit());

    ThreadPool& pool() { return pool_; }
    int threads() const { return pool_.threads(); }
    MemoryBudget& memory() { return memory_; }
    Workspace& workspace(int i);

private:
    const RunSettings& settings_;
    ThreadPool pool_;
    MemoryBudget memory_;
    std::vector<std::unique_ptr<Workspace>> workspaces_;
};

// Told (window, windows) as each window of a node begins, windows counted
// from 0. With windows realigned at once, it is told by one of them at a
// time, and not always in window order.
using WindowHook = std::function<void(int window, int windows)>;

// group0..2 name every row of `current` once. Appends the node's realigned
// rows to `next` (empty rows on entry).
void realignNode(WindowWorkers& workers, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow = {});

}  // namespace trirefine
