/*
 * Computes the figures for a pass report: the objective summed over the tree's nodes, a byte
 * comparison of two alignments, and the summary line. The node scoring can be spread over a thread
 * pool, with tasks sharing a counter and a score array; the other two functions are plain
 * sequential code.
 */
#include "driver/passes.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/safe_vector.h"
#include "core/thread_pool.h"
#include "realign/objective.h"

namespace trirefine {

std::int64_t treeObjective(const NodeMatrix& nodes, const AlignmentRows& rows, const PairScores& pairScores,
                           bool exactGaps, ThreadPool* pool) {
    // The first row's length stands for the whole alignment, so all rows must be equally long.
    const std::size_t columns = rows.size() == 0 ? 0 : rows[0].size();
    const int count = static_cast<int>(nodes.size());
    // The nodes' terms are independent: each task scores the next node not
    // yet taken; the sum is made in node order.
    std::vector<std::int64_t> scores(static_cast<std::size_t>(count), 0);
    std::atomic<int> nextNode{0};
    // No more tasks than nodes, but at least one, even for a tree without nodes.
    const int tasks = pool ? std::min(pool->threads(), std::max(count, 1)) : 1;
    auto score = [&](int) {
        // Declared outside the loop so that each task has its own buffers and reuses them from
        // node to node.
        std::array<SafeVector<int>, 3> groups;
        std::vector<char> scratch;
        std::array<ObjectiveGroup, 3> views;
        // fetch_add hands each index to exactly one task, so every task writes its own slots of
        // `scores` and needs no lock.
        for (int k; (k = nextNode.fetch_add(1)) < count;) {
            nodes.groups(k, groups, scratch);
            for (int g = 0; g < 3; ++g) {
                views[g].clear();
                for (int s : groups[g]) views[g].emplace_back(rows[s].data(), rows[s].size());
            }
            scores[static_cast<std::size_t>(k)] = alignmentObjective(views, columns, pairScores, exactGaps).score;
        }
    };
    // The sum below reads every slot, so all tasks must have finished when parallelFor returns.
    if (pool) pool->parallelFor(tasks, score);
    else score(0);
    std::int64_t total = 0;
    for (std::int64_t term : scores) total += term;
    return total;
}

bool sameRows(const AlignmentRows& a, const AlignmentRows& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t s = 0; s < a.size(); ++s) {
        if (a[s].size() != b[s].size()) return false;
        // The length check above keeps memcmp within both rows; empty rows skip it, as their data
        // pointer may be null.
        if (a[s].size() != 0 && std::memcmp(a[s].data(), b[s].data(), a[s].size()) != 0) return false;
    }
    return true;
}

// `unchanged` is passed in separately because it does not follow from `changed`: a later node can
// undo what an earlier one did.
std::string passSummary(int pass, int passes, int changed, int nodes, std::int64_t before,
                        std::int64_t after, bool unchanged) {
    return "pass " + std::to_string(pass) + " of " + std::to_string(passes) + ": " + std::to_string(changed) +
           " of " + std::to_string(nodes) + " nodes changed, objective " + std::to_string(before) +
           " -> " + std::to_string(after) + (unchanged ? ", alignment unchanged" : "");
}

}  // namespace trirefine
