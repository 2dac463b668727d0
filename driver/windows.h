// Realignment of one node: the current alignment is cut into windows of
// WINDOW_SIZE columns, each window's three group blocks are realigned, and
// the realigned windows are joined in order into the new alignment.
//
// The windows of a node are independent, so several are realigned at once,
// each by its own workspace; the threads left over go to the work inside a
// window. Whatever the number of threads, the new alignment is the same.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "core/safe_vector.h"
#include "core/thread_pool.h"
#include "realign/memory_limit.h"
#include "realign/workspace.h"

namespace trirefine {

using AlignmentRows = SafeVector<SafeVector<char>>;

// The threads of a run and its window workspaces, built when first needed:
// one per window that may be realigned at once, in lanes, one lane per node
// that may be realigned at once (as many lanes as threads). A node uses the
// workspaces of one lane, which no other node uses at the same time.
class WindowWorkers {
public:
    // The windows in flight share `memoryLimit` bytes.
    WindowWorkers(const RunSettings& settings, int threads, std::int64_t memoryLimit = windowMemoryLimit());

    ThreadPool& pool() { return pool_; }
    int threads() const { return pool_.threads(); }
    MemoryBudget& memory() { return memory_; }
    // Workspace i of `lane` (0 <= lane < threads()). Only the node holding the
    // lane may call it.
    Workspace& workspace(int i, int lane = 0);

private:
    const RunSettings& settings_;
    ThreadPool pool_;
    MemoryBudget memory_;
    std::vector<std::vector<std::unique_ptr<Workspace>>> lanes_;
};

// What one node's realignment may use: the workspaces of `lane`, up to
// `threads` threads of the pool (0: all of them), and `abandon`, which, once
// set, makes it stop before its next window (its rows are then incomplete).
struct NodeShare {
    int lane = 0;
    int threads = 0;
    const std::atomic<bool>* abandon = nullptr;
};

// Told (window, windows) as each window of a node begins, windows counted
// from 0. With windows realigned at once, it is told by one of them at a
// time, and not always in window order.
using WindowHook = std::function<void(int window, int windows)>;

// group0..2 name every row of `current` once. Appends the node's realigned
// rows to `next` (empty rows on entry).
void realignNode(WindowWorkers& workers, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow = {}, const NodeShare& share = {});

}  // namespace trirefine
