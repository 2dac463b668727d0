// The fast plane fill and pair scorer against the straightforward fillPlane
// and pairTerms: identical scores in every stored cell and identical trace
// codes, on random windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/scoring_reader.h"
#include "realign/compaction.h"
#include "realign/multi_align.h"
#include "realign/pair_scorer.h"
#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/score_bound.h"
#include "realign/compact_group.h"
#include "realign/shell.h"
#include "realign/shell_runs.h"
#include "realign/traceback.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"
#include "support/score_planes.h"
#include "support/straightforward_fill.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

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

// A window of `rows` rows over `columns` columns, gaps in runs (a run starts
// or ends at `toggle` percent of the columns), with the odd non-residue
// character.
WindowBlock randomWindow(std::mt19937& rng, int rows, int columns, int toggle = 25) {
    const char alphabet[] = "ACGTNACGTacgX";
    std::uniform_int_distribution<int> letter(0, 12), percent(0, 99);
    WindowBlock w(static_cast<std::size_t>(rows), SafeVector<char>(static_cast<std::size_t>(columns), '-'));
    for (int r = 0; r < rows; ++r) {
        bool gap = false;
        for (int c = 0; c < columns; ++c) {
            if (percent(rng) < toggle) gap = !gap;
            w[r][c] = gap ? '-' : alphabet[letter(rng)];
        }
    }
    return w;
}

struct Window {
    Workspace& ws;
    WindowBlock windows[3];
    CompactBlock compact[3];
    Path points;
    Shell shell, virtualShell;
    ShellRuns runs, virtualRuns;

    // Reuses the workspace's tables, as consecutive windows do.
    Window(RunSettings& settings, Workspace& workspace, std::mt19937& rng, int radius, int maxColumns = 14,
           int toggle = 25)
        : ws(workspace) {
        settings.pairScores = randomScores(rng);
        settings.radius = radius;
        std::uniform_int_distribution<int> rows(0, 4), columns(0, maxColumns);
        const int width = columns(rng);
        int* numSeqs[3] = {&ws.numSeqs0, &ws.numSeqs1, &ws.numSeqs2};
        for (int g = 0; g < 3; ++g) {
            *numSeqs[g] = rows(rng);
            windows[g] = randomWindow(rng, *numSeqs[g], width, toggle);
            compact[g] = makeCompactBlock(*numSeqs[g]);
            computeCopyMultiAlign(windows[g], compact[g], *numSeqs[g], width, ws.lengths[g]);
        }
        computePoints(windows[0], windows[1], windows[2], {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2},
                      width, points);
        computeShell(points, ws.lengths, radius, shell);
        computeVirtualShell(points, ws.lengths, radius, virtualShell);
        runs = ShellRuns(points, ws.lengths, radius, false);
        virtualRuns = ShellRuns(points, ws.lengths, radius, true);
        computeProfile(compact[0], ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, ws.numSeqs0, ws.lengths[0]);
        computeProfile(compact[1], ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, ws.numSeqs1, ws.lengths[1]);
        computeProfile(compact[2], ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, ws.numSeqs2, ws.lengths[2]);
        // The groups' counts, from which the realigner's readers take the
        // rows instead (see fromCounts()).
        for (int g = 0; g < 3; ++g) {
            std::vector<const char*> rows;
            for (int r = 0; r < *numSeqs[g]; ++r) rows.push_back(windows[g][r].data());
            ws.compacted[g].build(GroupWindow{rows.data(), *numSeqs[g], width});
        }
    }

    // Group g's tables, or (fromCounts) the counts its rows follow from.
    GroupProfiles profiles(int g, bool fromCounts) const {
        GroupProfiles p = groupProfiles(ws, g);
        if (fromCounts) p.counts = &ws.compacted[g].counts();
        return p;
    }
};

}  // namespace

