// The traceback: walks over hand-set trace codes and the columns they emit,
// and the window whose walk would leave the shell, which keeps its current
// alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "io/scoring_reader.h"
#include "realign/multi_align.h"
#include "realign/shell.h"
#include "realign/states.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "support/reference_realigner.h"
#include "support/reference_shell.h"
#include "support/trace_walks.h"

namespace trirefine {

namespace {

// A compacted block: kept columns at 1..length, '-' at GAP_COLUMN.
CompactBlock compacted(const std::vector<std::string>& rows) {
    CompactBlock block = makeCompactBlock(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t p = 0; p < rows[r].size(); ++p) block[static_cast<int>(r)][static_cast<int>(p) + 1] = rows[r][p];
        block[static_cast<int>(r)][GAP_COLUMN] = '-';
    }
    return block;
}

std::vector<std::string> texts(const WindowBlock& block) {
    std::vector<std::string> out;
    for (const SafeVector<char>& row : block) out.emplace_back(row.begin(), row.end());
    return out;
}

struct Code {
    int x, y, z;
    TraceCode code;
};

struct Walk {
    const char* what;
    std::vector<std::array<int, 3>> path;  // the current path; the shell is radius 0 around it
    std::vector<std::string> rows[3];      // compacted rows of each group
    std::vector<Code> codes;               // every other shell cell holds 0
    int endState;
    std::vector<std::string> expected[3];  // result rows, last column first
};

TEST(TraceBack, EmitsOneColumnPerStepLastColumnFirst) {
    const Walk walks[] = {
        {"lengths (0, 0, 0): no step",
         {{0, 0, 0}},
         {{"", ""}, {""}, {""}},
         {},
         XYZ,
         {{"", ""}, {""}, {""}}},
        // Z field 1 is Z_TB[1] = Z: positions (GAP, GAP, 3), then 2, then 1.
        {"lengths (0, 0, 3) in state Z",
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}},
         {{"", ""}, {""}, {"ACG", "T-A"}},
         {{0, 0, 3, 1}, {0, 0, 2, 1}, {0, 0, 1, 1}},
         Z,
         {{"---", "---"}, {"---"}, {"GCA", "A-T"}}},
        // XYZ's field holds the state itself: 1 at (2, 2, 2) goes on in XYZ.
        {"lengths (2, 2, 2) walked XYZ, XYZ",
         {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}},
         {{"AC", "G-"}, {"TT"}, {"CA", "-G", "NN"}},
         {{2, 2, 2, 1 << 12}, {1, 1, 1, 1 << 12}},
         XYZ,
         {{"CA", "-G"}, {"TT"}, {"AC", "G-", "NN"}}},
        // Group 1 has no rows: nothing is appended for it. XZ field 1 is
        // XZ_TB[1] = XZ.
        {"group 1 without rows, walked XZ, XZ",
         {{0, 0, 0}, {1, 0, 1}, {2, 0, 2}},
         {{"AC"}, {}, {"GT"}},
         {{2, 0, 2, 1 << 2}},
         XZ,
         {{"CA"}, {}, {"TG"}}},
        // Y field 3 is Y_TB[3] = XY, at (1, 1, 0); the other fields of the
        // code are set too and must not be read.
        {"Y field 3 continues in XY",
         {{0, 0, 0}, {1, 1, 0}, {1, 2, 0}},
         {{"A"}, {"CG"}, {""}},
         {{1, 2, 0, 0x7000 | 0x0C00 | (3 << 8) | 0x00FF}, {1, 1, 0, 0x7C00 | 0x00FF}},
         Y,
         {{"-A"}, {"GC"}, {"--"}}},
    };
    for (const Walk& w : walks) {
        SCOPED_TRACE(w.what);
        RunSettings settings{PairScores{}, 0};
        Workspace ws(settings);
        ws.numSeqs0 = static_cast<int>(w.rows[0].size());
        ws.numSeqs1 = static_cast<int>(w.rows[1].size());
        ws.numSeqs2 = static_cast<int>(w.rows[2].size());
        const std::array<int, 3>& end = w.path.back();
        for (int g = 0; g < 3; ++g) ws.lengths[g] = end[static_cast<std::size_t>(g)];

        Shell shell;
        computeShell(reference::makePath(w.path), ws.lengths, 0, shell);
        TraceMatrix trace;
        buildTraceMatrix(shell, ws.lengths[0], trace);
        for (const Code& c : w.codes) trace.at(c.x, c.y, c.z) = c.code;
        const CompactBlock compact[3] = {compacted(w.rows[0]), compacted(w.rows[1]), compacted(w.rows[2])};
        WindowBlock result[3];
        for (int g = 0; g < 3; ++g) result[g] = WindowBlock(w.rows[g].size(), SafeVector<char>());

        EXPECT_TRUE(traceStaysInShell(trace, shell, w.endState, ws));
        traceBack(trace, result[0], result[1], result[2], w.endState, compact[0], compact[1], compact[2], ws);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(texts(result[g]), w.expected[g]) << "group " << g;
    }
}

