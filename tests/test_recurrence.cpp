// The seven-state recurrence: the tie orders of max4 and max7, the trace code
// layout as the traceback reads it, the translation tables, the origin, the
// first Z cell worked by hand, and the banded plane fill and MultiAlignOpt
// against the straightforward full-lattice realigner in tests/support.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/scoring_reader.h"
#include "realign/multi_align.h"
#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"
#include "support/score_planes.h"
#include "support/straightforward_fill.h"

namespace trirefine {

namespace {

PairScores scoring(const std::string& text) {
    std::istringstream in(text);
    return initScores(in);
}

// Diagonal 10, elsewhere -5; gap opening -40 (half: -20), extension -3.
const char* const SIMPLE =
    "A C G T N\nA 10 -5 -5 -5 -5\nC -5 10 -5 -5 -5\nG -5 -5 10 -5 -5\nT -5 -5 -5 10 -5\n"
    "N -5 -5 -5 -5 -5\n-40 -3\n";
const char* const HOXD70 =
    "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\nG -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n";
// Every residue pair 0 or 1 and free gaps: many equal candidates.
const char* const FLAT =
    "A C G T N\nA 1 0 0 0 0\nC 0 1 0 0 0\nG 0 0 1 0 0\nT 0 0 0 1 0\nN 0 0 0 0 0\n0 0\n";
// Asymmetric, with a gap opening that does not halve evenly.
const char* const SKEWED =
    "A C G T N\nA 7 -3 2 -8 0\nC 1 9 -6 4 -2\nG -4 3 8 -1 5\nT 2 -7 0 6 -3\nN -1 -1 -2 0 1\n-17 -4\n";

// ---------------------------------------------------------------- max4, max7

struct Max4Case {
    std::int64_t a, b, c, d;
    std::int64_t best;
    int code;
};

TEST(Max4, TieOrderIsDThenCThenAThenB) {
    const Max4Case cases[] = {
        {5, 5, 1, 1, 5, 0},     // a and b tie: a
        {1, 5, 5, 1, 5, 2},     // b and c tie: c
        {5, 5, 5, 5, 5, 3},     // all equal: d
        {1, 7, 2, 3, 7, 1},     // b alone
        {9, 1, 2, 3, 9, 0},     // a alone
        {1, 2, 3, 4, 4, 3},     // d alone
        {3, 1, 2, 3, 3, 3},     // a and d tie: d
        {1, 3, 1, 3, 3, 3},     // b and d tie: d
        {4, 4, 4, 1, 4, 2},     // a, b and c tie: c
        {2, 1, 2, 0, 2, 2},     // a and c tie: c
        {-7, -7, -9, -9, -7, 0},
        {UNREACHABLE_SCORE, UNREACHABLE_SCORE - 5, UNREACHABLE_SCORE + 1, UNREACHABLE_SCORE,
         UNREACHABLE_SCORE + 1, 2},
    };
    for (const Max4Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "max4(" << k.a << ", " << k.b << ", " << k.c << ", " << k.d << ")");
        TraceCode code = 0;
        EXPECT_EQ(max4(k.a, k.b, k.c, k.d, code), k.best);
        EXPECT_EQ(code, k.code);
        int winner = -1;
        EXPECT_EQ(reference::max4(k.a, k.b, k.c, k.d, winner), k.best);
        EXPECT_EQ(winner, k.code);
    }
}

TEST(Max4, OrsTheCodeIntoTheAccumulatorWithoutClearingIt) {
    TraceCode code = 0x5000 | (2 << 2);  // earlier choices already packed
    max4(1, 5, 5, 1, code);              // code 2
    EXPECT_EQ(code, 0x5000 | (2 << 2) | 2);
    code = 0x0101;
    max4(5, 5, 1, 1, code);  // code 0 leaves everything as it was
    EXPECT_EQ(code, 0x0101);
}

struct Max7Case {
    std::int64_t v[7];
    std::int64_t best;
    int code;
};

TEST(Max7, TieOrderIsGFEDCThenAThenB) {
    const Max7Case cases[] = {
        {{5, 5, 1, 1, 1, 1, 1}, 5, 1},  // a and b tie: a
        {{1, 5, 1, 1, 1, 1, 1}, 5, 2},  // b alone
        {{3, 3, 3, 3, 3, 3, 3}, 3, 7},  // all equal: g
        {{4, 1, 4, 1, 1, 1, 1}, 4, 3},  // a and c tie: c
        {{1, 4, 4, 1, 1, 1, 1}, 4, 3},  // b and c tie: c
        {{6, 1, 1, 1, 1, 1, 6}, 6, 7},  // a and g tie: g
        {{1, 1, 1, 2, 2, 1, 1}, 2, 5},  // d and e tie: e
        {{1, 1, 1, 1, 8, 8, 1}, 8, 6},  // e and f tie: f
        {{9, 1, 1, 1, 1, 1, 1}, 9, 1},  // a alone
        {{1, 1, 1, 1, 1, 1, 2}, 2, 7},  // g alone
        {{2, 3, 1, 3, 1, 1, 1}, 3, 4},  // b and d tie: d
        {{-4, -2, -3, -3, -3, -3, -3}, -2, 2},
    };
    for (const Max7Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << "max7(" << k.v[0] << ", " << k.v[1] << ", " << k.v[2] << ", "
                                          << k.v[3] << ", " << k.v[4] << ", " << k.v[5] << ", " << k.v[6] << ")");
        TraceCode code = 0;
        EXPECT_EQ(max7(k.v[0], k.v[1], k.v[2], k.v[3], k.v[4], k.v[5], k.v[6], code), k.best);
        EXPECT_EQ(code, k.code);
        int winner = -1;
        EXPECT_EQ(reference::max7(k.v, winner), k.best);
        EXPECT_EQ(winner, k.code);
    }
}

