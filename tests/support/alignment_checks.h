// The invariants that every refined alignment keeps, checked on the output
// of a run: residues are sacred.
//
//   EXPECT_TRUE(trirefine_test::refinedAlignmentKeepsResidues(inputFasta, rfnText));
//
// The run may move gaps only: every output row, without its '-', is its
// input record without '-' (letters upper-cased as the reader stores them);
// the headers come out in input order; all rows have the same length; and
// no column is '-' in every row.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trirefine {

namespace trirefine_test {

struct FastaRecord {
    std::string header;  // with its '>'
    std::string body;    // the characters of the record, white space dropped
};

// Splits FASTA text into records: a line starting with '>' begins one, the
// other lines are its body.
std::vector<FastaRecord> parseFasta(const std::string& text);

// The record bodies as the reader stores them: 'a'..'z' upper-cased.
std::string upperCased(std::string body);

::testing::AssertionResult refinedAlignmentKeepsResidues(const std::string& inputFasta,
                                                         const std::string& outputFasta);

}  // namespace trirefine_test

}  // namespace trirefine
