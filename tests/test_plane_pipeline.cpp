// Consecutive planes of a window filled at once give what the fill of one
// plane after another gives: the same outcome, the same rebases, the same
// trace code in every shell cell and the same scores in the last plane,
// with 32-bit and with 64-bit scores, at every number of tasks (also more
// tasks than the pool has threads).
//
// The suites' names start with "Threads": the ThreadSanitizer build of the
// test command runs them.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "realign/compact_group.h"
#include "realign/multi_align.h"
#include "realign/plane_filler.h"
#include "realign/plane_pipeline.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "realign/workspace.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

namespace trirefine {

namespace {

using trirefine_test::relatedRows;
using trirefine_test::scaledScores;

// ThreadSanitizer runs ten to a hundred times slower: fewer windows and
// task counts there.
#if defined(__SANITIZE_THREAD__)
constexpr int RANDOM_WINDOWS = 24;
constexpr int LONG_WINDOW = 250;
const std::vector<int> LONG_WINDOW_TASKS = {3};
#else
constexpr int RANDOM_WINDOWS = 80;
constexpr int LONG_WINDOW = 700;
const std::vector<int> LONG_WINDOW_TASKS = {2, 4, 7};
#endif

struct Filled {
    bool holds = false;
    int rebases = 0;
    std::vector<TraceCode> codes;
    std::vector<std::int64_t> last;  // every state of every stored cell of the last plane
};

template <typename Score>
Filled fillWith(const Workspace& ws, const ShellRuns& runs, const ShellRuns& virtualRuns, ThreadPool* pool,
                int tasks) {
    TraceMatrix trace;
    buildTraceMatrix(runs, trace);
    PlaneFiller<Score> filler(ws, runs, virtualRuns);
    Filled f;
    f.holds = fillPlanes(filler, trace, pool, tasks);
    f.rebases = filler.rebases();
    if (!f.holds) return f;  // the trace is left half filled
    f.codes = trace.codes;
    const int x = ws.lengths[0];
    for (int y = virtualRuns.ylow(x); y <= virtualRuns.yhigh(x); ++y)
        for (int z = virtualRuns.zlow(x, y); z <= virtualRuns.zhigh(x, y); ++z)
            for (int state = XYZ; state <= Z; ++state) f.last.push_back(filler.score(x, y, z, state));
    return f;
}

void expectSame(const Filled& many, const Filled& one) {
    EXPECT_EQ(many.holds, one.holds);
    EXPECT_EQ(many.rebases, one.rebases);
    EXPECT_TRUE(many.codes == one.codes) << "trace codes differ";
    EXPECT_TRUE(many.last == one.last) << "scores of the last plane differ";
}

struct Tasks {
    ThreadPool* pool;
    int tasks;
};

// Both widths, against one task, for each way of sharing the fill.
void checkWindow(const Workspace& ws, const ShellRuns& runs, const ShellRuns& virtualRuns,
                 const std::vector<Tasks>& cases) {
    const Filled narrow = fillWith<std::int32_t>(ws, runs, virtualRuns, nullptr, 1);
    const Filled wide = fillWith<std::int64_t>(ws, runs, virtualRuns, nullptr, 1);
    ASSERT_TRUE(wide.holds);
    for (const Tasks& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.tasks << " tasks on " << c.pool->threads() << " threads");
        {
            SCOPED_TRACE("32-bit");
            expectSame(fillWith<std::int32_t>(ws, runs, virtualRuns, c.pool, c.tasks), narrow);
        }
        {
            SCOPED_TRACE("64-bit");
            expectSame(fillWith<std::int64_t>(ws, runs, virtualRuns, c.pool, c.tasks), wide);
        }
    }
}

WindowBlock block(const std::vector<std::string>& rows) {
    return rows.empty() ? WindowBlock() : reference::makeWindow(rows);
}

}  // namespace