// ------------------------------------------------- trace codes and tables

TEST(TraceCode, EachStateReadsItsOwnFieldThroughItsTable) {
    // XYZ from X (5), YZ code 2, Y code 0, XY code 3, X code 1, XZ code 0,
    // Z code 2: 5 * 4096 + 2 * 1024 + 0 * 256 + 3 * 64 + 1 * 16 + 0 * 4 + 2.
    const TraceCode code = 5 * 4096 + 2 * 1024 + 0 * 256 + 3 * 64 + 1 * 16 + 0 * 4 + 2;
    ASSERT_EQ(code, 0x58D2);
    struct Case {
        int state, next;
    };
    const Case cases[] = {
        {XYZ, X},  // the field holds the state itself
        {YZ, Z},   // YZ_TB[2]
        {Y, XYZ},  // Y_TB[0]
        {XY, X},   // XY_TB[3]
        {X, X},    // X_TB[1]
        {XZ, XYZ}, // XZ_TB[0]
        {Z, YZ},   // Z_TB[2]
    };
    for (const Case& c : cases) EXPECT_EQ(previousState(c.state, code), c.next) << "state " << c.state;

    // Every field at its highest value: no field leaks into its neighbour.
    const TraceCode full = 0x7FFF;
    const Case last[] = {{XYZ, Z}, {YZ, Y}, {Y, XY}, {XY, X}, {X, XZ}, {XZ, Z}, {Z, XZ}};
    for (const Case& c : last) EXPECT_EQ(previousState(c.state, full), c.next) << "state " << c.state;
    // A cell reached in Y whose Y field is 3 continues in XY.
    EXPECT_EQ(previousState(Y, 3 << 8), XY);
    EXPECT_EQ(previousState(XYZ, 3 << 12), Y);
}

TEST(TraceCode, TranslationTablesNameTheCandidatesInRecurrenceOrder) {
    struct Table {
        const char* name;
        const int* values;
        int expected[4];
    };
    const Table tables[] = {
        {"YZ_TB", YZ_TB, {XYZ, YZ, Z, Y}}, {"Y_TB", Y_TB, {XYZ, Y, YZ, XY}},
        {"XY_TB", XY_TB, {XYZ, XY, Y, X}}, {"X_TB", X_TB, {XYZ, X, XY, XZ}},
        {"XZ_TB", XZ_TB, {XYZ, XZ, X, Z}}, {"Z_TB", Z_TB, {XYZ, Z, YZ, XZ}},
    };
    for (const Table& t : tables)
        for (int k = 0; k < 4; ++k) EXPECT_EQ(t.values[k], t.expected[k]) << t.name << "[" << k << "]";
}

// --------------------------------------------------------- the plane fill

// Runs the steps of MultiAlignOpt up to the last plane and hands every
// filled plane to `inspect` before the next one overwrites its slot.
struct Fill {
    Shell shell, virtualShell;
    TraceMatrix trace;
    ScoreMatrices scores;
};

enum class Filler { Plain, Fast };  // fillPlane, or the PlaneFiller MultiAlignOpt uses