// Scorers read the groups' tables or take the rows from the groups' counts,
// as the realigner's do; pairTerms reads the tables computeProfile wrote.
// The score bound is the same either way.
TEST(PairScorer, EqualsTheProfileScoreFunctions) {
    std::mt19937 rng(7);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 200; ++trial) {
        Window w(settings, ws, rng, 1);
        const std::uint64_t fromTables = stepScoreBound(w.ws);
        w.ws.rowsFromCounts = true;
        ASSERT_EQ(stepScoreBound(w.ws), fromTables) << "trial " << trial;
        w.ws.rowsFromCounts = false;
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        for (const bool fromCounts : {false, true})
        for (const auto& pair : pairs) {
            if (fromCounts && trial % 3 != 0) continue;  // (a third of the trials: the test is long)
            SCOPED_TRACE(fromCounts ? "rows from the counts" : "rows from the tables");
            const GroupProfiles A = w.profiles(pair[0], fromCounts), B = w.profiles(pair[1], fromCounts);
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
                // Every build of the range kernel, both widths, sums in
                // floats, in doubles and in integers, on every range of b
                // (ranges longer than a vector included), and the zeros it
                // writes after a range's last entry.
                // A scorer that shares B's side with another one (made
                // against a different A) too.
                const PairScorer donor(B, lb, B, lb, w.ws.settings.pairScores, exactGaps);
                for (const KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512})
                for (const PairScorer::Sums sums : {PairScorer::Sums::Floats, PairScorer::Sums::Doubles, PairScorer::Sums::Integers})
                for (const bool shared : {false, true}) {
                    if (!kernelAvailable(isa)) continue;
                    const PairScorer ranged = shared ? PairScorer(A, la, donor, isa, sums)
                                                     : PairScorer(A, la, B, lb, w.ws.settings.pairScores, exactGaps, isa, sums);
                    // The windows' counts are small: each kind is exact.
                    ASSERT_EQ(ranged.sums(), sums);
                    std::vector<std::int64_t> wide(13 * (static_cast<std::size_t>(lb) + 17));
                    std::vector<std::int32_t> narrow(wide.size());
                    std::int64_t* wideOut[13];
                    std::int32_t* narrowOut[13];
                    for (int t = 0; t < 13; ++t) {
                        wideOut[t] = wide.data() + t * (lb + 17);
                        narrowOut[t] = narrow.data() + t * (lb + 17);
                    }
                    for (int a = 0; a <= la; ++a)
                        for (int lo = 0; lo <= lb; ++lo)
                            for (int hi = lo; hi <= lb; ++hi) {
                                std::fill(wide.begin(), wide.end(), 0x5a5a5a5a5a5a5a5a);
                                std::fill(narrow.begin(), narrow.end(), 0x5a5a5a5a);
                                const PairScorer::Range r64 = ranged.terms(a, lo, hi, wideOut);
                                const PairScorer::Range r32 = ranged.terms(a, lo, hi, narrowOut);
                                // The slots after the last entry are zeros.
                                for (int t = 0; t < 13; ++t)
                                    for (int k = hi - lo + 1; k <= hi - lo + PairScorer::ZEROED; ++k) {
                                        ASSERT_EQ(wideOut[t][k], 0) << "term " << t << " slot " << k;
                                        ASSERT_EQ(narrowOut[t][k], 0) << "term " << t << " slot " << k;
                                    }
                                std::int64_t least = INT64_MAX, most = INT64_MIN;
                                for (int b = lo; b <= hi; ++b) {
                                    const PairTerms want = pairTerms(a, b, A, B, w.ws.settings.pairScores, exactGaps);
                                    const std::int64_t* wv = &want.RR;
                                    for (int t = 0; t < 13; ++t) {
                                        ASSERT_EQ(wideOut[t][b - lo], wv[t])
                                            << "trial " << trial << " isa " << static_cast<int>(isa)
                                            << " sums " << static_cast<int>(sums) << (shared ? " shared" : "")
                                            << " term " << t
                                            << " at " << a << "," << b << " of " << lo << ".." << hi;
                                        ASSERT_EQ(narrowOut[t][b - lo], static_cast<std::int32_t>(wv[t]));
                                        least = std::min(least, wv[t]);
                                        most = std::max(most, wv[t]);
                                    }
                                }
                                ASSERT_EQ(r64.least, least);
                                ASSERT_EQ(r64.most, most);
                                ASSERT_EQ(r32.least, least);
                                ASSERT_EQ(r32.most, most);
                            }
                }
            }
        }
    }
}

