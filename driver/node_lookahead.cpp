/*
 * Refines the alignment in groups of nodes: refinePass picks how many to start together, runGroup
 * realigns them in parallel and then takes their results in order, and runSlot handles one node.
 * Slots are reset before the parallel loop and their results read after it. While it runs, the
 * slots share the atomic stop marks, and the free rows, lanes and byte count under rowsMutex_. The
 * first node writes to next_ and borrows no rows, so a tight budget cannot stall the pass.
 */
#include "driver/node_lookahead.h"

#include <algorithm>

#include "core/constants.h"
#include "driver/memory_estimate.h"
#include "driver/passes.h"
#include "realign/memory_limit.h"

namespace trirefine {

namespace {

// Nodes of one window each are handed out this many per thread at most, so
// that the threads keep busy while the slowest of a group finish.
constexpr int AHEAD_PER_THREAD = 4;

void clearRows(AlignmentRows& rows) {
    for (std::size_t s = 0; s < rows.size(); ++s) rows[static_cast<int>(s)].clear();
}

}  // namespace

NodeLookahead::NodeLookahead(WindowWorkers& workers, const NodeMatrix& nodes, NodeRealigner realign)
    : workers_(workers), nodes_(nodes), realign_(std::move(realign)), aheadLimit_(workers.memory().limit() / 2) {
    if (!realign_)
        realign_ = [this](int, const AlignmentRows& current, const NodeGroupLists& groups, AlignmentRows& next,
                          const WindowHook& onWindow, const NodeShare& share) {
            realignNode(workers_, current, groups[0], groups[1], groups[2], next, onWindow, share);
        };
    const int threads = workers.threads();
    // There are as many slots as the widest group widestFor allows, so a slot index stays in
    // range. Lanes are pushed downwards so that lane 0 is handed out first.
    for (int j = 0; j < AHEAD_PER_THREAD * threads; ++j) slots_.push_back(std::make_unique<Slot>());
    for (int lane = threads - 1; lane >= 0; --lane) freeLanes_.push_back(lane);
}

std::int64_t NodeLookahead::resultBytes(std::size_t sequences, int length) {
    return static_cast<std::int64_t>(sequences) * (length + ROW_OVERHEAD);
}

// With 8 threads, 120000 columns count as 120000 / 50000 + 1 = 3 windows, so 8 / 3 = 2 nodes run
// together; 4000 columns count as one window and allow 32.
int NodeLookahead::widestFor(int length) const {
    const int threads = workers_.threads();
    const int windows = length / WINDOW_SIZE + 1;
    if (threads == 1) return 1;
    return windows == 1 ? AHEAD_PER_THREAD * threads : std::max(1, threads / windows);
}

// Returns null when one more result would pass the limit: with a limit of 1000 bytes and 400 per
// result, two are lent and a third is refused at 1200. rows_ keeps ownership; each loan must go
// back through giveRows exactly once, or the byte count drifts.
AlignmentRows* NodeLookahead::takeRows(std::size_t sequences) {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    if (aheadBytes_ + rowsBytes_ > aheadLimit_) return nullptr;
    aheadBytes_ += rowsBytes_;
    aheadPeak_ = std::max(aheadPeak_, aheadBytes_);
    if (freeRows_.empty()) {
        rows_.push_back(std::make_unique<AlignmentRows>(sequences, SafeVector<char>()));
        freeRows_.push_back(rows_.back().get());
    }
    AlignmentRows* rows = freeRows_.back();
    freeRows_.pop_back();
    return rows;
}

// Emptied before the lock is taken, since the rows are the caller's alone until they are listed as
// free; the next borrower needs them empty.
void NodeLookahead::giveRows(AlignmentRows* rows) {
    clearRows(*rows);
    std::lock_guard<std::mutex> lock(rowsMutex_);
    aheadBytes_ -= rowsBytes_;
    freeRows_.push_back(rows);
}

int NodeLookahead::takeLane() {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    const int lane = freeLanes_.back();  // a node per thread at most: never empty
    freeLanes_.pop_back();
    return lane;
}

void NodeLookahead::giveLane(int lane) {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    freeLanes_.push_back(lane);
}

// The mark is only ever lowered: if slots 5 and 2 both report a change, it ends at 2 in whichever
// order they arrive, because a failed exchange reloads the value and compares again.
void NodeLookahead::stopAfter(int j, int count) {
    int last = lastValid_.load();
    while (j < last && !lastValid_.compare_exchange_weak(last, j)) {
    }
    for (int i = j + 1; i < count; ++i) slots_[static_cast<std::size_t>(i)]->abandon.store(true);
}

void NodeLookahead::runSlot(const AlignmentRows& current, int first, int j, int count, const WindowHook& onWindow) {
    Slot& slot = *slots_[static_cast<std::size_t>(j)];
    if (j > 0) {
        if (lastValid_.load() < j) return;
        slot.rows = takeRows(current.size());
        if (!slot.rows) {  // no room for its result: this node and the later ones wait their turn
            stopAfter(j - 1, count);
            return;
        }
        nodes_.groups(first + j, slot.groups, slot.scratch);
    }
    // The first node tells its windows as they begin; the others keep them
    // for when (and if) their result is taken.
    WindowHook hook = onWindow;
    if (j > 0 && onWindow) hook = [&slot](int w, int windows) { slot.windowCalls.emplace_back(w, windows); };
    const int lane = takeLane();
    // Threads are divided among the nodes that can run at the same time: 8 threads and 3 nodes
    // give each 2, and 16 nodes give each 8 / 8 = 1. The first node gets no flag, since no earlier
    // node can make its result useless.
    const NodeShare share{lane, std::max(1, workers_.threads() / std::min(count, workers_.threads())),
                          j > 0 ? &slot.abandon : nullptr};
    try {
        realign_(first + j, current, slot.groups, *slot.rows, hook, share);
        giveLane(lane);
    } catch (...) {
        giveLane(lane);
        slot.failure = std::current_exception();
        slot.outcome = Outcome::Failed;
        stopAfter(j, count);
        return;
    }
    if (slot.abandon.load()) return;  // a node before it changed the alignment
    if (sameRows(current, *slot.rows)) {
        slot.outcome = Outcome::Unchanged;
        if (j > 0) {
            giveRows(slot.rows);
            slot.rows = nullptr;
        }
    } else {
        slot.outcome = Outcome::Changed;
        stopAfter(j, count);
    }
}

int NodeLookahead::runGroup(AlignmentRows& current, int first, int count, const NodeHook& onNode,
                            const WindowHook& onWindow, int& changed, End& end) {
    for (int j = 0; j < count; ++j) {
        Slot& slot = *slots_[static_cast<std::size_t>(j)];
        slot.rows = j == 0 ? &next_ : nullptr;
        slot.outcome = Outcome::NotRun;
        slot.failure = nullptr;
        slot.windowCalls.clear();
        slot.abandon.store(false);
    }
    lastValid_.store(count - 1);
    widest_ = std::max(widest_, count);

    // The first node is announced before the loop starts because its window calls go straight to
    // the caller from inside runSlot.
    Slot& head = *slots_[0];
    nodes_.groups(first, head.groups, head.scratch);
    onNode(first, head.groups);
    workers_.pool().parallelFor(count, [&](int j) { runSlot(current, first, j, count, onWindow); });

    // Take the results in order, up to the first change; give back the rest.
    int taken = 0;
    end = End::AllTaken;
    for (int j = 0; j < count && end == End::AllTaken; ++j) {
        Slot& slot = *slots_[static_cast<std::size_t>(j)];
        if (j > 0) {
            // Not run, or failed beside other nodes: its turn comes again.
            if (slot.outcome == Outcome::NotRun || slot.outcome == Outcome::Failed) {
                end = slot.outcome == Outcome::NotRun ? End::NoRoom : End::FailedAhead;
                break;
            }
            onNode(first + j, slot.groups);
            if (onWindow)
                for (const std::pair<int, int>& call : slot.windowCalls) onWindow(call.first, call.second);
        } else if (slot.outcome == Outcome::Failed) {
            // The rethrow skips the clean-up loop below, so borrowed rows are returned to the
            // budget here.
            for (int i = 1; i < count; ++i)
                if (slots_[static_cast<std::size_t>(i)]->rows) giveRows(slots_[static_cast<std::size_t>(i)]->rows);
            clearRows(next_);
            std::rethrow_exception(slot.failure);
        }
        ++taken;
        if (slot.outcome == Outcome::Changed) {
            ++changed;
            // The slot now holds the old alignment, which the clean-up below empties, as borrowed
            // rows or as next_.
            std::swap(current, *slot.rows);
            end = End::Changed;
        }
    }
    for (int j = 1; j < count; ++j) {
        Slot& slot = *slots_[static_cast<std::size_t>(j)];
        if (slot.rows) giveRows(slot.rows);
        slot.rows = nullptr;
    }
    clearRows(next_);
    return taken;
}

void NodeLookahead::releaseAfterLargeWindows() {
    if (workers_.memory().peak() >= RELEASE_AFTER_BYTES) releaseFreeMemory();
}

int NodeLookahead::refinePass(AlignmentRows& current, const NodeHook& onNode, const WindowHook& onWindow) {
    const int count = static_cast<int>(nodes_.size());
    const std::size_t sequences = current.size();
    if (next_.size() != sequences) next_ = AlignmentRows(sequences, SafeVector<char>());
    int changed = 0;
    for (int k = 0; k < count;) {
        const int length = sequences == 0 ? 0 : static_cast<int>(current[0].size());
        // Set only between groups, when no rows are on loan, so takeRows and giveRows add and
        // subtract the same amount.
        rowsBytes_ = resultBytes(sequences, length);
        const int width = std::min({depth_, widestFor(length), count - k});
        if (width == 1) {
            // One node, as node by node: its failure is its own.
            NodeGroupLists& groups = slots_[0]->groups;
            nodes_.groups(k, groups, slots_[0]->scratch);
            onNode(k, groups);
            realign_(k, current, groups, next_, onWindow, NodeShare{});
            const bool same = sameRows(current, next_);
            if (!same) {
                ++changed;
                std::swap(current, next_);
            }
            clearRows(next_);
            releaseAfterLargeWindows();
            ++k;
            depth_ = same ? 2 : 1;
            continue;
        }
        End end = End::AllTaken;
        const int taken = runGroup(current, k, width, onNode, onWindow, changed, end);
        releaseAfterLargeWindows();
        k += taken;
        // Wider while every node comes back unchanged, alone again after a
        // change or after a node that failed beside the others; after a node
        // that found no room for its rows, as many as were taken.
        depth_ = end == End::AllTaken ? 2 * width : end == End::NoRoom ? taken : 1;
    }
    return changed;
}

}  // namespace trirefine
