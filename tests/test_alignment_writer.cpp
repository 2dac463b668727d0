// The FASTA writer: line breaking at 75 characters, headers as stored, rows
// in input order.
#include <gtest/gtest.h>

#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "io/alignment_writer.h"

namespace trirefine {

namespace {

// A row whose neighbouring 75-character lines differ, so a misplaced line
// break shows.
std::string rowText(int length) {
    std::string row;
    // Letters advance by 7, plus one more at each multiple of 75: index 74 gives 518 % 26 = 24,
    // 'Y', and index 75 gives 526 % 26 = 6, 'G'.
    for (int i = 0; i < length; ++i) row += static_cast<char>('A' + (i * 7 + i / 75) % 26);
    return row;
}

// Sets headers only; the row text reaches the writer as a separate argument.
MultiSequence withHeaders(const std::vector<std::string>& headers) {
    MultiSequence alignment;
    for (const std::string& h : headers) {
        Sequence seq;
        seq.header = h;
        alignment.sequences.push_back(seq);
    }
    return alignment;
}

// Rows start directly with their first character, without the '@' that the reader puts at index 0.
SafeVector<SafeVector<char>> rowsOf(const std::vector<std::string>& texts) {
    SafeVector<SafeVector<char>> rows;
    for (const std::string& t : texts) {
        SafeVector<char> row;
        for (char c : t) row.push_back(c);
        rows.push_back(row);
    }
    return rows;
}

std::string written(const std::vector<std::string>& headers, const std::vector<std::string>& rows) {
    std::ostringstream out;
    writeOutput(withHeaders(headers), rowsOf(rows), out);
    EXPECT_TRUE(out.good());
    return out.str();
}

// The expected body is spelled out as pieces of rowText(length), so the break rule is not computed
// a second time here.
struct RowCase {
    const char* name;
    int length;
    std::vector<std::pair<int, int>> lines;  // (start, count) of each body line
};
// Failure messages name the case.
void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

// A row gives length / 75 + 1 lines. A full last line is therefore followed by an empty one: 75
// characters give two lines and 150 give three, while 74 give one.
const std::vector<RowCase> kRows = {
    {"Empty", 0, {{0, 0}}},
    {"One", 1, {{0, 1}}},
    {"SeventyFour", 74, {{0, 74}}},
    {"SeventyFive", 75, {{0, 75}, {75, 0}}},
    {"SeventySix", 76, {{0, 75}, {75, 1}}},
    {"HundredFifty", 150, {{0, 75}, {75, 75}, {150, 0}}},
    {"HundredFiftyOne", 151, {{0, 75}, {75, 75}, {150, 1}}},
};

class WriterRowTable : public ::testing::TestWithParam<RowCase> {};

TEST_P(WriterRowTable, BreaksRowsAfterEverySeventyFifthCharacter) {
    const RowCase& c = GetParam();
    const std::string row = rowText(c.length);
    std::string want = ">s0 desc\n";
    // start may equal the row's length, as in (75, 0) for 75 characters; substr then returns an
    // empty string.
    for (const auto& [start, count] : c.lines)
        want += row.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count)) + "\n";
    EXPECT_EQ(written({">s0 desc"}, {row}), want);
}

INSTANTIATE_TEST_SUITE_P(Lengths, WriterRowTable, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<RowCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(AlignmentWriter, WritesEveryRowUnderItsHeaderInInputOrder) {
    const std::string long80 = rowText(80);
    // The rows hold 5, 80, 0 and 4 characters, so each is broken by its own length. The empty row
    // still gets a line end, and the '\r' stored in the first header comes out before the newline.
    const std::string want =
        ">s0 from a CR LF file\r\n"
        "AC-GT\n"
        ">s1\n" +
        long80.substr(0, 75) + "\n" + long80.substr(75) + "\n" +
        ">\n"
        "\n"
        ">s3\t*\n"
        "..*-\xe9\n";
    EXPECT_EQ(written({">s0 from a CR LF file\r", ">s1", ">", ">s3\t*"},
                      {"AC-GT", long80, "", "..*-\xe9"}),
              want);
}

// Without sequences not even a line end is written.
TEST(AlignmentWriter, NoSequenceWritesNothing) { EXPECT_EQ(written({}, {}), ""); }

// If the count ran on from the first row, the second would break after its first character, since
// 74 + 1 = 75.
TEST(AlignmentWriter, EachRowRestartsTheCount) {
    // 74 characters, then a new row of 76: the second row's break comes after
    // its own 75th character.
    const std::string a = rowText(74);
    const std::string b = rowText(76);
    EXPECT_EQ(written({">a", ">b"}, {a, b}),
              ">a\n" + a + "\n>b\n" + b.substr(0, 75) + "\n" + b.substr(75) + "\n");
}

}  // namespace

}  // namespace trirefine
