// Residues are sacred: over many generated inputs (group sizes, lengths,
// radius 0 to 6, trees with multifurcations and unnamed sequences, lower-case
// letters and characters that are no residue, an alignment longer than one
// window), every run ends with status 0 and its output only moves gaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "support/alignment_checks.h"
#include "support/run_binary.h"

namespace trirefine {

namespace {

using trirefine_test::readFile;
using trirefine_test::TempDir;

// Four scoring files, picked by index, so the count must stay in step with the rng() % 4 in
// randomInput. The third has no gap cost and no mismatch cost, which makes many alignments tie;
// the fourth is asymmetric: row A, column C is -3 but row C, column A is 1.
const char* const SCORINGS[] = {
    "A C G T N\nA 10 -5 -5 -5 -5\nC -5 10 -5 -5 -5\nG -5 -5 10 -5 -5\nT -5 -5 -5 10 -5\n"
    "N -5 -5 -5 -5 -5\n-40 -3\n",
    "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\nG -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n",
    "A C G T N\nA 1 0 0 0 0\nC 0 1 0 0 0\nG 0 0 1 0 0\nT 0 0 0 1 0\nN 0 0 0 0 0\n0 0\n",
    "A C G T N\nA 7 -3 2 -8 0\nC 1 9 -6 4 -2\nG -4 3 8 -1 5\nT 2 -7 0 6 -3\nN -1 -1 -2 0 1\n-17 -4\n",
};

// scoring is an index into SCORINGS; runAndCheck turns radius into the text of the last argument.
struct Input {
    std::string alignment, tree;
    int scoring, radius;
};

// A subtree over names[first..last): a leaf, or two or three children.
std::string subtree(std::mt19937& rng, const std::vector<std::string>& names, std::size_t first,
                    std::size_t last) {
    if (last - first == 1) return names[first] + (rng() % 3 == 0 ? ":0.25" : "");
    const std::size_t n = last - first;
    // Three children need at least three names, since each child must get at least one.
    const std::size_t parts = n >= 3 && rng() % 3 == 0 ? 3 : 2;
    std::vector<std::size_t> cuts = {first};
    for (std::size_t p = 1; p < parts; ++p) {
        // The cut leaves at least one name for this part and for each part still to come. With
        // first = 0, last = 5 and three parts, the first cut lies in 1 to 3; if it is 3, the
        // second can only be 4. Each part is thus smaller than the whole range, and the recursion
        // ends at single names.
        const std::size_t lo = cuts.back() + 1, hi = last - (parts - p);
        cuts.push_back(lo + rng() % (hi - lo + 1));
    }
    cuts.push_back(last);
    std::string text = "(";
    for (std::size_t p = 0; p < parts; ++p) text += (p ? "," : "") + subtree(rng, names, cuts[p], cuts[p + 1]);
    return text + ")" + (rng() % 4 == 0 ? ":0.1" : "");
}

std::string randomRow(std::mt19937& rng, int length, int gapRate) {
    const char* residues = "ACGTNacgtn";
    std::string row;
    for (int c = 0; c < length; ++c) {
        const int p = static_cast<int>(rng() % 100);
        // p runs from 0 to 99: below gapRate it gives a gap, 98 and 99 give a character that is no
        // residue, the rest a letter of either case. gapRate must stay at 98 or below, or gaps
        // would push out the odd characters.
        row += p < gapRate ? '-' : p >= 98 ? ".*X"[rng() % 3] : residues[rng() % 10];
    }
    return row;
}

// A body over lines of random width, as any FASTA file may have it.
std::string wrapped(std::mt19937& rng, const std::string& row) {
    const std::size_t width = 5 + rng() % 70;
    std::string text;
    for (std::size_t i = 0; i < row.size(); i += width) text += row.substr(i, width) + "\n";
    return text;
}

// Every row gets the same length, as an alignment needs, and the same gap rate of 0 to 49 percent.
// There are two to seven sequences.
Input randomInput(std::mt19937& rng, int length) {
    const int count = 2 + static_cast<int>(rng() % 6);
    const int gapRate = static_cast<int>(rng() % 50);
    Input in;
    std::vector<std::string> names;
    for (int s = 0; s < count; ++s) {
        const std::string name = "s" + std::to_string(s);
        in.alignment += ">" + name + (rng() % 4 == 0 ? " some description" : "") + "\n";
        in.alignment += wrapped(rng, randomRow(rng, length, gapRate));
        names.push_back(name);
    }
    // Shuffling makes the order of the leaves differ from the order of the records in the file.
    std::shuffle(names.begin(), names.end(), rng);
    // Now and then a sequence that the tree does not name.
    const std::size_t named = names.size() > 2 && rng() % 4 == 0 ? names.size() - 1 : names.size();
    // At least two names are left here, so the tree always has an inner node.
    in.tree = subtree(rng, names, 0, named) + ";\n";
    in.scoring = static_cast<int>(rng() % 4);
    in.radius = static_cast<int>(rng() % 7);
    return in;
}

// Runs the program in this process on files in a fresh directory, then compares the .rfn file
// written beside the alignment with the input text.
void runAndCheck(const Input& in) {
    TempDir dir;
    const std::string aln = dir.write("aln.fa", in.alignment).string();
    const std::string tree = dir.write("tree.nwk", in.tree).string();
    const std::string scoring = dir.write("scoring.txt", SCORINGS[in.scoring]).string();
    const std::string radius = std::to_string(in.radius);
    // argv only points into the strings above, so they must stay named variables that outlive the
    // call.
    const char* argv[] = {"trirefine", aln.c_str(), tree.c_str(), scoring.c_str(), radius.c_str()};
    std::ostringstream out, err;
    const int status = runTrirefine(5, const_cast<char**>(argv), out, err);
    ASSERT_EQ(status, 0) << err.str();
    const auto rfn = readFile(dir.path("aln.fa.rfn"));
    ASSERT_TRUE(rfn.has_value());
    EXPECT_TRUE(trirefine_test::refinedAlignmentKeepsResidues(in.alignment, *rfn));
}

TEST(Residues, EveryRunOnlyMovesGaps) {
    // The fixed seed lets a failing trial be repeated.
    std::mt19937 rng(4711);
    for (int trial = 0; trial < 40; ++trial) {
        const Input in = randomInput(rng, 1 + static_cast<int>(rng() % 30));
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << in.radius << ", tree "
                                          << in.tree << in.alignment);
        runAndCheck(in);
        // An ASSERT in runAndCheck leaves only that function, so the loop has to stop itself at
        // the first failing input.
        if (HasFailure()) return;
    }
}

// With 50300 columns, residues lost or doubled where two windows meet would show.
TEST(Residues, AlignmentLongerThanOneWindowOnlyMovesGaps) {
    std::mt19937 rng(99);
    Input in;
    for (int s = 0; s < 3; ++s)
        in.alignment += ">s" + std::to_string(s) + "\n" + wrapped(rng, randomRow(rng, 50000 + 300, 15));
    in.tree = "(s0,s1,s2);\n";  // one node: ({s2}, {s1}, {s0})
    in.scoring = 0;
    in.radius = 1;
    runAndCheck(in);
}

}  // namespace

}  // namespace trirefine
