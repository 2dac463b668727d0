// What a refinement pass reports: how many nodes changed the alignment, and
// the refiner's objective before and after.
//
// The objective of a whole alignment is the sum, over the tree's internal
// nodes, of the three-group score of that node's groups (the score each
// node's realignment maximises, window by window); an alignment every node
// leaves unchanged keeps it. Computing it costs about as much as one node's
// scan of every row per node.
#pragma once

#include <cstdint>
#include <string>

#include "core/constants.h"
#include "core/thread_pool.h"
#include "driver/windows.h"
#include "io/node_matrix.h"

namespace trirefine {

// `exactGaps` scores closing residues as --exact-gaps does. With a pool, the
// nodes are scored on its threads (the same sum).
std::int64_t treeObjective(const NodeMatrix& nodes, const AlignmentRows& rows, const PairScores& pairScores,
                           bool exactGaps, ThreadPool* pool = nullptr);

// Whether `a` and `b` hold the same rows.
bool sameRows(const AlignmentRows& a, const AlignmentRows& b);

// "pass P of N: C of K nodes changed, objective BEFORE -> AFTER", followed by
// ", alignment unchanged" when the pass ended with the alignment it began
// with.
std::string passSummary(int pass, int passes, int changed, int nodes, std::int64_t before,
                        std::int64_t after, bool unchanged);

}  // namespace trirefine
