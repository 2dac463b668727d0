// The range of a window's scores: the bound that decides whether a window can
// be filled in 64 bits, the refusal beyond it, and the unreachable value that
// must lose to every real alignment however negative real scores get.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "io/scoring_reader.h"
#include "realign/multi_align.h"
#include "realign/recurrence.h"
#include "realign/score_bound.h"
#include "realign/traceback.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"
#include "support/run_binary.h"
#include "support/straightforward_fill.h"

namespace trirefine {

namespace {

using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

// A scoring file with every matrix entry `entry` and the given gap values.
std::string uniformScoring(const std::string& entry, const std::string& open, const std::string& extend) {
    std::string text = "A C G T N\n";
    for (const char* r : {"A", "C", "G", "T", "N"}) {
        text += r;
        for (int k = 0; k < 5; ++k) text += " " + entry;
        text += "\n";
    }
    return text + open + "\n" + extend + "\n";
}

PairScores scoring(const std::string& text) {
    std::istringstream in(text);
    return initScores(in);
}

std::vector<std::string> rows(int n, const std::string& row) {
    return std::vector<std::string>(static_cast<std::size_t>(n), row);
}

// Groups of 2, 3 and 4 rows of AAAA; every matrix entry and both gap values
// 1000, so h = 500 and e = 1000. The largest term of every pair is RC (and
// CR): a residue against a residue (1000) plus a residue against a closing
// one (500) for each of the nA x nB pairs; every term with gap events on both
// sides is smaller (e + 250 at most). So a step scores at most 1500 x (2 x 3
// + 2 x 4 + 3 x 4) = 39000, and a chain of 4 + 4 + 4 + 3 steps 585000.
TEST(ScoreBound, UniformWindowGivesItsLargestTerms) {
    const RunSettings settings{scoring(uniformScoring("1000", "1000", "1000")), 0};
    Workspace ws(settings);
    const WindowBlock windows[3] = {reference::makeWindow(rows(2, "AAAA")), reference::makeWindow(rows(3, "AAAA")),
                                    reference::makeWindow(rows(4, "AAAA"))};
    reference::prepareWindow(ws, windows, 4);
    EXPECT_EQ(stepScoreBound(ws), 39000u);
    EXPECT_EQ(windowScoreBound(ws), 585000u);
}

// Every pair term the recurrence can read, over all rows of random windows,
// stays within the bound: the three pairs' largest magnitudes add up to at
// most stepScoreBound, also with the most extreme entries a scoring file
// can hold, and with either gap accounting.
TEST(ScoreBound, CoversEveryPairTermOfRandomWindows) {
    const std::string scorings[] = {
        uniformScoring("-2147483648", "-2147483648", "-2147483648"),
        uniformScoring("2147483647", "2147483647", "-2147483648"),
        "A C G T N\nA 7 -3 2 -8 0\nC 1 9 -6 4 -2\nG -4 3 8 -1 5\nT 2 -7 0 6 -3\nN -1 -1 -2 0 1\n-17 -4\n",
    };
    std::mt19937 rng(4242);
    RunSettings settings{scoring(scorings[0]), 0};
    Workspace ws(settings);
    for (int trial = 0; trial < 60; ++trial) {
        settings.pairScores = scoring(scorings[trial % 3]);
        const bool exact = trial % 2 == 1;  // both gap accountings
        const trirefine_test::RandomWindow rw = trirefine_test::randomWindow(rng, 10);
        WindowBlock windows[3];
        int columns = 0;
        for (int g = 0; g < 3; ++g) {
            windows[g] = reference::makeWindow(rw.groups[g]);
            if (!rw.groups[g].empty()) columns = static_cast<int>(rw.groups[g][0].size());
        }
        reference::prepareWindow(ws, windows, columns);
        const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
        std::uint64_t largest = 0;
        for (const auto& p : pairs) {
            const GroupProfiles A = groupProfiles(ws, p[0]), B = groupProfiles(ws, p[1]);
            std::uint64_t pairLargest = 0;
            for (int a = 0; a <= ws.lengths[p[0]]; ++a)
                for (int b = 0; b <= ws.lengths[p[1]]; ++b) {
                    const PairTerms t = pairTerms(a, b, A, B, settings.pairScores, exact);
                    for (const std::int64_t* v = &t.RR; v <= &t.EE; ++v)
                        pairLargest = std::max(pairLargest, static_cast<std::uint64_t>(std::llabs(*v)));
                }
            largest += pairLargest;
        }
        SCOPED_TRACE(::testing::Message() << "trial " << trial);
        EXPECT_LE(largest, stepScoreBound(ws));
        const std::uint64_t steps = static_cast<std::uint64_t>(ws.lengths[0] + ws.lengths[1] + ws.lengths[2] + 3);
        EXPECT_EQ(windowScoreBound(ws), stepScoreBound(ws) * steps);
        // The bound from the group sizes alone may only be larger: the
        // windows hold odd characters, whose closes make extra counts
        // negative.
        const int sizes[3] = {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2};
        EXPECT_LE(windowScoreBound(ws), groupSizeScoreBound(ws, sizes));
    }
}

// A window is refused only when its own bound passes 2^60. Two groups of 64
// rows of 50000 A under entries 2147483647: a step can score 64 x 64 x
// (2147483647 + 1073741823), over 100003 steps about 1.32e18: refused, with
// the run's message. 300 rows of 700 random bases (two groups of 150), the
// same entries: about 1.0e17, realigned (radius 0 keeps the gap-free rows).
TEST(ScoreBound, RefusesOnlyWindowsThatCouldOverflow) {
    const RunSettings settings{scoring(uniformScoring("2147483647", "2147483647", "2147483647")), 0};
    Workspace ws(settings);
    {
        const WindowBlock big = reference::makeWindow(rows(64, std::string(50000, 'A')));
        const WindowBlock none;
        ws.numSeqs0 = ws.numSeqs1 = 64;
        ws.numSeqs2 = 0;
        WindowBlock r0(64, SafeVector<char>()), r1(64, SafeVector<char>()), r2;
        try {
            MultiAlignOpt(ws, big, big, none, 50000, r0, r1, r2);
            ADD_FAILURE() << "the window was not refused";
        } catch (const RunError& e) {
            EXPECT_STREQ(e.what(), "Scores too large: sums could overflow 64 bits for this alignment");
            EXPECT_EQ(e.status(), 255);
        }
    }
    {
        std::mt19937 rng(3);
        std::vector<std::string> group[2];
        for (auto& g : group)
            for (int r = 0; r < 150; ++r) {
                std::string row(700, 'A');
                for (char& c : row) c = "ACGT"[rng() % 4];
                g.push_back(row);
            }
        const WindowBlock w0 = reference::makeWindow(group[0]), w1 = reference::makeWindow(group[1]), none;
        ws.numSeqs0 = ws.numSeqs1 = 150;
        ws.numSeqs2 = 0;
        WindowBlock r0(150, SafeVector<char>()), r1(150, SafeVector<char>()), r2;
        ASSERT_NO_THROW(MultiAlignOpt(ws, w0, w1, none, 700, r0, r1, r2));
        const std::string first(r0[0].rbegin(), r0[0].rend());
        EXPECT_EQ(first, group[0][0]);
    }
}

// The same figures as a whole run: 300 records of 700 random bases, the tree
// two caterpillars of 150 joined at the root (whose groups are the two
// halves), every entry 2147483647, radius 0. Each window's bound stays near
// 1e17, well inside 2^60, so the run ends normally and, the shell being the
// current path alone, writes the gap-free rows back unchanged.
TEST(ScoreBound, LargeScoresOnThreeHundredRecordsRunToTheEnd) {
    const int n = 300, half = 150, columns = 700;
    std::mt19937 rng(5);
    std::string fasta, rfn, err, left, right;
    std::vector<std::string> name;
    for (int s = 0; s < n; ++s) {
        name.push_back(">s" + std::to_string(s));
        std::string row(static_cast<std::size_t>(columns), 'A');
        for (char& c : row) c = "ACGT"[rng() % 4];
        fasta += name.back() + "\n" + row + "\n";
        rfn += name.back() + "\n";
        for (int c = 0; c < columns; c += 75) rfn += row.substr(static_cast<std::size_t>(c), 75) + "\n";
        err += name.back() + "\n";
    }
    // A caterpillar ((((a,b),c),d)...) closes (a,b), then adds one leaf per
    // node: group 0 is the new leaf, group 1 the leaves so far, last first.
    std::string tree[2];
    std::string nodes;
    std::vector<int> listed[2];
    auto groupText = [&](const std::vector<int>& g0, const std::vector<int>& g1) {
        std::vector<bool> in(static_cast<std::size_t>(n), false);
        std::string text = "Alignment Groups:\nGroup 0\n";
        for (int s : g0) text += name[static_cast<std::size_t>(s)] + " ", in[static_cast<std::size_t>(s)] = true;
        text += "\n\nGroup 1\n";
        for (int s : g1) text += name[static_cast<std::size_t>(s)] + " ", in[static_cast<std::size_t>(s)] = true;
        text += "\n\nGroup 2\n";
        for (int s = 0; s < n; ++s)
            if (!in[static_cast<std::size_t>(s)]) text += name[static_cast<std::size_t>(s)] + " ";
        return text + "\n\n";
    };
    for (int c = 0; c < 2; ++c) {
        const int first = c * half;
        tree[c] = "s" + std::to_string(first);
        listed[c] = {first};
        for (int s = first + 1; s < first + half; ++s) {
            tree[c] = "(" + tree[c] + ",s" + std::to_string(s) + ")";
            nodes += groupText({s}, listed[c]);
            listed[c].insert(listed[c].begin(), s);
        }
    }
    nodes += groupText(listed[1], listed[0]);
    const std::string treeText = "(" + tree[0] + "," + tree[1] + ");";
    err += "\nThe tree is: " + treeText + "\n" + nodes;

    TempDir dir;
    const std::string aln = dir.write("aln.fa", fasta).string();
    const std::string nwk = dir.write("tree.nwk", treeText + "\n").string();
    const std::string sc = dir.write("scores.txt", uniformScoring("2147483647", "2147483647", "2147483647")).string();
    const RunResult r = runBinary({aln, nwk, sc, "0"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err == err) << "standard error differs; its last 200 bytes:\n"
                              << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    EXPECT_TRUE(readFile(dir.path("aln.fa.rfn")) == std::optional<std::string>(rfn));
}

// Two rows a = A-A and b = AAA, every entry (gap values too) -2147483648, so
// h = -1073741824 = H and a residue pair scores 2H. AA- against AAA scores
// 2H + 2H + H (a gap opens against b's last A) = 5H; A-A pays 2H + H + 2H + H
// (its gap opens and closes) = 6H, -AA likewise 6H. Real scores fall far
// below -1e9 here, and a cell no alignment reaches must still lose: the
// refined row is AA- at radius 1 and 2.
TEST(UnreachableScore, LosesToEveryRealAlignmentEndToEnd) {
    const std::string scoringText = uniformScoring("-2147483648", "-2147483648", "-2147483648");
    for (const char* radius : {"1", "2"}) {
        SCOPED_TRACE(::testing::Message() << "radius " << radius);
        TempDir dir;
        const std::string aln = dir.write("aln.fa", ">a\nA-A\n>b\nAAA\n").string();
        const std::string nwk = dir.write("tree.nwk", "(a,b);\n").string();
        const std::string sc = dir.write("scores.txt", scoringText).string();
        const RunResult r = runBinary({aln, nwk, sc, radius});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err,
                  ">a\n>b\n\nThe tree is: (a,b);\n"
                  "Alignment Groups:\nGroup 0\n>b \n\nGroup 1\n>a \n\nGroup 2\n\n\n");
        EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(">a\nAA-\n>b\nAAA\n"));
    }
}

}  // namespace

}  // namespace trirefine