TEST(TraceBack, WalkThatNamesACellOutsideTheShellIsRefused) {
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    ws.numSeqs0 = ws.numSeqs1 = ws.numSeqs2 = 1;
    ws.lengths[0] = ws.lengths[1] = ws.lengths[2] = 2;
    Shell shell;
    computeShell(reference::makePath({{0, 0, 0}, {1, 1, 1}, {2, 2, 2}}), ws.lengths, 0, shell);
    TraceMatrix trace;
    buildTraceMatrix(shell, 2, trace);
    trace.at(1, 1, 1) = XYZ << 12;  // the fill always names a state in XYZ's field
    // XYZ at (2, 2, 2) names X at (1, 1, 1), whose step goes to (0, 1, 1):
    // not a shell cell.
    trace.at(2, 2, 2) = X << 12;
    EXPECT_FALSE(traceStaysInShell(trace, shell, XYZ, ws));
    // Ending in Z steps from the end cell to (2, 2, 1), not a shell cell
    // either.
    EXPECT_FALSE(traceStaysInShell(trace, shell, Z, ws));
    trace.at(2, 2, 2) = XYZ << 12;
    EXPECT_TRUE(traceStaysInShell(trace, shell, XYZ, ws));
}

// The walk over a ShellRuns, which reads each plane's rows once, and that
// walk in pieces of planes at once, against the walk over the same shell
// held row by row (Shell): random monotone paths, radii 0 to 3 and one that
// covers the whole box, random codes in every field of every shell cell,
// every end state. The walks either reach the origin or leave the shell at
// some step; all must agree on which, and on every column.
TEST(TraceBack, WalkOverShellRunsEqualsTheWalkOverTheShell) {
    std::mt19937 rng(4242);
    ThreadPool pool(4);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    ws.numSeqs0 = ws.numSeqs1 = ws.numSeqs2 = 1;
    int reached = 0, left = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // Each step moves some of the axes (never none), as an alignment
        // column advances some of the groups.
        std::vector<std::array<int, 3>> points = {{0, 0, 0}};
        const int steps = trial % 10 == 9 ? 200 : 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < steps; ++k) {
            std::array<int, 3> p = points.back();
            const unsigned move = 1 + rng() % 7;
            for (int g = 0; g < 3; ++g) p[static_cast<std::size_t>(g)] += move >> g & 1;
            points.push_back(p);
        }
        const std::array<int, 3>& end = points.back();
        for (int g = 0; g < 3; ++g) ws.lengths[g] = end[static_cast<std::size_t>(g)];
        const bool whole = trial % 5 == 4 && steps < 20;
        const int radius = whole ? std::max({end[0], end[1], end[2]}) : trial % 4;
        const Path path = reference::makePath(points);
        Shell shell;
        computeShell(path, ws.lengths, radius, shell);
        const ShellRuns runs(path, ws.lengths, radius, false);
        TraceMatrix byRows, byRuns;
        buildTraceMatrix(shell, ws.lengths[0], byRows);
        buildTraceMatrix(runs, byRuns);
        for (int x = 0; x <= ws.lengths[0]; ++x)
            for (int y = runs.ylow(x); y <= runs.yhigh(x); ++y)
                for (int z = runs.zlow(x, y); z <= runs.zhigh(x, y); ++z) {
                    // Any state in XYZ's field (0: none, as the fill never
                    // writes), any choice in the other fields.
                    const auto code = static_cast<TraceCode>((rng() & 0xfff) | (rng() % 8) << 12);
                    byRows.at(x, y, z) = code;
                    byRuns.at(x, y, z) = code;
                }
        for (int state = XYZ; state <= Z; ++state) {
            SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << radius << ", end state "
                                              << state);
            bool okRows = false, okRuns = false;
            const Columns expected = walkTrace(byRows, &shell, state, ws, okRows);
            const Columns walked = walkTrace(byRuns, runs, state, ws, okRuns);
            ASSERT_EQ(okRuns, okRows);
            ASSERT_TRUE(walked == expected);
            ++(okRows ? reached : left);
            // In pieces at once, up to one a plane.
            for (const int pieces : {2, 3, 7, ws.lengths[0] + 1}) {
                bool okPieces = false;
                const Columns inPieces = walkTrace(byRuns, runs, state, ws, path, &pool, pieces, okPieces);
                ASSERT_EQ(okPieces, okRows) << pieces << " pieces";
                ASSERT_TRUE(inPieces == expected) << pieces << " pieces";
            }
        }
    }
    EXPECT_GT(reached, 0);
    EXPECT_GT(left, 0);
}