// Random windows of up to 160 columns at radii 2 to 12, both gap
// accountings: rows of every length from one cell up, so the vector loads at
// a row's end reach into the rows after it.
TEST(ThreadsPlaneFill, EqualsTheOneTaskFillOnRandomWindows) {
    std::mt19937 rng(2026);
    ThreadPool wide(8), narrow(2);
    const std::vector<Tasks> cases = {{&wide, 2}, {&wide, 3}, {&wide, 8}, {&narrow, 5}};
    RunSettings settings{scaledScores(1), 0};
    Workspace ws(settings);
    for (int trial = 0; trial < RANDOM_WINDOWS; ++trial) {
        settings.radius = 2 + trial % 11;
        settings.exactGaps = trial % 3 == 2;
        const trirefine_test::RandomWindow rw = trirefine_test::randomWindow(rng, 160);
        int columns = 0;
        for (const auto& group : rw.groups)
            if (!group.empty()) columns = static_cast<int>(group[0].size());
        const WindowBlock windows[3] = {block(rw.groups[0]), block(rw.groups[1]), block(rw.groups[2])};
        const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
        const ShellRuns runs(w.points, ws.lengths, settings.radius, false);
        const ShellRuns virtualRuns(w.points, ws.lengths, settings.radius, true);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << settings.radius << ", "
                                          << ws.lengths[0] << " x " << ws.lengths[1] << " x " << ws.lengths[2]);
        checkWindow(ws, runs, virtualRuns, cases);
        if (::testing::Test::HasFailure()) return;
    }
}

// A long window of related rows with HOXD70 as it is, times 100 (the 32-bit
// fill rebases planes: the planes after each one are dropped and filled
// again) and times 5000 (the 32-bit bound fails and the window is filled
// again with 64-bit scores). The same again through MultiAlignOpt with the
// threads a window may use: the realigned rows do not depend on them.
TEST(ThreadsPlaneFill, RebasesAndGivesWayAsTheOneTaskFill) {
    std::mt19937 rng(5);
    const int columns = LONG_WINDOW;
    std::string root(columns, 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    std::vector<std::string> groups[3];
    for (auto& g : groups) g = relatedRows(rng, root, 6);
    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    ThreadPool pool(4);
    struct Case {
        int scale;
        bool holds;  // the 32-bit fill proves every plane
        bool rebases;
    };
    for (const Case c : {Case{1, true, false}, Case{100, true, true}, Case{5000, false, false}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        RunSettings settings{scaledScores(c.scale), 10};
        Workspace ws(settings);
        const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
        const ShellRuns runs(w.points, ws.lengths, settings.radius, false);
        const ShellRuns virtualRuns(w.points, ws.lengths, settings.radius, true);
        const Filled one = fillWith<std::int32_t>(ws, runs, virtualRuns, nullptr, 1);
        EXPECT_EQ(one.holds, c.holds);
        EXPECT_EQ(one.rebases > 0, c.rebases) << one.rebases;
        std::vector<Tasks> cases;
        for (const int tasks : LONG_WINDOW_TASKS) cases.push_back({&pool, tasks});
        checkWindow(ws, runs, virtualRuns, cases);

        std::vector<std::string> rows[2];
        for (const int threads : {1, 4}) {
            ws.resources = WindowResources{&pool, threads, nullptr};
            WindowBlock results[3];
            for (int g = 0; g < 3; ++g) results[g] = WindowBlock(windows[g].size(), SafeVector<char>());
            MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, results[0], results[1], results[2]);
            for (const WindowBlock& result : results)
                for (const SafeVector<char>& row : result) rows[threads > 1].emplace_back(row.begin(), row.end());
        }
        EXPECT_EQ(rows[1], rows[0]);
        EXPECT_GT(planeTasks(runs, 4), 1);  // the window's fill is shared
    }
}

// A window of a few hundred rows (one group of one row) on the threads the
// window may use gives the rows it gives on one, and so do the 32-bit and
// 64-bit fills that share one set of pair scorers.
TEST(ThreadsWindowSteps, EveryThreadCountGivesTheRowsOfOne) {
    std::mt19937 rng(17);
#if defined(__SANITIZE_THREAD__)
    const int columns = 2200;
    const std::vector<int> sizes = {1, 300, 199};
#else
    const int columns = 4400;
    const std::vector<int> sizes = {1, 230, 269};
#endif
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    WindowBlock windows[3];
    for (std::size_t g = 0; g < 3; ++g) windows[g] = reference::makeWindow(relatedRows(rng, root, sizes[g]));
    ThreadPool pool(8);
    for (const int scale : {1, 5000}) {  // 5000: the 32-bit fill fails, the 64-bit one follows
        SCOPED_TRACE("scale " + std::to_string(scale));
        RunSettings settings{scaledScores(scale), 2};
        Workspace ws(settings);
        ws.numSeqs0 = sizes[0];
        ws.numSeqs1 = sizes[1];
        ws.numSeqs2 = sizes[2];
        std::vector<std::string> one;
        for (const int threads : {1, 2, 3, 8}) {
            SCOPED_TRACE(std::to_string(threads) + " threads");
            ws.resources = WindowResources{&pool, threads, nullptr};
            WindowBlock results[3];
            for (int g = 0; g < 3; ++g) results[g] = WindowBlock(windows[g].size(), SafeVector<char>());
            MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, results[0], results[1], results[2]);
            std::vector<std::string> rows;
            for (const WindowBlock& result : results)
                for (const SafeVector<char>& row : result) rows.emplace_back(row.begin(), row.end());
            if (threads == 1)
                one = rows;
            else
                EXPECT_TRUE(rows == one) << "rows differ";
        }
    }
}