// Row a of group 0 against ranges of groups 1 and 2 in one call (row a
// reduced once for both): every term of both ranges, the zeros after them
// and their least and largest equal pairTerms. The scorers' sums in floats,
// doubles or integers, alike or not (then the call falls back to one range
// at a time), with every kernel.
TEST(PairScorer, TwoRangesOfOneRowEqualTheProfileScoreFunctions) {
    std::mt19937 rng(17);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 60; ++trial) {
        Window w(settings, ws, rng, 1);
        for (const bool fromCounts : {false, true}) {
        SCOPED_TRACE(fromCounts ? "rows from the counts" : "rows from the tables");
        const GroupProfiles A = w.profiles(0, fromCounts), B1 = w.profiles(1, fromCounts),
                            B2 = w.profiles(2, fromCounts);
        const int la = w.ws.lengths[0], l1 = w.ws.lengths[1], l2 = w.ws.lengths[2];
        const PairScores& ps = w.ws.settings.pairScores;
        for (const bool exactGaps : {false, true})
        for (const KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512})
        for (const int sums : {0, 1, 2, 3, 4, 5, 6, 7, 8}) {
            if (!kernelAvailable(isa)) continue;
            const PairScorer first(A, la, B1, l1, ps, exactGaps, isa, static_cast<PairScorer::Sums>(sums % 3));
            const PairScorer second(A, la, B2, l2, ps, exactGaps, isa, static_cast<PairScorer::Sums>(sums / 3));
            const int stride = std::max(l1, l2) + 17;
            std::vector<std::int32_t> out(26 * static_cast<std::size_t>(stride));
            std::int32_t* out1[13];
            std::int32_t* out2[13];
            for (int t = 0; t < 13; ++t) out1[t] = out.data() + t * stride, out2[t] = out.data() + (13 + t) * stride;
            for (int a = 0; a <= la; ++a)
                for (int lo = 0; lo <= l1; ++lo)
                    for (int lo2 = 0; lo2 <= l2; ++lo2) {
                        const int hi = std::min(l1, lo + a % 3 + lo2 % 2), hi2 = std::min(l2, lo2 + lo % 4);
                        std::fill(out.begin(), out.end(), 0x5a5a5a5a);
                        const auto ranges = first.terms(a, lo, hi, out1, second, lo2, hi2, out2);
                        const struct {
                            const GroupProfiles& B;
                            int lo, hi;
                            std::int32_t* const* out;
                            PairScorer::Range range;
                        } sides[2] = {{B1, lo, hi, out1, ranges.first}, {B2, lo2, hi2, out2, ranges.second}};
                        for (const auto& side : sides) {
                            std::int64_t least = INT64_MAX, most = INT64_MIN;
                            for (int b = side.lo; b <= side.hi; ++b) {
                                const PairTerms want = pairTerms(a, b, A, side.B, ps, exactGaps);
                                const std::int64_t* wv = &want.RR;
                                for (int t = 0; t < 13; ++t) {
                                    ASSERT_EQ(side.out[t][b - side.lo], static_cast<std::int32_t>(wv[t]))
                                        << "trial " << trial << " isa " << static_cast<int>(isa) << " sums " << sums
                                        << " term " << t << " at " << a << "," << b;
                                    least = std::min(least, wv[t]);
                                    most = std::max(most, wv[t]);
                                }
                            }
                            for (int t = 0; t < 13; ++t)
                                for (int k = side.hi - side.lo + 1; k <= side.hi - side.lo + PairScorer::ZEROED; ++k)
                                    ASSERT_EQ(side.out[t][k], 0) << "term " << t << " slot " << k;
                            ASSERT_EQ(side.range.least, least);
                            ASSERT_EQ(side.range.most, most);
                        }
                    }
        }
    }
    }
}