void fillWindow(Workspace& ws, const reference::PreparedWindow& w,
                const std::function<void(int x, const Fill&)>& inspect, Filler filler = Filler::Fast) {
    Fill f;
    computeShell(w.points, ws.lengths, ws.settings.radius, f.shell);
    computeVirtualShell(w.points, ws.lengths, ws.settings.radius, f.virtualShell);
    buildTraceMatrix(f.shell, ws.lengths[0], f.trace);
    allocate(f.scores, -1, f.virtualShell);
    const ShellRuns runs(w.points, ws.lengths, ws.settings.radius, false);
    const ShellRuns virtualRuns(w.points, ws.lengths, ws.settings.radius, true);
    PlaneFiller<std::int64_t> fast(ws, runs, virtualRuns);
    for (int x = 0; x <= ws.lengths[0]; ++x) {
        allocate(f.scores, x, f.virtualShell);
        if (filler == Filler::Fast) {
            // The fast fill keeps its own planes: copy plane x out for inspection.
            fast.fill(x, f.trace);
            ScorePlane& plane = f.scores.plane(x);
            for (int y = f.virtualShell.ylow[x]; y <= f.virtualShell.yhigh[x]; ++y)
                for (int z = f.virtualShell.zlow[x][y]; z <= f.virtualShell.zhigh[x][y]; ++z)
                    for (int s = XYZ; s <= Z; ++s) plane.at(y, z).score[s] = fast.score(x, y, z, s);
        } else {
            fillPlane(x, ws, f.shell, f.scores, f.trace);
        }
        inspect(x, f);
    }
}

reference::PreparedWindow prepare(Workspace& ws, const std::vector<std::string> (&groups)[3]) {
    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    int columns = 0;
    for (const auto& g : groups)
        if (!g.empty()) columns = static_cast<int>(g[0].size());
    return reference::prepareWindow(ws, windows, columns);
}

TEST(PlaneFill, OriginHoldsZeroInEveryStateAndTraceCodeZero) {
    RunSettings settings{scoring(HOXD70), 2};
    Workspace ws(settings);
    const std::vector<std::string> groups[3] = {{"A-C", "GTT"}, {"-CA"}, {"TT-", "A-G", "CCC"}};
    const reference::PreparedWindow w = prepare(ws, groups);
    int planes = 0;
    fillWindow(ws, w, [&](int x, const Fill& f) {
        ++planes;
        if (x != 0) return;
        for (int s = XYZ; s <= Z; ++s) EXPECT_EQ(f.scores.plane(0).at(0, 0).score[s], 0) << "state " << s;
        EXPECT_EQ(f.trace.at(0, 0, 0), 0);
    });
    EXPECT_EQ(planes, 4);  // lengths[0] = 3
}

// Cell (0, 0, 1): the four candidates of state Z all read 0 at the origin,
// so Z is the best of
//   a = XY.OO + XZ.OR + YZ.OR      b = XY.EE + XZ.ER + YZ.ER
//   c = XY.EO + XZ.ER + YZ.OR      d = XY.OE + XZ.OR + YZ.ER
// worked here for one-column windows, h = half the gap opening, e the
// extension. The gap rows: GapOpen row 0 = (n, O), the all-gap row (n, E),
// and O:O = E:E = 0, O:E = -250, E:O... = -250 between gap events.
struct ZCellCase {
    const char* what;
    std::vector<std::string> groups[3];
    int gapOpen, gapExtend;
    std::int64_t zScore;
    int zCode;
};

