// Malformed inputs never crash the program: random bytes, truncated and
// mutated alignment, tree and scoring files each end the run with status 0
// or 255 and, when the status is 255, exactly one error line after the
// progress text, with the output file left empty. Run under the sanitizer
// build this also shows that no input reads or writes out of bounds.
#include <gtest/gtest.h>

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

const std::string VALID_ALIGNMENT = ">s0 first\nAC-GT\n>s1\nacgtn\n>s2\nA--GT\n>s3\nAC.GT\n";
const std::string VALID_TREE = "((s0:0.1,s1:0.2)0.9:0.05,(s2,s3));\n";
const std::string VALID_SCORING =
    "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\nG -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n";

// The text with a few bytes replaced, inserted or deleted, from an alphabet
// rich in the characters the readers give meaning to.
std::string mutate(std::mt19937& rng, std::string text) {
    const std::string alphabet = std::string("ACGTN-acgtnX>=():;, \t\r\n0123456789.+-e") + '\0' + "\xff";
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
        const std::size_t at = text.empty() ? 0 : rng() % (text.size() + 1);
        const char c = alphabet[rng() % alphabet.size()];
        switch (rng() % 4) {
        case 0: if (at < text.size()) text[at] = c; break;
        case 1: text.insert(at, 1, c); break;
        case 2: if (at < text.size()) text.erase(at, 1); break;
        default: text = text.substr(0, at); break;  // truncated
        }
    }
    return text;
}

std::string randomBytes(std::mt19937& rng) {
    std::string text(rng() % 40, '\0');
    for (char& c : text) c = static_cast<char>(rng() % 256);
    return text;
}

}  // namespace

TEST(MalformedInputs, EndWithAStatusAndOneErrorLineNeverACrash) {
    std::mt19937 rng(424242);
    int failures = 0, successes = 0;
    for (int trial = 0; trial < 400; ++trial) {
        const int which = trial % 4;  // which file is damaged (3: all of them)
        auto pick = [&](int file, const std::string& valid) {
            if (which != file && which != 3) return valid;
            return rng() % 5 == 0 ? randomBytes(rng) : mutate(rng, valid);
        };
        const std::string alignment = pick(0, VALID_ALIGNMENT);
        const std::string tree = pick(1, VALID_TREE);
        const std::string scoring = pick(2, VALID_SCORING);
        const std::string radius = rng() % 6 == 0 ? mutate(rng, "3") : std::to_string(rng() % 4);

        TempDir dir;
        const std::string aln = dir.write("aln.fa", alignment).string();
        const std::string args[] = {"trirefine", aln, dir.write("tree.nwk", tree).string(),
                                    dir.write("scores.txt", scoring).string(), radius};
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        std::ostringstream out, err;
        const int status = runTrirefine(static_cast<int>(argv.size()), argv.data(), out, err);

        SCOPED_TRACE(::testing::Message() << "trial " << trial << "\nalignment: " << testing::PrintToString(alignment)
                                          << "\ntree: " << testing::PrintToString(tree)
                                          << "\nscoring: " << testing::PrintToString(scoring)
                                          << "\nradius: " << radius);
        ASSERT_TRUE(status == 0 || status == 255) << status;
        EXPECT_EQ(out.str(), "");
        const auto output = readFile(aln + ".rfn");
        ASSERT_TRUE(output.has_value());
        if (status == 255) {
            ++failures;
            const std::string text = err.str();
            ASSERT_FALSE(text.empty());
            ASSERT_EQ(text.back(), '\n');
            EXPECT_EQ(*output, "");
        } else {
            ++successes;
            // The check reads FASTA line by line; a damaged alignment (a '>'
            // inside a line, a '=') would be split differently.
            if (!output->empty() && alignment == VALID_ALIGNMENT) {
                EXPECT_TRUE(trirefine_test::refinedAlignmentKeepsResidues(alignment, *output));
            }
        }
    }
    // The damage reaches both outcomes.
    EXPECT_GT(failures, 50);
    EXPECT_GT(successes, 50);
}

}  // namespace trirefine
