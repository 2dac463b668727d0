// The FASTA reader: which records it keeps, their headers and characters, and
// the header echo, for whole files given as text.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/run_error.h"
#include "io/alignment_reader.h"

namespace trirefine {

namespace {

// Expected form of a kept record; data leaves out the '@' that a Sequence holds at index 0.
struct Record {
    std::string header;
    std::string data;  // the characters at 1..length
};

// When error is set, the read throws and returns no alignment, so records is not compared; echo is
// compared either way.
struct ReaderCase {
    const char* name;
    std::string input;
    std::string echo;              // everything written to the log stream
    std::vector<Record> records;   // the records kept, in order
    std::optional<std::string> error;  // message of the failure, if the read fails
};
// Failure messages name the case.
void PrintTo(const ReaderCase& c, std::ostream* os) { *os << c.name; }

const char* const LENGTHS_DIFFER = "Invalid alignment: sequence lengths differ";

// A body runs across line ends until '>' or '=', with white space dropped. In "ACGT>seq2 x" the
// body is thus ACGT and the rest of the line is the next header. A header with no body is echoed
// but ends the reading: with >a holding AC, an empty >b and then >c, the echo is >a and >b, only
// >a is kept, and >c is not reached.
const std::vector<ReaderCase> kCases = {
    {"EmptyFile", "", "", {}, {}},
    {"EmptyLinesBeforeFirstHeaderAreSkipped", "\n\n>s0\nAC\n", ">s0\n", {{">s0", "AC"}}, {}},
    {"LineOfOneBlankBeforeFirstHeaderEndsReading", " \n>s0\nAC\n", "", {}, {}},
    {"FirstLineNotAHeaderEndsReading", "ACGT\n>s0\nAC\n", "", {}, {}},
    {"TwoLineBodyIsUpperCased", ">x\nac\ngt-n\n", ">x\n", {{">x", "ACGT-N"}}, {}},
    {"HeaderFollowedByHeaderStopsAfterTheFirst", ">a\n>b\nAC\n", ">a\n", {}, {}},
    {"EmptyRecordAfterValidOneStopsReading", ">a\nAC\n>b\n>c\nGT\n", ">a\n>b\n",
     {{">a", "AC"}}, {}},
    {"LastHeaderWithoutBodyIsEchoedOnly", ">a\nAC\n>b\n", ">a\n>b\n", {{">a", "AC"}}, {}},
    {"LastHeaderWithoutBodyOrLineEnd", ">a\nAC\n>b", ">a\n>b\n", {{">a", "AC"}}, {}},
    {"LoneHeaderWithoutLineEnd", ">a", ">a\n", {}, {}},
    {"GreaterSignInsideBodyStartsNextHeader", ">s1\nACGT>seq2 x\nTTGA\n", ">s1\n>seq2 x\n",
     {{">s1", "ACGT"}, {">seq2 x", "TTGA"}}, {}},
    {"EqualsSignInBodyEndsTheFile", ">a\nAC=GT\n>b\nCA\n", ">a\n", {{">a", "AC"}}, {}},
    {"EqualsSignOnItsOwnLineEndsTheFile", ">a\nAC\n=\n>b\nGT\n", ">a\n", {{">a", "AC"}}, {}},
    {"CrLfHeadersKeepTheirCarriageReturn", ">a\r\nAC\r\nGT\r\n>b desc\r\nTTGA\r\n",
     ">a\r\n>b desc\r\n", {{">a\r", "ACGT"}, {">b desc\r", "TTGA"}}, {}},
    {"CrLfEmptyLineBeforeFirstHeaderIsNotSkipped", "\r\n>a\r\nAC\r\n", "", {}, {}},
    {"LastLineWithoutLineEnd", ">a\nAC\n>b\nGT", ">a\n>b\n", {{">a", "AC"}, {">b", "GT"}}, {}},
    {"EmptyLinesBetweenRecordsAreConsumedByTheBody", ">a\nAC\n\n\n>b\nGT\n", ">a\n>b\n",
     {{">a", "AC"}, {">b", "GT"}}, {}},
    {"DigitsStarDotAndOtherBytesAreKept", ">a\n12*.-?\n@\xe9~\n", ">a\n", {{">a", "12*.-?@\xe9~"}}, {}},
    {"OnlyLettersAToZAreUpperCased", ">a\n`az{\n", ">a\n", {{">a", "`AZ{"}}, {}},
    {"AllSixWhiteSpaceCharactersAreDropped", ">a\n A\tC\vG\fT\r\n", ">a\n", {{">a", "ACGT"}}, {}},
    {"HeaderIsKeptAsRead", ">  id\tdesc x  \nAC\n", ">  id\tdesc x  \n", {{">  id\tdesc x  ", "AC"}}, {}},
    {"ShorterLaterRecordFails", ">a\nACGT\n>b\nACG\n", ">a\n>b\n", {}, LENGTHS_DIFFER},
    {"LongerLaterRecordFails", ">a\nAC\n>b\nAC\n>c\nACG\n", ">a\n>b\n>c\n", {}, LENGTHS_DIFFER},
    {"GreaterSignSplitMakesLengthsDiffer", ">s1\nACGT>s2\nAC\n", ">s1\n>s2\n", {}, LENGTHS_DIFFER},
};

class AlignmentReaderTable : public ::testing::TestWithParam<ReaderCase> {};

// Feeds the case's text to readAlignment from memory and compares the log, then every kept record.
// Failing cases take the first branch and return early.
TEST_P(AlignmentReaderTable, ReadsRecordsAndEchoesHeaders) {
    const ReaderCase& c = GetParam();
    std::istringstream in(c.input);
    std::ostringstream log;
    if (c.error) {
        try {
            readAlignment(in, log);
            // FAIL also returns from the test, so the log is not compared when nothing was thrown.
            FAIL() << "expected the read to fail";
        } catch (const RunError& e) {
            EXPECT_EQ(std::string(e.what()), *c.error);
            // The same status the command-line test expects from the binary for this message.
            EXPECT_EQ(e.status(), 255);
        }
        // The echo includes the header of the record whose length differs, so it is written before
        // the failure is raised.
        EXPECT_EQ(log.str(), c.echo);
        return;
    }
    const MultiSequence alignment = readAlignment(in, log);
    EXPECT_EQ(log.str(), c.echo);
    // Must be fatal: the loop below indexes both lists by the expected count.
    ASSERT_EQ(alignment.sequences.size(), c.records.size());
    for (int i = 0; i < static_cast<int>(c.records.size()); ++i) {
        const Sequence& seq = alignment.sequences[i];
        const Record& want = c.records[static_cast<std::size_t>(i)];
        EXPECT_EQ(seq.header, want.header) << "record " << i;
        EXPECT_TRUE(seq.isValid) << "record " << i;
        EXPECT_EQ(seq.length, static_cast<int>(want.data.size())) << "record " << i;
        // One entry more than length: the record AC takes three, with A at index 1. A mismatch
        // ends the test.
        ASSERT_EQ(seq.data.size(), want.data.size() + 1) << "record " << i;
        EXPECT_EQ(seq.data.base(), 0);
        // Compares the whole buffer, including the '@' at index 0.
        EXPECT_EQ(std::string(seq.data.begin(), seq.data.end()), "@" + want.data) << "record " << i;
    }
}

// Case names become part of the test names, so each must be unique and use only letters and
// digits.
INSTANTIATE_TEST_SUITE_P(Files, AlignmentReaderTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReaderCase>& info) {
                             return std::string(info.param.name);
                         });

// A stream that failed to open reads like an empty file: no exception and an empty result. A
// caller that wants an error has to test the stream itself.
TEST(AlignmentReader, StreamThatDidNotOpenGivesNoSequenceAndNoEcho) {
    std::ifstream in("this-file-does-not-exist.fa");
    // Guards the premise: a file of this name in the working directory would make the test
    // meaningless.
    ASSERT_FALSE(in.is_open());
    std::ostringstream log;
    const MultiSequence alignment = readAlignment(in, log);
    EXPECT_EQ(alignment.sequences.size(), 0u);
    EXPECT_EQ(log.str(), "");
}

// Three calls on one stream: the first rejects the line holding a blank, the second takes >a, the
// third meets the end of the input.
TEST(AlignmentReader, HeaderReadConsumesTheLineItRejects) {
    std::istringstream in(" \n>a\n");
    std::ostringstream log;
    std::string header = "unchanged";
    // A rejected line must leave both the caller's header and the log as they were.
    EXPECT_FALSE(readHeader(in, header, log));
    EXPECT_EQ(header, "unchanged");
    EXPECT_EQ(log.str(), "");
    // The rejected line of blanks is gone: the next read finds the header.
    EXPECT_TRUE(readHeader(in, header, log));
    EXPECT_EQ(header, ">a");
    EXPECT_EQ(log.str(), ">a\n");
    // At the end of the input the read fails again, and the log still holds >a just once.
    EXPECT_FALSE(readHeader(in, header, log));
    EXPECT_EQ(log.str(), ">a\n");
}

// The first body is only a blank and a tab, which are dropped, so no character remains.
// readSequence reports this through isValid instead of throwing, and the stream can still be read.
TEST(AlignmentReader, RecordWithoutCharactersIsNotValidButItsHeaderIsEchoed) {
    std::istringstream in(">a\n \t\n>b\nAC\n");
    std::ostringstream log;
    const Sequence first = readSequence(in, log);
    EXPECT_FALSE(first.isValid);
    EXPECT_EQ(first.header, ">a");
    EXPECT_EQ(log.str(), ">a\n");
    // The '>' of the next record was left in the stream.
    const Sequence second = readSequence(in, log);
    EXPECT_TRUE(second.isValid);
    EXPECT_EQ(second.header, ">b");
    EXPECT_EQ(second.length, 2);
    // The log gathers the echoes of both calls in reading order.
    EXPECT_EQ(log.str(), ">a\n>b\n");
}

}  // namespace

}  // namespace trirefine