TEST(PlaneFill, FirstZCellTakesTheBestOfItsFourCandidatesWithMax4Ties) {
    const ZCellCase cases[] = {
        // n = (1, 1, 2), group 2's column holds G and '-' (Profile row 1:
        // (1, G) (1, O)). a = 0 + (h + 0) + (h + 0) = -40,
        // b = 0 + (e - 250) * 2 = -506, c = -250 + (e - 250) + h = -523 = d.
        {"a wins", {{"A"}, {"C"}, {"G", "-"}}, -40, -3, -40, 0},
        // One G in group 2: a = 2h, b = 2e, c = d = -250 + h + e.
        {"a and b tie: a", {{"A"}, {"C"}, {"G"}}, -40, -20, -40, 0},
        {"b wins", {{"A"}, {"C"}, {"G"}}, -40, -3, -6, 1},
        // Group 0 empty: every XY and XZ term is 0, a = c = YZ.OR = h and
        // b = d = YZ.ER = e.
        {"b and d tie: d", {{}, {"C"}, {"G"}}, -40, -3, -3, 3},
        {"a and c tie: c", {{}, {"C"}, {"G"}}, -40, -30, -20, 2},
        {"all four tie: d", {{}, {"C"}, {"G"}}, -40, -20, -20, 3},
    };
    for (const ZCellCase& k : cases) {
        SCOPED_TRACE(k.what);
        const std::string text = std::string("A C G T N\nA 10 -5 -5 -5 -5\nC -5 10 -5 -5 -5\n") +
                                 "G -5 -5 10 -5 -5\nT -5 -5 -5 10 -5\nN -5 -5 -5 -5 -5\n" +
                                 std::to_string(k.gapOpen) + " " + std::to_string(k.gapExtend) + "\n";
        RunSettings settings{scoring(text), 5};
        Workspace ws(settings);
        const reference::PreparedWindow w = prepare(ws, k.groups);
        fillWindow(ws, w, [&](int x, const Fill& f) {
            if (x != 0) return;
            EXPECT_EQ(f.scores.plane(0).at(0, 1).score[Z], k.zScore);
            EXPECT_EQ(f.trace.at(0, 0, 1) & 3, k.zCode);
        });
    }
}

// ------------------------------------------ against the full-lattice DP

using trirefine_test::RandomWindow;
using trirefine_test::randomWindow;

const char* const SCORINGS[] = {SIMPLE, HOXD70, FLAT, SKEWED};

// Every shell cell of every plane: the seven scores and, for every state, the
// state its trace field names, against the reference computed over the same
// band; for the fast plane fill and for the plain fillPlane.
TEST(PlaneFill, EveryShellCellMatchesTheReferenceScoresAndChoices) {
    std::mt19937 rng(20240611);
    RunSettings settings{scoring(SIMPLE), 0};
    Workspace ws(settings);  // one workspace for every window, as in a run
    for (int trial = 0; trial < 100; ++trial) {
        const RandomWindow rw = randomWindow(rng, 9);
        const int radius = trial % 4 == 0 ? 20 : trial % 4 - 1;  // whole box, or 0..2
        settings.pairScores = scoring(SCORINGS[trial % 4]);
        settings.radius = radius;
        const reference::PreparedWindow w = prepare(ws, rw.groups);
        const reference::Realignment ref = radius == 20 ? reference::realign(ws)
                                                        : reference::realignBanded(ws, w.points, radius);
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << radius << ", lengths "
                                          << ws.lengths[0] << " " << ws.lengths[1] << " " << ws.lengths[2]);
        int mismatches = 0;
        const Filler filler = trial % 3 == 2 ? Filler::Plain : Filler::Fast;
        SCOPED_TRACE(filler == Filler::Fast ? "PlaneFiller" : "fillPlane");
        fillWindow(ws, w, [&](int x, const Fill& f) {
            for (int y = f.shell.ylow[x]; y <= f.shell.yhigh[x]; ++y)
                for (int z = f.shell.zlow[x][y]; z <= f.shell.zhigh[x][y]; ++z) {
                    ASSERT_TRUE(ref.inBand(x, y, z)) << x << " " << y << " " << z;
                    const ScoreCell& cell = f.scores.plane(x).at(y, z);
                    const TraceCode code = f.trace.at(x, y, z);
                    for (int s = XYZ; s <= Z; ++s) {
                        const bool origin = x == 0 && y == 0 && z == 0;
                        if (cell.score[s] != ref.score(x, y, z, s) ||
                            (!origin && previousState(s, code) != ref.choice(x, y, z, s))) {
                            if (++mismatches <= 5) {
                                ADD_FAILURE() << "cell (" << x << ", " << y << ", " << z << ") state " << s
                                              << ": score " << cell.score[s] << " choice "
                                              << previousState(s, code) << ", reference "
                                              << ref.score(x, y, z, s) << " choice " << ref.choice(x, y, z, s);
                            }
                        }
                    }
                    if (x == 0 && y == 0 && z == 0) {
                        EXPECT_EQ(code, 0);
                    }
                }
        }, filler);
        if (mismatches > 0) return;
    }
}