// Rows whose output is null are left to another call: rows emitted by two
// calls, each with the other's rows null (and a group with none at all in
// one of them), are those of one call. So are the rows emitted in blocks at
// once, blocks that start and end inside groups, at every thread count.
TEST(ThreadsWindowSteps, EmissionInBlocksGivesTheRowsOfOneCall) {
    std::mt19937 rng(23);
    const int columns = 300;
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    const std::vector<int> sizes = {3, 5, 8};
    WindowBlock windows[3];
    for (std::size_t g = 0; g < 3; ++g) windows[g] = reference::makeWindow(relatedRows(rng, root, sizes[g]));
    RunSettings settings{scaledScores(1), 2};
    Workspace ws(settings);
    CompactGroup groups[3];
    for (std::size_t g = 0; g < 3; ++g) {
        std::vector<const char*> pointers;
        for (const SafeVector<char>& row : windows[g]) pointers.push_back(row.data());
        groups[g].build(GroupWindow{pointers.data(), sizes[g], columns}, ws.Profile0, ws.GapClose_Profile0,
                        ws.GapOpen_Profile0);
    }
    Path points;
    pathFromKeptColumns(groups[0].kept(), groups[1].kept(), groups[2].kept(), points);
    const Columns walk = currentPathColumns(points);
    const CompactGroup* const from[3] = {&groups[0], &groups[1], &groups[2]};

    std::array<std::vector<SafeVector<char>>, 3> whole, split;
    RowOutputs all, first, second;
    for (std::size_t g = 0; g < 3; ++g) {
        whole[g].resize(windows[g].size());
        split[g].resize(windows[g].size());
        for (std::size_t r = 0; r < windows[g].size(); ++r) {
            all[g].push_back(&whole[g][r]);
            // Group 2 goes wholly to the second call.
            const bool toFirst = g < 2 && rng() % 2 == 0;
            first[g].push_back(toFirst ? &split[g][r] : nullptr);
            second[g].push_back(toFirst ? nullptr : &split[g][r]);
        }
    }
    emitColumns(walk, from, all);
    emitColumns(walk, from, first);
    emitColumns(walk, from, second);
    const auto expectWhole = [&](const std::array<std::vector<SafeVector<char>>, 3>& rows) {
        for (std::size_t g = 0; g < 3; ++g)
            for (std::size_t r = 0; r < windows[g].size(); ++r) {
                ASSERT_EQ(whole[g][r].size(), walk.size());
                EXPECT_TRUE(std::string(rows[g][r].begin(), rows[g][r].end()) ==
                            std::string(whole[g][r].begin(), whole[g][r].end()))
                    << "group " << g << ", row " << r;
            }
    };
    expectWhole(split);

    ThreadPool pool(8);
    for (const int threads : {1, 2, 3, 8})
        for (const std::int64_t partChars : {std::int64_t{1}, std::int64_t{1500}}) {  // up to 8 blocks, 3 blocks
            SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << partChars << " characters");
            ws.resources = WindowResources{&pool, threads, nullptr};
            std::array<std::vector<SafeVector<char>>, 3> blocks;
            RowOutputs to;
            for (std::size_t g = 0; g < 3; ++g) {
                blocks[g].resize(windows[g].size());
                for (SafeVector<char>& row : blocks[g]) to[g].push_back(&row);
            }
            emitInParts(ws, walk, from, to, partChars);
            expectWhole(blocks);
        }
}

}  // namespace trirefine