PairScores simpleScores() {
    std::istringstream in(
        "A C G T N\nA 10 -5 -5 -5 -5\nC -5 10 -5 -5 -5\nG -5 -5 10 -5 -5\nT -5 -5 -5 10 -5\n"
        "N -5 -5 -5 -5 -5\n-40 -3\n");
    return initScores(in);
}

// Radius 0 and a column of groups 0 and 1 directly followed by a column of
// groups 0 and 2: the path (0, 0, 0), (1, 1, 0), (2, 1, 1) is the whole
// shell. At (1, 1, 0) only XY is reachable, and no state at (2, 1, 1) can
// come from XY (XZ is the state that steps from (1, 1, 0), and XY -> XZ
// would open a gap in group 1 while closing one in group 2), so every walk
// leaves the shell and the window keeps its alignment: one column per window
// column at which some group advances, last first; the column that is '-'
// in every group is dropped.
TEST(MultiAlignOpt, WindowWhoseWalkLeavesTheShellKeepsItsAlignment) {
    struct Case {
        const char* what;
        std::vector<std::string> windows[3];
        std::vector<std::string> expected[3];
    };
    const Case cases[] = {
        {"one row each", {{"AA"}, {"A-"}, {"-A"}}, {{"AA"}, {"-A"}, {"A-"}}},
        {"an all-gap column between",
         {{"A-A", "C-G"}, {"A--", "T--"}, {"--A"}},
         {{"AA", "GC"}, {"-A", "-T"}, {"A-"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunSettings settings{simpleScores(), 0};
        Workspace ws(settings);
        const WindowBlock windows[3] = {reference::makeWindow(c.windows[0]), reference::makeWindow(c.windows[1]),
                                        reference::makeWindow(c.windows[2])};
        ws.numSeqs0 = static_cast<int>(windows[0].size());
        ws.numSeqs1 = static_cast<int>(windows[1].size());
        ws.numSeqs2 = static_cast<int>(windows[2].size());
        const int columns = static_cast<int>(c.windows[0][0].size());
        WindowBlock result[3];
        for (int g = 0; g < 3; ++g) result[g] = WindowBlock(windows[g].size(), SafeVector<char>());
        MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, result[0], result[1], result[2]);
        for (int g = 0; g < 3; ++g) EXPECT_EQ(texts(result[g]), c.expected[g]) << "group " << g;
    }
}

}  // namespace

}  // namespace trirefine
