// End-to-end runs of the trirefine binary whose refined alignments are worked
// out by hand: the .rfn file, standard error and the exit status are compared
// byte for byte.
//
// All runs use one scoring file: 10 for a match, -5 for a mismatch, gap
// opening -40 and extension -3. So h = -20 is paid by a residue where a gap
// opens against it and again where it closes, e = -3 per residue against a
// continuing gap; gap events against each other score 0, -250 or -500. For
// sequences without internal gaps a pair term is the plain sum of pair
// scores, and the score of an alignment is its sum of pairs.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/alignment_checks.h"
#include "support/run_binary.h"

namespace trirefine {

namespace {

using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

const char* const SCORING =
    "A C G T N\n"
    "A 10 -5 -5 -5 -5\n"
    "C -5 10 -5 -5 -5\n"
    "G -5 -5 10 -5 -5\n"
    "T -5 -5 -5 10 -5\n"
    "N -5 -5 -5 -5 -5\n"
    "-40 -3\n";

struct Record {
    std::string header;
    std::string row;
};

// FASTA as the writer lays it out: 75 characters per line, and a row whose
// length is a multiple of 75 followed by an empty line.
std::string fasta(const std::vector<Record>& records) {
    std::string text;
    for (const Record& r : records) {
        text += r.header + "\n";
        for (std::size_t i = 0; i < r.row.size(); ++i) {
            text += r.row[i];
            if ((i + 1) % 75 == 0) text += '\n';
        }
        text += '\n';
    }
    return text;
}

// The progress text of a node: its three groups, each member's header
// followed by a blank, each group ended by an empty line.
std::string groups(const std::vector<std::string>& g0, const std::vector<std::string>& g1,
                   const std::vector<std::string>& g2) {
    std::string text = "Alignment Groups:\n";
    const std::vector<std::string>* all[3] = {&g0, &g1, &g2};
    for (int g = 0; g < 3; ++g) {
        text += "Group " + std::to_string(g) + "\n";
        for (const std::string& h : *all[g]) text += h + " ";
        text += "\n\n";
    }
    return text;
}

struct Expected {
    std::string rfn;
    std::string err;
};

void runAndCompare(const std::vector<Record>& input, const std::string& tree, int radius, const Expected& expected,
                   const std::vector<std::string>& options = {}) {
    TempDir dir;
    const std::string inputText = fasta(input);
    const std::string aln = dir.write("aln.fa", inputText).string();
    const std::string nwk = dir.write("tree.nwk", tree + "\n").string();
    const std::string scoring = dir.write("scoring.txt", SCORING).string();
    std::vector<std::string> args = options;
    for (const std::string& a : {aln, nwk, scoring, std::to_string(radius)}) args.push_back(a);
    const RunResult r = runBinary(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, expected.err);
    const auto rfn = readFile(dir.path("aln.fa.rfn"));
    ASSERT_TRUE(rfn.has_value());
    EXPECT_EQ(*rfn, expected.rfn);
    EXPECT_TRUE(trirefine_test::refinedAlignmentKeepsResidues(inputText, *rfn));
}

// Four sequences and the tree ((s1,s0),(s2,s3)): three nodes, ({s0}, {s1},
// {s2, s3}), ({s3}, {s2}, {s0, s1}) and ({s3, s2}, {s0, s1}, none).
//
// s0 holds ACGT behind a leading gap, the others ACGTA. Node 0 realigns s0
// against s1 and {s2, s3}. s1, s2 and s3 are identical, so their pairs score
// at most 5 matches each, reached only with no gap between them. s0 has four
// residues against five, so each of its three pairs pays at least one h; at
// most 4 matches. Both bounds are met only by ACGT- (matches, then one gap
// that opens at the end and never closes): 4 x 50 - 20 - 40 + 20 = 160,
// where the current alignment -ACGT scores -80. Its path (1,1,1), (2,2,2),
// (3,3,3), (4,4,4), (4,5,5) is within 1 of the current path (0,1,1),
// (1,2,2), ... so radius 1 finds it. Nodes 1 and 2 then find every pair at
// its bound already (s0's one gap against the others' last A is an opening
// at the end) and keep the alignment. With radius 0 the shell is the current
// path alone and nothing moves.
TEST(RealignRun, FourSequencesOverThreeNodes) {
    const std::vector<Record> input = {{">s0", "-ACGT"}, {">s1", "ACGTA"}, {">s2", "ACGTA"}, {">s3", "ACGTA"}};
    const std::string err = ">s0\n>s1\n>s2\n>s3\n\nThe tree is: ((s1,s0),(s2,s3));\n" +
                            groups({">s0"}, {">s1"}, {">s2", ">s3"}) + groups({">s3"}, {">s2"}, {">s0", ">s1"}) +
                            groups({">s3", ">s2"}, {">s0", ">s1"}, {});
    {
        SCOPED_TRACE("radius 1");
        runAndCompare(input, "((s1,s0),(s2,s3));", 1,
                      {fasta({{">s0", "ACGT-"}, {">s1", "ACGTA"}, {">s2", "ACGTA"}, {">s3", "ACGTA"}}), err});
    }
    {
        SCOPED_TRACE("radius 0");
        runAndCompare(input, "((s1,s0),(s2,s3));", 0, {fasta(input), err});
    }
}

// Groups 0 and 1 are gaps only, and group 2's third column is a gap: the
// window keeps no column of groups 0 and 1 and three of group 2, lengths
// (0, 0, 3). The lattice is the line (0, 0, z), only Z is reachable, the end
// state is Z and the walk is Z, Z, Z: groups 0 and 1 receive three '-', and
// the column that was '-' in every row is gone.
TEST(RealignRun, WindowWithOnlyGroupTwoColumns) {
    const std::vector<Record> input = {{">s0", "----"}, {">s1", "----"}, {">s2", "AC-G"}};
    runAndCompare(input, "(s0,s1);", 0,
                  {fasta({{">s0", "---"}, {">s1", "---"}, {">s2", "ACG"}}),
                   ">s0\n>s1\n>s2\n\nThe tree is: (s0,s1);\n" + groups({">s1"}, {">s0"}, {">s2"})});
}

// Two sequences, tree (s0,s1): one node, group 0 = s1, group 1 = s0 and an
// empty group 2, so only the states XY, X and Y (and their pair XY) count.
// s1 = GA-TACA holds GATACA against s0's GATTACA: its gap faces either T,
// and both alignments score 6 matches + h (open) + h (close) = 20. The tie
// is decided at (4, 5) in state XY: from XY at (3, 4) (gap against the first
// T: GA-T/GATT, -10, plus A:A 10) and from Y at (3, 4) (GAT-/GATT, 10, plus
// the closing A:A 10 - 20) both give 0, and max4 prefers its third
// candidate (Y) to its second (XY). The walk goes on from Y at (3, 4) to XY
// at (3, 3): the gap faces the second T.
TEST(RealignRun, EmptyThirdGroupRealignsThePair) {
    const std::vector<Record> input = {{">s0", "GATTACA"}, {">s1", "GA-TACA"}};
    runAndCompare(input, "(s0,s1);", 1,
                  {fasta({{">s0", "GATTACA"}, {">s1", "GAT-ACA"}}),
                   ">s0\n>s1\n\nThe tree is: (s0,s1);\n" + groups({">s1"}, {">s0"}, {})});
}

std::string randomBases(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
}

// More than one window. s1 and s2 are the same gap-free sequence B; s0 is B
// without the A at column k (0-based), written with its gap four columns
// early: B[..k-5], '-', B[k-4..k-1] = ACGT, B[k+1..].
//
// Windows are cut every 50000 columns; s0 gets its one gap column back only
// in the window that holds k. The best alignment of that window puts s0's
// gap exactly against B[k]: it is the only column whose removal leaves s0's
// residues (B[k-1] = T and B[k+1] = C differ from A), so every pair is at its
// match bound with one gap of s0; a gap anywhere else costs mismatches. The
// move is one column on the axis of s0, within radius 1. The other windows
// are identical rows and stay; the '-' filler of the last window disappears
// again.
//  - 50000 + 2000 columns, tree (s0,s1,s2): one node ({s2}, {s1}, {s0}); k in
//    the second, padded window.
//  - 2 x 50000 columns, identical rows, tree ((s0,s1),s2): nodes ({s1}, {s0},
//    {s2}) and ({s2}, {s1, s0}, none), two full windows and one of filler
//    only, radius 0.
TEST(RealignRun, AlignmentOfSeveralWindows) {
    struct Case {
        const char* what;
        std::size_t length;
        std::size_t k;  // 0 when no gap moves
        int radius;
        std::string tree, nodes;
    };
    const Case cases[] = {
        {"a full and a padded window, one gap moves", 50000 + 2000, 50000 + 1000, 1, "(s0,s1,s2);",
         groups({">s2"}, {">s1"}, {">s0"})},
        {"exactly two windows, identical rows", 2 * 50000, 0, 0, "((s0,s1),s2);",
         groups({">s1"}, {">s0"}, {">s2"}) + groups({">s2"}, {">s1", ">s0"}, {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string b = randomBases(c.length, 11);
        std::string s0 = b;
        std::string refined = b;
        if (c.k != 0) {
            b.replace(c.k - 4, 6, "ACGTAC");
            s0 = b.substr(0, c.k - 4) + "-ACGT" + b.substr(c.k + 1);
            refined = b;
            refined[c.k] = '-';
        }
        const std::vector<Record> input = {{">s0", s0}, {">s1", b}, {">s2", b}};
        runAndCompare(input, c.tree, c.radius,
                      {fasta({{">s0", refined}, {">s1", b}, {">s2", b}}),
                       ">s0\n>s1\n>s2\n\nThe tree is: " + c.tree + "\n" + c.nodes});
    }
}

// --exact-gaps against the default on one node, tree (s0,s1): group 0 = s1,
// group 1 = s0, group 2 = {s2, s3, s4}. s0 and s1 are both GACTA and move
// together (splitting them costs their pair a match and gaps of its own);
// group 2 holds six columns GGG, AAA, GGG, ACG (one of each), TTT, AAA and
// no gap. So s0 and s1 leave one of the six columns to a gap, and their pair
// scores 5 x 10 wherever it is. Against group 2 each of them scores:
//
//   gap at   opens (3h)   closes against        other columns     default   exact
//   col 3    -60          ACG: C 10 - 5 - 5     G, A, T, A: 120   -40       0
//   col 4    -60          TTT: T 30             G, A, C: 60 - 15  -15       -15
//   col 1    3e = -9      AAA: G -15            A, C, T, A: 45    -39       -39
//   col 2, 5 or 6 give -45, -60 and -45 in both.
//
// (A gap before the first column continues from the window start, so it
// costs e per residue and no opening.) A closing residue pays h against
// every residue of the other group: 3h = -60. The default charges its close
// with the profile row's extra count (3) against the row's first entry and
// once more per further entry: against the one-of-each column ACG that is
// 3h + h + h = -100. Counting both partners and the pair of s0 and s1, the
// default prefers the gap at column 4 (50 - 30 = 20 against 50 - 78 and
// 50 - 80) and --exact-gaps the gap at column 3 (50 against 20). The two
// paths are within 1 of each other, so with radius 1 either mode reaches its
// choice from either alignment.
//
// With --passes the summary reports the objective of the accounting in use:
// the first column is GGG for everyone (70) and the sums above give 20 for
// the gap at column 4 in both accountings, -30 (default) and 50 (exact) for
// column 3. The second pass changes nothing.
TEST(RealignRun, ExactGapsKeepsTheGapThatClosesOppositeAVariableColumn) {
    const std::string third = "GA-CTA", fourth = "GAC-TA";
    const auto input = [](const std::string& gapped) {
        return std::vector<Record>{
            {">s0", gapped}, {">s1", gapped}, {">s2", "GAGATA"}, {">s3", "GAGCTA"}, {">s4", "GAGGTA"}};
    };
    const std::string echo = ">s0\n>s1\n>s2\n>s3\n>s4\n\nThe tree is: (s0,s1);\n";
    const std::string node = groups({">s1"}, {">s0"}, {">s2", ">s3", ">s4"});
    struct Case {
        const char* what;
        std::string from;
        std::vector<std::string> options;
        std::string to;
        std::string err;
    };
    const Case cases[] = {
        {"default, from column 3", third, {}, fourth, echo + node},
        {"default, from column 4", fourth, {}, fourth, echo + node},
        {"exact, from column 3", third, {"--exact-gaps"}, third, echo + node},
        {"exact, from column 4", fourth, {"--exact-gaps"}, third, echo + node},
        {"default, two passes", third, {"--passes", "2"}, fourth,
         echo + node + "pass 1 of 2: 1 of 1 nodes changed, objective -30 -> 20\n" + node +
             "pass 2 of 2: 0 of 1 nodes changed, objective 20 -> 20, alignment unchanged\n"},
        {"exact, two passes", fourth, {"--exact-gaps", "--passes", "2"}, third,
         echo + node + "pass 1 of 2: 1 of 1 nodes changed, objective 20 -> 50\n" + node +
             "pass 2 of 2: 0 of 1 nodes changed, objective 50 -> 50, alignment unchanged\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        runAndCompare(input(c.from), "(s0,s1);", 1, {fasta(input(c.to)), c.err}, c.options);
    }
}

}  // namespace

}  // namespace trirefine