// Counts and scores so large that sums in doubles would round (terms up to
// 2^61): the range kernel must take its integer sums, term for term equal
// to pairTerms in 64 bits. Smaller ones (terms up to about 2^29), which
// floats would round and doubles hold: it must take doubles.
TEST(PairScorer, HugeCountsAndScoresKeepTheIntegerSums) {
    struct Case {
        std::int32_t countA, countB, score;
        PairScorer::Sums sums;
    };
    for (const Case k : {Case{1 << 16, 1 << 15, 1 << 24, PairScorer::Sums::Integers},
                         Case{1 << 8, 1 << 7, 1 << 10, PairScorer::Sums::Doubles}}) {
    PairScores ps{};
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j) ps[i][j] = (i == 7 && j == 7) ? 0 : k.score + 977 * i - 131 * j;
    const int length = 11;
    const auto tables = [&](std::int32_t n, int seed) {
        std::vector<ProfileTable> t;
        t.emplace_back(PROFILE_ROWS, ProfileRow{});
        t.emplace_back(GAP_PROFILE_ROWS, ProfileRow{});
        t.emplace_back(GAP_PROFILE_ROWS, ProfileRow{});
        std::mt19937 rng(static_cast<unsigned>(seed));
        std::uniform_int_distribution<std::int32_t> part(0, n);
        for (int j = 0; j <= length; ++j)
            for (ProfileTable& table : t) {
                ProfileRow& row = table[j];
                int entries = 0;
                for (int code = 0; code < NUM_CODES; ++code) {
                    const std::int32_t c = part(rng) % 3 == 0 ? 0 : part(rng);
                    if (c == 0) continue;
                    row.count[entries] = c;
                    row.code[entries] = static_cast<std::int8_t>(code);
                    ++entries;
                }
                if (entries < NUM_CODES) row.count[entries] = 0;
                row.extra = part(rng);
                row.nonClosing = part(rng);
            }
        t[0][GAP_PROFILE_ROW].count[0] = n;
        t[0][GAP_PROFILE_ROW].code[0] = CODE_EXTEND;
        return t;
    };
    const std::vector<ProfileTable> a = tables(k.countA, 1), b = tables(k.countB, 2);
    const GroupProfiles A{a[0], a[1], a[2]}, B{b[0], b[1], b[2]};
    for (const bool exactGaps : {false, true})
        for (const KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512}) {
            if (!kernelAvailable(isa)) continue;
            const PairScorer scorer(A, length, B, length, ps, exactGaps, isa);
            ASSERT_EQ(scorer.sums(), k.sums);
            std::vector<std::int64_t> out(13 * 32);
            std::int64_t* terms[13];
            for (int t = 0; t < 13; ++t) terms[t] = out.data() + 32 * t;
            for (int x = 0; x <= length; ++x) {
                scorer.terms(x, 0, length, terms);
                for (int y = 0; y <= length; ++y) {
                    const PairTerms want = pairTerms(x, y, A, B, ps, exactGaps);
                    const std::int64_t* wv = &want.RR;
                    for (int t = 0; t < 13; ++t)
                        ASSERT_EQ(terms[t][y], wv[t]) << "isa " << static_cast<int>(isa) << (exactGaps ? " exact" : "")
                                                      << " score " << k.score << " term " << t << " at " << x << "," << y;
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

// The kernels this build and this processor can run.
std::vector<KernelIsa> kernels() {
    std::vector<KernelIsa> all;
    for (KernelIsa isa : {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512})
        if (kernelAvailable(isa)) all.push_back(isa);
    return all;
}

const char* nameOf(KernelIsa isa) {
    return isa == KernelIsa::Avx512 ? "avx512" : isa == KernelIsa::Avx2 ? "avx2" : "baseline";
}

// Every kernel and both score widths against fillPlane, plane by plane. With
// 64-bit scores every stored cell and every trace code is equal. With 32-bit
// scores every cell that fillPlane reaches has its score, the trace code
// agrees on the field of every state reached at its cell, and every other
// cell reads UNREACHABLE_SCORE.
namespace {
void expectFillsAsTheStraightforwardRecurrence(RunSettings& settings, Window& w, int trial) {
    // The same window in the profile and in the exact gap accounting.
    for (const bool exactGaps : {false, true}) {
        settings.exactGaps = exactGaps;
        const int l0 = w.ws.lengths[0];
        TraceMatrix slowTrace;
        buildTraceMatrix(w.shell, l0, slowTrace);
        ScoreMatrices slow;
        allocate(slow, -1, w.virtualShell);
        std::vector<std::vector<ScoreCell>> slowCells;  // [x + 1]: plane x's cells in layout order
        for (int x = 0; x <= l0; ++x) {
            allocate(slow, x, w.virtualShell);
            fillPlane(x, w.ws, w.shell, slow, slowTrace);
            slowCells.push_back(slow.plane(x).cells);
        }
        const auto slowScore = [&](int x, int y, int z, int state) {
            if (x < 0) return UNREACHABLE_SCORE;
            SafeVector<std::int64_t> rowBase;
            w.virtualShell.layOut(x, rowBase);
            return slowCells[static_cast<std::size_t>(x)][static_cast<std::size_t>(rowBase[y] + z)].score[state];
        };
        const auto reached = [](std::int64_t score) { return score > UNREACHABLE_SCORE / 2; };

        for (KernelIsa isa : kernels()) {
            SCOPED_TRACE(std::string(nameOf(isa)) + (exactGaps ? ", exact gaps" : ", profile gaps") + ", trial " +
                         std::to_string(trial));
            TraceMatrix trace64, trace32;
            buildTraceMatrix(w.shell, l0, trace64);
            buildTraceMatrix(w.runs, trace32);
            PlaneFiller<std::int64_t> wide(w.ws, w.runs, w.virtualRuns, isa);
            PlaneFiller<std::int32_t> narrow(w.ws, w.runs, w.virtualRuns, isa);
            for (int x = 0; x <= l0; ++x) {
                ASSERT_TRUE(wide.fill(x, trace64));
                ASSERT_TRUE(narrow.fill(x, trace32)) << "plane " << x;
                // Every stored cell, inside the shell or not, of this
                // plane and the one before.
                for (int px = x - 1; px <= x; ++px)
                    for (int y = w.virtualShell.ylow[px]; y <= w.virtualShell.yhigh[px]; ++y)
                        for (int z = w.virtualShell.zlow[px][y]; z <= w.virtualShell.zhigh[px][y]; ++z)
                            for (int state = XYZ; state <= Z; ++state) {
                                const std::int64_t want = slowScore(px, y, z, state);
                                ASSERT_EQ(wide.score(px, y, z, state), want)
                                    << "cell " << px << "," << y << "," << z << " state " << state;
                                ASSERT_EQ(narrow.score(px, y, z, state), reached(want) ? want : UNREACHABLE_SCORE)
                                    << "32-bit, cell " << px << "," << y << "," << z << " state " << state;
                            }
            }
            ASSERT_EQ(trace64.codes, slowTrace.codes);
            for (int x = 0; x <= l0; ++x)
                for (int y = w.shell.ylow[x]; y <= w.shell.yhigh[x]; ++y)
                    for (int z = w.shell.zlow[x][y]; z <= w.shell.zhigh[x][y]; ++z)
                        for (int state = XYZ; state <= Z; ++state) {
                            if (!reached(slowScore(x, y, z, state))) continue;
                            ASSERT_EQ(previousState(state, trace32.at(x, y, z)),
                                      previousState(state, slowTrace.at(x, y, z)))
                                << "32-bit, cell " << x << "," << y << "," << z << " state " << state;
                        }
        }
    }
}
}  // namespace

TEST(PlaneFiller, FillsEveryPlaneAsTheStraightforwardRecurrence) {
    std::mt19937 rng(11);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 300; ++trial) {
        Window w(settings, ws, rng, trial % 5);
        expectFillsAsTheStraightforwardRecurrence(settings, w, trial);
        if (HasFatalFailure()) return;
    }
}

// Groups with few gaps: the path runs straight for long stretches, and a
// plane then has the rows of the plane its storage held before, moved, so
// the fill moves that plane's layout and keeps its halo rather than setting
// it again; the trace's layout and the walk likewise take a plane's rows
// from the plane next to it. The walk over the shell's runs, through the
// codes of the fill, goes as the walk over the shell held row by row, from
// every end state.
TEST(PlaneFiller, StraightStretchesFillAndWalkAsTheStraightforwardOnes) {
    std::mt19937 rng(31);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    int moved = 0, reached = 0;  // planes laid out like the plane two before; walks to the origin
    for (int trial = 0; trial < 60; ++trial) {
        Window w(settings, ws, rng, trial % 5, 40, 2);
        int dy = 0, dz = 0;
        for (int x = 2; x <= w.ws.lengths[0]; ++x) moved += w.virtualRuns.sameRows(x, x - 2, dy, dz);
        expectFillsAsTheStraightforwardRecurrence(settings, w, trial);
        if (HasFatalFailure()) return;

        TraceMatrix byRuns, byRows;
        buildTraceMatrix(w.runs, byRuns);
        buildTraceMatrix(w.shell, w.ws.lengths[0], byRows);
        PlaneFiller<std::int64_t> filler(w.ws, w.runs, w.virtualRuns);
        for (int x = 0; x <= w.ws.lengths[0]; ++x) ASSERT_TRUE(filler.fill(x, byRuns));
        byRows.codes = byRuns.codes;  // one layout (checked above)
        for (int state = XYZ; state <= Z; ++state) {
            bool okRows = false, okRuns = false;
            const Columns expected = walkTrace(byRows, &w.shell, state, w.ws, okRows);
            const Columns walked = walkTrace(byRuns, w.runs, state, w.ws, okRuns);
            ASSERT_EQ(okRuns, okRows) << "trial " << trial << ", end state " << state;
            ASSERT_TRUE(walked == expected) << "trial " << trial << ", end state " << state;
            reached += okRows && !expected.empty();
        }
    }
    EXPECT_GT(moved, 200);
    EXPECT_GT(reached, 60);
}

// Rows of every length around the kernels' vector widths (4, 8 and 16
// lanes): a row's cells are computed a vector at a time, state Z carried
// from one vector into the next, the lanes past its end dropped, and its
// codes written up to the plane's end and no further. The planes' halo
// (where rows are long, set range by range before the fill, but for the
// cells that the row before stores past its end) is checked cell by cell
// with the rest.
TEST(PlaneFiller, RowsAroundTheVectorWidthsFillAsTheStraightforwardRecurrence) {
    std::mt19937 rng(23);
    RunSettings settings{PairScores{}, 0};
    Workspace ws(settings);
    std::vector<bool> seen(64, false);  // the row lengths met
    // Planes of a few cells a row are set whole before the fill, the others
    // only on their halo: both kinds must occur.
    bool narrowPlanes = false, widePlanes = false;
    for (int trial = 0; trial < 40; ++trial) {
        Window w(settings, ws, rng, 1 + trial % 18, 44);
        for (int x = 0; x <= w.ws.lengths[0]; ++x) {
            for (int y = w.shell.ylow[x]; y <= w.shell.yhigh[x]; ++y) {
                const int cells = w.shell.zhigh[x][y] - w.shell.zlow[x][y] + 1;
                if (cells < 64) seen[static_cast<std::size_t>(cells)] = true;
            }
            std::int64_t cells = 0;
            const int rows = w.virtualShell.yhigh[x] - w.virtualShell.ylow[x] + 1;
            for (int y = w.virtualShell.ylow[x]; y <= w.virtualShell.yhigh[x]; ++y)
                cells += w.virtualShell.zhigh[x][y] - w.virtualShell.zlow[x][y] + 1;
            (cells < 16 * rows ? narrowPlanes : widePlanes) = true;
        }
        expectFillsAsTheStraightforwardRecurrence(settings, w, trial);
        if (HasFatalFailure()) return;
    }
    for (const int lanes : {4, 8, 16})
        for (const int cells : {1, lanes - 1, lanes, lanes + 1, 2 * lanes + 1})
            EXPECT_TRUE(seen[static_cast<std::size_t>(cells)]) << "no row of " << cells << " cells";
    EXPECT_TRUE(narrowPlanes);
    EXPECT_TRUE(widePlanes);
}

// A window long enough for the 32-bit fill to move its values to new offsets
// many times, and scores so large that it must give way to 64-bit scores:
// the realigned window is that of the 64-bit fill either way.
TEST(PlaneFiller, ThirtyTwoBitFillRebasesOrGivesWayWithTheSameOutput) {
    using trirefine_test::relatedRows;
    using trirefine_test::scaledScores;
    std::mt19937 rng(5);
    const int columns = 700;
    std::string root(columns, 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    std::vector<std::string> groups[3];
    for (auto& g : groups) g = relatedRows(rng, root, 6);
    const WindowBlock windows[3] = {reference::makeWindow(groups[0]), reference::makeWindow(groups[1]),
                                    reference::makeWindow(groups[2])};
    struct Case {
        int scale;
        bool holds;  // the 32-bit fill proves every plane
        bool rebases;
    };
    for (const Case c : {Case{1, true, false}, Case{100, true, true}, Case{5000, false, false}}) {
        SCOPED_TRACE("scale " + std::to_string(c.scale));
        RunSettings settings{scaledScores(c.scale), 4};
        Workspace ws(settings);
        const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
        const ShellRuns runs(w.points, ws.lengths, settings.radius, false);
        const ShellRuns virtualRuns(w.points, ws.lengths, settings.radius, true);
        TraceMatrix trace;
        buildTraceMatrix(runs, trace);
        PlaneFiller<std::int32_t> narrow(ws, runs, virtualRuns);
        bool holds = true;
        for (int x = 0; x <= ws.lengths[0] && holds; ++x) holds = narrow.fill(x, trace);
        EXPECT_EQ(holds, c.holds);
        EXPECT_EQ(narrow.rebases() > 0, c.rebases) << narrow.rebases();

        std::vector<std::string> rows[2];
        for (const ScoreWidth width : {ScoreWidth::Auto, ScoreWidth::Bits64}) {
            settings.kernel.width = width;
            WindowBlock results[3];
            for (int g = 0; g < 3; ++g) results[g] = WindowBlock(windows[g].size(), SafeVector<char>());
            MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, results[0], results[1], results[2]);
            for (const WindowBlock& block : results)
                for (const SafeVector<char>& row : block) rows[width == ScoreWidth::Bits64].emplace_back(row.begin(), row.end());
        }
        EXPECT_EQ(rows[0], rows[1]);
    }
}

}  // namespace trirefine
