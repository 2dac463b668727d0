// A plane filled from a made-up start, every shell cell 0 in every state,
// comes to equal the plane filled from the origin up to one constant, and
// then stays so: a snapshot of a plane tells when.
//
// The suites' names start with "Threads": the ThreadSanitizer build of the
// test command runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "realign/plane_filler.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "realign/window_scorers.h"
#include "realign/workspace.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

namespace trirefine {

namespace {

using trirefine_test::relatedRows;
using trirefine_test::scaledScores;

// Three groups of related rows over `columns` columns, `rows[g]` in group g.
void relatedWindow(std::mt19937& rng, int columns, const int (&rows)[3], WindowBlock (&windows)[3]) {
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    for (int g = 0; g < 3; ++g) windows[g] = reference::makeWindow(relatedRows(rng, root, rows[g]));
}

}  // namespace

// A plane matches its own snapshot; the same plane filled from a made-up
// start does not at first, and once it does, so does every plane after it.
TEST(ThreadsChunkedFill, SnapshotsMatchUpToAConstantOnly) {
    std::mt19937 rng(77);
    const int columns = 400;
    WindowBlock windows[3];
    relatedWindow(rng, columns, {3, 3, 3}, windows);
    RunSettings settings{scaledScores(1), 4};
    Workspace ws(settings);
    const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
    const ShellRuns runs(w.points, ws.lengths, settings.radius, false);
    const ShellRuns virtualRuns(w.points, ws.lengths, settings.radius, true);
    const WindowScorers scorers(ws, KernelIsa::Auto);
    TraceMatrix trace;
    buildTraceMatrix(runs, trace);

    const int from = 100, to = runs.lastPlane() + 1;
    ASSERT_GT(to, from + 100);
    PlaneFiller<std::int32_t> truth(scorers, runs, virtualRuns), seeded(scorers, runs, virtualRuns);
    PlaneFiller<std::int32_t>::Snapshots kept;
    for (int x = 0; x < from; ++x) ASSERT_TRUE(truth.fill(x, trace));
    seeded.seed(from);
    int first = -1;  // the first plane of the seeded fill that matches the truth
    for (int x = from; x < to; ++x) {
        ASSERT_TRUE(truth.fill(x, trace));
        ASSERT_TRUE(seeded.fill(x, trace));
        truth.snapshot(x, kept);
        EXPECT_TRUE(truth.matches(x, kept, kept.size() - 1));
        const bool same = seeded.matches(x, kept, kept.size() - 1);
        if (first < 0 && same) first = x;
        // Once matched, every plane after matches.
        if (first >= 0) {
            EXPECT_TRUE(same) << "plane " << x;
        }
    }
    ASSERT_GE(first, from);
    EXPECT_GT(first, from) << "the made-up start matches the truth at once";
}

}  // namespace trirefine
