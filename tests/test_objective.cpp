// The objective scorer, worked by hand on small windows, and the dynamic
// program checked against it: on random windows and on every node of the
// example data, the end score equals the objective of the emitted window and
// is never below that of the window's current alignment.
#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/multi_align.h"
#include "realign/objective.h"
#include "realign/plane_filler.h"
#include "realign/score_bound.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

namespace trirefine {

namespace {

using Groups = std::array<std::vector<std::string>, 3>;

PairScores scoring(const std::string& text) {
    std::istringstream in(text);
    return initScores(in);
}

// Diagonal 10, elsewhere -5; gap opening -40 (h = -20), extension -3.
const char* const SIMPLE =
    "A C G T N\nA 10 -5 -5 -5 -5\nC -5 10 -5 -5 -5\nG -5 -5 10 -5 -5\nT -5 -5 -5 10 -5\n"
    "N -5 -5 -5 -5 -5\n-40 -3\n";
const char* const SKEWED =
    "A C G T N\nA 7 -3 2 -8 0\nC 1 9 -6 4 -2\nG -4 3 8 -1 5\nT 2 -7 0 6 -3\nN -1 -1 -2 0 1\n-17 -4\n";
// Every entry and both gap values at the 32-bit minimum: real scores fall
// far below -1e9.
const char* const LOWEST =
    "A C G T N\nA -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n"
    "C -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n"
    "G -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n"
    "T -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n"
    "N -2147483648 -2147483648 -2147483648 -2147483648 -2147483648\n-2147483648 -2147483648\n";

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t columnsOf(const Groups& groups) {
    for (const auto& g : groups)
        if (!g.empty()) return g[0].size();
    return 0;
}

Objective objectiveOf(const Groups& groups, const PairScores& scores, bool exactGaps = false) {
    std::array<ObjectiveGroup, 3> views;
    for (std::size_t g = 0; g < 3; ++g)
        for (const std::string& row : groups[g]) views[g].push_back(row);
    return windowObjective(views, columnsOf(groups), scores, exactGaps);
}

// ------------------------------------------------------------ by hand

struct HandCase {
    const char* what;
    Groups groups;
    std::int64_t score;
    bool representable;
};

// SIMPLE scoring throughout: h = -20 where a gap opens or closes against a
// residue, e = -3 against a continuing gap, -250 / -500 between gap events.
TEST(Objective, SmallWindowsWorkedByHand) {
    const HandCase cases[] = {
        {"no column at all", {{{"--"}, {"--"}, {}}}, 0, true},
        // GA-TACA / GATTACA: 6 matches, and against the gap an opening h (Y
        // after XY: O against R) and a closing one (XY after Y: the close
        // of group 0 meets group 1's A with its one residue that ends no
        // gap: A:A 10 + h).
        {"a pair with one gap", {{{"GA-TACA"}, {"GATTACA"}, {}}}, 60 - 20 - 20, true},
        // Groups AA, -A, AC and CG, CT (the two-column windows of the
        // profile worked example). Column 2 is RR = -90. Column 1 takes the
        // best state before it: from XYZ or XY (R against R) 2 x 2 x -5 +
        // 1 x 2 x h = -60; from X (group 1 closes) the same, as group 0's
        // extra count is 0 in a window's first column; from Y (group 0
        // closes) 2 x 2 x -5 + 1 x 2 x e = -26, its close adding nothing
        // against group 1's extra count 0.
        {"first column takes the best state before it", {{{"AA", "-A", "AC"}, {"CG", "CT"}, {}}}, -26 - 90, true},
        // AA / A- / -A: column 1 XY, column 2 XZ: group 1's gap opens where
        // group 2's closes, which the realigner never does. Column 1 is best
        // after XY (group 2 extends: 10 - 3 - 3 = 4); column 2: XY R:O = h,
        // XZ R:C = 10 + 1 x h (group 0's extra count 1), YZ O:C = h - 500.
        {"a gap opens where another closes", {{{"AA"}, {"A-"}, {"-A"}}}, 4 - 20 - 10 - 520, false},
    };
    const PairScores scores = scoring(SIMPLE);
    for (const HandCase& k : cases) {
        SCOPED_TRACE(k.what);
        const Objective o = objectiveOf(k.groups, scores);
        EXPECT_EQ(o.score, k.score);
        EXPECT_EQ(o.representable, k.representable);
    }
}

// The sum over windows of 50000 columns: each window starts afresh. b's gap
// ends right at the cut: in one piece the residue after it pays the closing
// half h = -20 against a's residue; as the first column of the second window
// nothing closes, so the sum of the windows is 20 higher.
TEST(Objective, WholeAlignmentSumsItsWindows) {
    std::mt19937 rng(9);
    const std::size_t n = 50000 + 300;
    std::string a(n, 'A'), b(n, 'A');
    for (std::string* row : {&a, &b})
        for (char& ch : *row) ch = "ACGT"[rng() % 4];
    for (std::size_t i = 49990; i < 50000; ++i) b[i] = '-';
    const PairScores scores = scoring(SIMPLE);
    auto part = [](const std::string& row, std::size_t from, std::size_t count) {
        return std::string_view(row).substr(from, count);
    };
    const std::array<ObjectiveGroup, 3> whole = {{{a}, {b}, {}}};
    const std::array<ObjectiveGroup, 3> first = {{{part(a, 0, 50000)}, {part(b, 0, 50000)}, {}}};
    const std::array<ObjectiveGroup, 3> second = {{{part(a, 50000, 300)}, {part(b, 50000, 300)}, {}}};
    const Objective total = alignmentObjective(whole, n, scores);
    EXPECT_EQ(total.score, windowObjective(first, 50000, scores).score + windowObjective(second, 300, scores).score);
    EXPECT_EQ(total.score, windowObjective(whole, n, scores).score + 20);
    EXPECT_TRUE(total.representable);
}

// ------------------------------------------------- against the DP

// One window through the dynamic program as MultiAlignOpt runs it, with the
// end score that it otherwise keeps to itself.
struct DpResult {
    std::int64_t endScore = 0;
    bool inShell = false;
    Groups emitted;  // the realigned window, first column first
};

DpResult runDp(Workspace& ws, const Groups& groups) {
    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    const reference::PreparedWindow w =
        reference::prepareWindow(ws, windows, static_cast<int>(columnsOf(groups)));
    requireScoreRange(ws);
    Shell shell, virtualShell;
    computeShell(w.points, ws.lengths, ws.settings.radius, shell);
    computeVirtualShell(w.points, ws.lengths, ws.settings.radius, virtualShell);
    TraceMatrix trace;
    buildTraceMatrix(shell, ws.lengths[0], trace);
    const ShellRuns runs(w.points, ws.lengths, ws.settings.radius, false);
    const ShellRuns virtualRuns(w.points, ws.lengths, ws.settings.radius, true);
    PlaneFiller<std::int64_t> filler(ws, runs, virtualRuns);
    for (int x = 0; x <= ws.lengths[0]; ++x) filler.fill(x, trace);

    DpResult r;
    std::int64_t end[NUM_STATES + 1];
    for (int s = XYZ; s <= Z; ++s) end[s] = filler.score(ws.lengths[0], ws.lengths[1], ws.lengths[2], s);
    int endState = XYZ;
    for (int s = XYZ; s <= Z; ++s)
        if (end[s] > end[endState]) endState = s;
    r.endScore = end[endState];
    const Columns walk = walkTrace(trace, &shell, endState, ws, r.inShell);
    WindowBlock results[3];
    for (std::size_t g = 0; g < 3; ++g) results[g] = WindowBlock(groups[g].size(), SafeVector<char>());
    emitColumns(walk, results[0], results[1], results[2], w.compact[0], w.compact[1], w.compact[2], ws);
    for (std::size_t g = 0; g < 3; ++g)
        for (const SafeVector<char>& row : results[g]) r.emitted[g].emplace_back(row.rbegin(), row.rend());
    return r;
}

// What MultiAlignOpt itself appends, first column first.
Groups multiAlign(Workspace& ws, const Groups& groups) {
    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    WindowBlock results[3];
    for (std::size_t g = 0; g < 3; ++g) results[g] = WindowBlock(groups[g].size(), SafeVector<char>());
    ws.numSeqs0 = static_cast<int>(groups[0].size());
    ws.numSeqs1 = static_cast<int>(groups[1].size());
    ws.numSeqs2 = static_cast<int>(groups[2].size());
    MultiAlignOpt(ws, windows[0], windows[1], windows[2], static_cast<int>(columnsOf(groups)), results[0],
                  results[1], results[2]);
    Groups out;
    for (std::size_t g = 0; g < 3; ++g)
        for (const SafeVector<char>& row : results[g]) out[g].emplace_back(row.rbegin(), row.rend());
    return out;
}

// The checks on one window. A window whose walk leaves the shell (no
// alignment in it is representable) keeps its current alignment; its end
// score is then no real score, and its current alignment must indeed be
// unrepresentable. Returns whether the walk stayed in the shell.
bool checkWindow(Workspace& ws, const Groups& groups) {
    const PairScores& scores = ws.settings.pairScores;
    const bool exact = ws.settings.exactGaps;
    const DpResult dp = runDp(ws, groups);
    const Objective current = objectiveOf(groups, scores, exact);
    const Groups emitted = multiAlign(ws, groups);
    if (!dp.inShell) {
        EXPECT_FALSE(current.representable);
        EXPECT_LT(dp.endScore, -(std::int64_t{1} << 61));
        EXPECT_EQ(emitted, groups);  // kept, less its all-gap columns
        return false;
    }
    EXPECT_EQ(emitted, dp.emitted);
    const Objective refined = objectiveOf(dp.emitted, scores, exact);
    EXPECT_TRUE(refined.representable);
    EXPECT_EQ(refined.score, dp.endScore);
    if (current.representable) {
        EXPECT_GE(refined.score, current.score);
    }
    return true;
}

// Drops the columns that are '-' in every row of every group: MultiAlignOpt
// never emits them.
Groups withoutEmptyColumns(const Groups& groups) {
    Groups out = groups;
    for (auto& g : out)
        for (auto& row : g) row.clear();
    for (std::size_t c = 0; c < columnsOf(groups); ++c) {
        bool any = false;
        for (const auto& g : groups)
            for (const auto& row : g) any = any || row[c] != '-';
        if (!any) continue;
        for (std::size_t g = 0; g < 3; ++g)
            for (std::size_t r = 0; r < groups[g].size(); ++r) out[g][r] += groups[g][r][c];
    }
    return out;
}

TEST(Objective, EqualsTheEndScoreOnRandomWindows) {
    const char* const scorings[] = {SIMPLE, SKEWED, LOWEST};
    std::mt19937 rng(606);
    RunSettings settings{scoring(SIMPLE), 0};
    Workspace ws(settings);
    int kept = 0, realigned = 0;
    for (int trial = 0; trial < 240; ++trial) {
        settings.pairScores = scoring(scorings[trial % 3]);
        settings.radius = trial % 5 == 4 ? 20 : trial % 5;  // 0..3, or the whole box
        settings.exactGaps = trial % 2 == 1;
        const trirefine_test::RandomWindow rw = trirefine_test::randomWindow(rng, 14);
        const Groups groups = withoutEmptyColumns({rw.groups[0], rw.groups[1], rw.groups[2]});
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << settings.radius
                                          << (settings.exactGaps ? ", exact gaps" : ""));
        (checkWindow(ws, groups) ? realigned : kept) += 1;
        if (::testing::Test::HasFailure()) return;
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(realigned, 200);
}

// Every node of the example data, refined in turn as a run does (one window:
// the alignment is shorter than 50000 columns), at radius 2, with both gap
// accountings.
TEST(Objective, EqualsTheEndScoreOnTheExamples) {
    const std::string dir = TRIREFINE_EXAMPLES;
    std::ostringstream log;
    std::istringstream alnText(readText(dir + "/woodmouse.fa")), treeText(readText(dir + "/woodmouse.nwk"));
    const MultiSequence aln = readAlignment(alnText, log);
    const NodeMatrix nodes = computeNodeMatrix(aln, treeText, log);
    ASSERT_GT(nodes.size(), 10u);
    for (const bool exact : {false, true}) {
        SCOPED_TRACE(exact ? "exact gaps" : "default gaps");
        RunSettings settings{scoring(readText(dir + "/hoxd70.txt")), 2};
        settings.exactGaps = exact;
        Workspace ws(settings);
        std::vector<std::string> rows;
        for (const Sequence& s : aln.sequences) rows.emplace_back(s.data.begin() + 1, s.data.begin() + 1 + s.length);
        for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
            const std::array<SafeVector<int>, 3> members = nodes.groups(k);
            Groups groups;
            for (std::size_t g = 0; g < 3; ++g)
                for (int s : members[g]) groups[g].push_back(rows[static_cast<std::size_t>(s)]);
            SCOPED_TRACE(::testing::Message() << "node " << k);
            EXPECT_TRUE(checkWindow(ws, groups));
            const Groups refined = multiAlign(ws, groups);
            for (std::size_t g = 0; g < 3; ++g)
                for (std::size_t r = 0; r < members[g].size(); ++r)
                    rows[static_cast<std::size_t>(members[g][static_cast<int>(r)])] = refined[g][r];
            if (::testing::Test::HasFailure()) return;
        }
    }
}

}  // namespace

}  // namespace trirefine
