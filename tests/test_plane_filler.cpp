// The fast plane fill and pair scorer against the straightforward fillPlane
// and pairTerms: identical scores in every stored cell and identical trace
// codes, on random windows.
#include <gtest/gtest.h>

#include <random>

#include "realign/compaction.h"
#include "realign/pair_scorer.h"
#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"
#include "support/score_planes.h"
#include "support/straightforward_fill.h"

namespace trirefine {

namespace {

PairScores randomScores(std::mt19937& rng) {
    std::uniform_int_distribution<int> value(-150, 120);
    PairScores s{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) s[i][j] = value(rng);
    const int half = value(rng) / 2 - 60, extend = value(rng) / 4 - 10;
    for (int k = 0; k < 5; ++k) {
        s[5][k] = s[k][5] = s[7][k] = s[k][7] = half;
        s[6][k] = s[k][6] = extend;
    }
    const int fixed[3][3] = {{0, -250, -500}, {-250, 0, -250}, {-500, -250, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[5 + i][5 + j] = fixed[i][j];
    return s;
}

// A window of `rows` rows over `columns` columns, gaps in runs, with the odd
// non-residue character.
WindowBlock randomWindow(std::mt19937& rng, int rows, int columns) {
    const char alphabet[] = "ACGTNACGTacgX";
    std::uniform_int_distribution<int> letter(0, 12), percent(0, 99);
    WindowBlock w(static_cast<std::size_t>(rows), SafeVector<char>(static_cast<std::size_t>(columns), '-'));
    for (int r = 0; r < rows; ++r) {
        bool gap = false;
        for (int c = 0; c < columns; ++c) {
            if (percent(rng) < 25) gap = !gap;
            w[r][c] = gap ? '-' : alphabet[letter(rng)];
        }
    }
    return w;
}

struct Window {
    Workspace& ws;
    CompactBlock compact[3];
    Path points;
    Shell shell, virtualShell;

    // Reuses the workspace's tables, as consecutive windows do.
    Window(RunSettings& settings, Workspace& workspace, std::mt19937& rng, int radius) : ws(workspace) {
        settings.pairScores = randomScores(rng);
        settings.radius = radius;
        std::uniform_int_distribution<int> rows(0, 4), columns(0, 14);
        const int width = columns(rng);
        WindowBlock windows[3];
        int* numSeqs[3] = {&ws.numSeqs0, &ws.numSeqs1, &ws.numSeqs2};
        for (int g = 0; g < 3; ++g) {
            *numSeqs[g] = rows(rng);
            windows[g] = randomWindow(rng, *numSeqs[g], width);
            compact[g] = makeCompactBlock(*numSeqs[g]);
            computeCopyMultiAlign(windows[g], compact[g], *numSeqs[g], width, ws.lengths[g]);
        }
        computePoints(windows[0], windows[1], windows[2], {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2},
                      width, points);
        computeShell(points, ws.lengths, radius, shell);
        computeVirtualShell(points, ws.lengths, radius, virtualShell);
        computeProfile(compact[0], ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, ws.numSeqs0, ws.lengths[0]);
        computeProfile(compact[1], ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, ws.numSeqs1, ws.lengths[1]);
        computeProfile(compact[2], ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, ws.numSeqs2, ws.lengths[2]);
    }
};

}  // namespace

TEST(PairScorer, EqualsTheProfileScoreFunctions) {
    std::mt19937 rng(7);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 200; ++trial) {
        Window w(settings, ws, rng, 1);
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const auto& pair : pairs) {
            const GroupProfiles A = groupProfiles(w.ws, pair[0]), B = groupProfiles(w.ws, pair[1]);
            const int la = w.ws.lengths[pair[0]], lb = w.ws.lengths[pair[1]];
            for (const bool exactGaps : {false, true}) {
                const PairScorer scorer(A, la, B, lb, w.ws.settings.pairScores, exactGaps);
                for (int a = 0; a <= la; ++a)
                    for (int b = 0; b <= lb; ++b) {
                        const PairTerms want = pairTerms(a, b, A, B, w.ws.settings.pairScores, exactGaps);
                        const PairTerms got = scorer.terms(a, b);
                        const std::int64_t* wv = &want.RR;
                        const std::int64_t* gv = &got.RR;
                        for (int t = 0; t < 13; ++t)
                            ASSERT_EQ(gv[t], wv[t]) << "trial " << trial << (exactGaps ? " exact" : "") << " term "
                                                    << t << " at " << a << "," << b;
                    }
            }
        }
    }
}

// The tables of a reused workspace, with the rows past the kept columns
// rewritten only where they changed, equal freshly built ones.
TEST(ProfileTail, ReusedTablesEqualFreshOnes) {
    std::mt19937 rng(3);
    RunSettings settings{PairScores{}, 0};
    Workspace reused(settings);
    for (int trial = 0; trial < 40; ++trial) {
        Window w(settings, reused, rng, 0);
        for (int g = 0; g < 3; ++g) {
            ProfileTable p(PROFILE_ROWS, ProfileRow{}), c(GAP_PROFILE_ROWS, ProfileRow{}), o(GAP_PROFILE_ROWS, ProfileRow{});
            computeProfile(w.compact[g], p, c, o, w.ws.numSeqs(g), w.ws.lengths[g]);
            const GroupProfiles kept = groupProfiles(w.ws, g);
            const auto sameRow = [](const ProfileRow& a, const ProfileRow& b) {
                for (int k = 0; k < NUM_CODES; ++k) {
                    if (a.count[k] != b.count[k]) return false;
                    if (a.count[k] == 0) return a.extra == b.extra && a.nonClosing == b.nonClosing;
                    if (a.code[k] != b.code[k]) return false;
                }
                return a.extra == b.extra && a.nonClosing == b.nonClosing;
            };
            for (int j = 0; j < PROFILE_ROWS; ++j) ASSERT_TRUE(sameRow(p[j], kept.profile[j])) << trial << " " << g << " " << j;
            for (int j = 0; j < GAP_PROFILE_ROWS; ++j) {
                ASSERT_TRUE(sameRow(c[j], kept.gapClose[j])) << trial << " " << g << " " << j;
                ASSERT_TRUE(sameRow(o[j], kept.gapOpen[j])) << trial << " " << g << " " << j;
            }
        }
    }
}

TEST(PlaneFiller, FillsEveryPlaneAsTheStraightforwardRecurrence) {
    std::mt19937 rng(11);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 300; ++trial) {
        const int radius = trial % 5;
        Window w(settings, ws, rng, radius);
        // The same window in the profile and in the exact gap accounting.
        for (const bool exactGaps : {false, true}) {
        settings.exactGaps = exactGaps;
        SCOPED_TRACE(exactGaps ? "exact gaps" : "profile gaps");
        const int l0 = w.ws.lengths[0];
        TraceMatrix slowTrace, fastTrace;
        buildTraceMatrix(w.shell, l0, slowTrace);
        buildTraceMatrix(w.shell, l0, fastTrace);
        ScoreMatrices slow;
        PlaneFiller filler(w.ws, w.shell, w.virtualShell);
        allocate(slow, -1, w.virtualShell);
        for (int x = 0; x <= l0; ++x) {
            allocate(slow, x, w.virtualShell);
            fillPlane(x, w.ws, w.shell, slow, slowTrace);
            filler.fill(x, fastTrace);
            // Every stored cell, inside the shell or not, of this plane and
            // the one before.
            for (int px = x - 1; px <= x; ++px)
                for (int y = w.virtualShell.ylow[px]; y <= w.virtualShell.yhigh[px]; ++y)
                    for (int z = w.virtualShell.zlow[px][y]; z <= w.virtualShell.zhigh[px][y]; ++z)
                        for (int state = XYZ; state <= Z; ++state)
                            ASSERT_EQ(filler.score(px, y, z, state), slow.plane(px).at(y, z).score[state])
                                << "trial " << trial << " cell " << px << "," << y << "," << z << " state " << state;
        }
        ASSERT_EQ(fastTrace.codes, slowTrace.codes) << "trial " << trial;
        }
    }
}

}  // namespace trirefine