// MultiAlignOpt against the reference on the same window: with a radius that
// covers the box, against the whole lattice; with radius 0 to 3, against the
// band, the windows whose walk leaves the band included.
TEST(MultiAlignOpt, AppendsExactlyTheReferenceColumns) {
    std::mt19937 rng(77);
    RunSettings settings{scoring(SIMPLE), 0};
    Workspace ws(settings);
    int kept = 0, realigned = 0;
    for (int trial = 0; trial < 200; ++trial) {
        // The second hundred use the exact gap accounting.
        settings.exactGaps = trial >= 100;
        const RandomWindow rw = randomWindow(rng, 12);
        const bool whole = trial % 2 == 0;
        const int radius = whole ? 12 + trial % 7 : (trial / 2) % 5 < 2 ? 0 : (trial / 2) % 5 - 1;  // 0, 0, 1, 2, 3
        settings.pairScores = scoring(SCORINGS[(trial / 2) % 4]);
        settings.radius = radius;
        const WindowBlock windows[3] = {reference::makeWindow(rw.groups[0]), reference::makeWindow(rw.groups[1]),
                                        reference::makeWindow(rw.groups[2])};
        int columns = 0;
        for (const auto& g : rw.groups)
            if (!g.empty()) columns = static_cast<int>(g[0].size());

        const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
        const reference::Realignment ref = whole ? reference::realign(ws)
                                                 : reference::realignBanded(ws, w.points, radius);
        (ref.keptCurrent ? kept : realigned) += 1;
        const auto expected = reference::emit(ref.columns, w);

        // Every kernel this processor runs, with 32-bit scores where they
        // hold and with 64-bit scores forced.
        for (const KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512}) {
            if (!kernelAvailable(isa)) continue;
            for (const ScoreWidth width : {ScoreWidth::Auto, ScoreWidth::Bits64}) {
                settings.kernel = {isa, width};
                WindowBlock results[3];
                for (int g = 0; g < 3; ++g) results[g] = WindowBlock(windows[g].size(), SafeVector<char>());
                MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, results[0], results[1], results[2]);

                SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << radius << ", end state "
                                                  << ref.endState << (ref.keptCurrent ? ", kept" : "") << ", kernel "
                                                  << static_cast<int>(isa) << ", width " << static_cast<int>(width));
                for (int g = 0; g < 3; ++g)
                    for (std::size_t r = 0; r < windows[g].size(); ++r) {
                        const SafeVector<char>& row = results[g][static_cast<int>(r)];
                        ASSERT_EQ(std::string(row.begin(), row.end()), expected[static_cast<std::size_t>(g)][r])
                            << "group " << g << " row " << r;
                    }
            }
        }
        settings.kernel = {};
    }
    // The generator reaches both outcomes of the band.
    EXPECT_GT(kept, 0);
    EXPECT_GT(realigned, 100);
}

// The end state is the first state, in number order, that holds the best
// value at the end cell, not max7's choice. Windows of two columns of 'x'
// (no residue, no gap) under free gaps: every pair term is 0 except E against
// O (-250), so XYZ, XYZ reaches (2, 2, 2) with 0 in XYZ, and XY to (1, 1, 0),
// XYZ to (2, 2, 1), Z to (2, 2, 2) reaches it with 0 in Z. max7 would take Z
// and emit a column of group 2 alone first; the end state is XYZ, and XYZ's
// only reachable predecessor at (1, 1, 1) is XYZ: the window stays as it is.
TEST(MultiAlignOpt, EndStateTiesGoToTheLowestStateNumber) {
    RunSettings settings{scoring(FLAT), 4};
    Workspace ws(settings);
    const std::vector<std::string> groups[3] = {{"xx"}, {"xx"}, {"xx"}};
    const reference::PreparedWindow w = prepare(ws, groups);
    std::int64_t endXYZ = -1, endZ = -1;
    fillWindow(ws, w, [&](int x, const Fill& f) {
        if (x != 2) return;
        endXYZ = f.scores.plane(2).at(2, 2).score[XYZ];
        endZ = f.scores.plane(2).at(2, 2).score[Z];
    });
    EXPECT_EQ(endXYZ, 0);
    EXPECT_EQ(endZ, 0);

    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    WindowBlock results[3];
    for (int g = 0; g < 3; ++g) results[g] = WindowBlock(1, SafeVector<char>());
    MultiAlignOpt(ws, windows[0], windows[1], windows[2], 2, results[0], results[1], results[2]);
    for (int g = 0; g < 3; ++g)
        EXPECT_EQ(std::string(results[g][0].begin(), results[g][0].end()), "xx") << "group " << g;
}

}  // namespace

}  // namespace trirefine
