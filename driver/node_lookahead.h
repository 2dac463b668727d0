// The nodes of one refinement pass, in tree order, with later nodes realigned
// ahead of their turn while the threads would otherwise sit idle.
//
// Each node refines the previous node's result, but a node very often
// returns the alignment it was given: then the node after it sees the same
// alignment as the node before. So node k and the nodes after it may be
// realigned at the same time, all from the alignment node k starts from:
// node k + j's result is the one a run node by node would get exactly when
// nodes k .. k + j - 1 all returned their input unchanged. The results are
// taken in node order up to and including the first node that changed the
// alignment; the later ones are thrown away, unseen, and the pass goes on
// from the node after it on the new alignment.
//
// What the caller sees is the same whatever the number of threads: the nodes
// are told in order (onNode, then that node's window calls), a node's failure
// is rethrown only when every node before it returned its input unchanged,
// and the realigned rows are the same. A node run ahead that fails is run
// again on its own before its failure is reported, so the failure is the one
// of a run node by node, not one that running beside other nodes caused.
//
// How far ahead: a node alone first, with all threads for its windows; twice
// as many nodes at once after a group of nodes that all came back
// unchanged, back to one after a change, so an input where every node
// changes runs node by node. Nodes of one window go up to four per thread
// (the threads take them in order, so none waits long for the slowest of a
// group); nodes of several windows only as many as leave each a thread per
// window. A node running takes a lane of workspaces (WindowWorkers) that no
// other running node uses. A node run ahead needs rows of its own for its
// result (one row per sequence); these may take half of the window memory
// budget together (their own share: a window of the node in turn never waits
// for them), and fewer nodes run ahead when they do not fit. A node that
// returned its input unchanged gives its rows back at once.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "core/safe_vector.h"
#include "driver/windows.h"
#include "io/node_matrix.h"

namespace trirefine {

using NodeGroupLists = std::array<SafeVector<int>, 3>;

// Told as node `node` (0-based, in order) begins, with its groups, before the
// window calls of that node.
using NodeHook = std::function<void(int node, const NodeGroupLists& groups)>;

// Realigns node `node` (with `groups`) of `current` into `next` (empty rows
// on entry), as realignNode does; the tests put others in its place.
using NodeRealigner = std::function<void(int node, const AlignmentRows& current, const NodeGroupLists& groups,
                                         AlignmentRows& next, const WindowHook& onWindow, const NodeShare& share)>;

class NodeLookahead {
public:
    // Without `realign`, nodes are realigned by realignNode with `workers`.
    NodeLookahead(WindowWorkers& workers, const NodeMatrix& nodes, NodeRealigner realign = {});

    // Refines `current` by every node of the tree in order. Returns the
    // number of nodes whose result differed from their input.
    int refinePass(AlignmentRows& current, const NodeHook& onNode, const WindowHook& onWindow);

    // For the tests: the most nodes realigned at once so far, and the most
    // bytes the rows of nodes run ahead took at once.
    int widest() const { return widest_; }
    // What the rows of one node run ahead are counted at, for an input of
    // `length` columns.
    static std::int64_t resultBytes(std::size_t sequences, int length);
    std::int64_t aheadPeak() const { return aheadPeak_; }

private:
    enum class Outcome { NotRun, Unchanged, Changed, Failed };
    // Why a group's results stopped being taken.
    enum class End { AllTaken, Changed, NoRoom, FailedAhead };

    // One node of a group realigned at once.
    struct Slot {
        NodeGroupLists groups;
        std::vector<char> scratch;
        AlignmentRows* rows = nullptr;  // the result
        Outcome outcome = Outcome::NotRun;
        std::exception_ptr failure;
        std::vector<std::pair<int, int>> windowCalls;  // (window, windows), as told
        std::atomic<bool> abandon{false};
    };

    // The nodes first .. first + count - 1 at once; returns how many of them
    // are taken (the last one taken possibly changed the alignment).
    int runGroup(AlignmentRows& current, int first, int count, const NodeHook& onNode, const WindowHook& onWindow,
                 int& changed, End& end);
    void runSlot(const AlignmentRows& current, int first, int j, int count, const WindowHook& onWindow);
    // Marks slot j's result as the last that may be taken: later slots stop.
    void stopAfter(int j, int count);

    // The workspaces of a lane no other node uses now, and back.
    int takeLane();
    void giveLane(int lane);
    AlignmentRows* takeRows(std::size_t sequences);
    void giveRows(AlignmentRows* rows);

    // The most nodes that may run at once on an alignment of `length` columns.
    int widestFor(int length) const;
    // Once the run has had large windows, the allocator's free memory goes
    // back to the system after each node (see RELEASE_AFTER_BYTES).
    void releaseAfterLargeWindows();

    WindowWorkers& workers_;
    const NodeMatrix& nodes_;
    NodeRealigner realign_;
    AlignmentRows next_;  // the result of the first node of a group
    std::vector<std::unique_ptr<Slot>> slots_;
    std::vector<std::unique_ptr<AlignmentRows>> rows_;  // every result row set made so far
    std::vector<AlignmentRows*> freeRows_;
    std::vector<int> freeLanes_;
    std::mutex rowsMutex_;  // the free rows and lanes
    std::atomic<int> lastValid_{0};  // slots after this one stop
    // The rows of the nodes run ahead: their bytes in use, and the most.
    std::int64_t aheadBytes_ = 0, aheadLimit_ = 0, rowsBytes_ = 0, aheadPeak_ = 0;
    int depth_ = 1;  // nodes to realign at once next
    int widest_ = 1;
};

}  // namespace trirefine
