// The scoring parameter reader (whole score table for each file) and the
// decimal conversion it shares with the radius argument.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <sstream>
#include <ostream>
#include <string>

#include "core/int_parse.h"
#include "core/run_error.h"
#include "io/scoring_reader.h"

namespace trirefine {

namespace {

constexpr std::int32_t MAX32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t MIN32 = std::numeric_limits<std::int32_t>::min();

using Matrix5 = std::array<std::array<std::int32_t, 5>, 5>;

// The whole 8 x 8 table a file with matrix m, half gap opening h and gap
// extension e must give.
PairScores expectedTable(const Matrix5& m, std::int32_t h, std::int32_t e) {
    // Starts from zeros; the loops below then set every cell. The first index is the matrix row,
    // so an asymmetric matrix keeps its orientation.
    PairScores t{};
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) t[i][j] = m[i][j];
    // Codes 5 and 7 take the half gap opening and code 6 the extension against each of the five
    // residue codes, the same in both directions.
    for (int k = 0; k < 5; ++k) {
        t[5][k] = t[k][5] = h;
        t[6][k] = t[k][6] = e;
        t[7][k] = t[k][7] = h;
    }
    // Scores among codes 5 to 7 depend on neither h nor e: t[5][7] is -500 for any file.
    const std::int32_t gapEvents[3][3] = {{0, -250, -500}, {-250, 0, -250}, {-500, -250, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) t[5 + i][5 + j] = gapEvents[i][j];
    return t;
}

// Must hold the same numbers as kHoxd70Rows, which is the text the reader gets.
const Matrix5 kHoxd70 = {{{91, -114, -31, -123, -44},
                          {-114, 100, -125, -31, -43},
                          {-31, -125, 100, -114, -43},
                          {-123, -31, -114, 91, -44},
                          {-44, -43, -43, -44, -43}}};

const char* const kHoxd70Rows =
    "A   91 -114  -31 -123  -44\n"
    "C -114  100 -125  -31  -43\n"
    "G  -31 -125  100 -114  -43\n"
    "T -123  -31 -114   91  -44\n"
    "N  -44  -43  -43  -44  -43\n";

// Rows whose values tell every cell apart: m(i,j) = 10 i + j + 1.
const char* const kCountingRows =
    "A 1 2 3 4 5\nC 11 12 13 14 15\nG 21 22 23 24 25\nT 31 32 33 34 35\nN 41 42 43 44 45\n";
// The values kCountingRows must give: row 2, column 3 holds 10 * 2 + 3 + 1 = 24, so a swapped or
// shifted cell shows up as a wrong number.
const Matrix5 kCounting = {{{1, 2, 3, 4, 5},
                            {11, 12, 13, 14, 15},
                            {21, 22, 23, 24, 25},
                            {31, 32, 33, 34, 35},
                            {41, 42, 43, 44, 45}}};

// The file text is paired with the complete table it must give, so cells the file does not set are
// checked too.
struct ScoringCase {
    const char* name;
    std::string file;
    PairScores table;
};
// Failure messages name the case.
void PrintTo(const ScoringCase& c, std::ostream* os) { *os << c.name; }

// These tables are built at start-up from the matrices above, so the array must stay below them.
// An opening of -401 must give -200, where rounding down would give -201. Clamping comes before
// halving: -99999999999 becomes -2147483648 and then -1073741824. Words that do not start with a
// number count as 0 and are no error, so "-40x1 junk" means opening -40, halved to -20, and
// extension 0.
const ScoringCase kValid[] = {
    {"Hoxd70", std::string("A C G T N\n") + kHoxd70Rows + "-400\n-30\n",
     expectedTable(kHoxd70, -200, -30)},
    {"GapOpeningMinus401HalvesTowardZero", std::string("A C G T N\n") + kCountingRows + "-401 -7\n",
     expectedTable(kCounting, -200, -7)},
    {"GapOpening401HalvesTowardZero", std::string("A C G T N\n") + kCountingRows + "401 -7\n",
     expectedTable(kCounting, 200, -7)},
    {"GapOpening3GivesOne", std::string("A C G T N\n") + kCountingRows + "3 5\n",
     expectedTable(kCounting, 1, 5)},
    {"AsymmetricMatrixStaysAsymmetric",
     "A C G T N\nA 0 5 0 0 0\nC -7 0 0 0 0\nG 0 0 0 0 0\nT 0 0 0 0 0\nN 0 0 0 0 0\n-400 -30\n",
     expectedTable({{{0, 5, 0, 0, 0}, {-7, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0}}},
                   -200, -30)},
    {"HeaderLettersWrittenAsOneWord", std::string("ACGTN\n") + kCountingRows + "-400 -30\n",
     expectedTable(kCounting, -200, -30)},
    // The characters after the N are the first row label.
    {"TextGluedToTheHeaderIsTheFirstLabel",
     "ACGTNxyz 1 2 3 4 5\nC 11 12 13 14 15\nG 21 22 23 24 25\nT 31 32 33 34 35\n"
     "N 41 42 43 44 45\n-400 -30\n",
     expectedTable(kCounting, -200, -30)},
    {"LabelsAreNotChecked",
     "A C G T N\nT 1 2 3 4 5\n7 11 12 13 14 15\n@@ 21 22 23 24 25\nacgt 31 32 33 34 35\n"
     "- 41 42 43 44 45\n-400 -30\n",
     expectedTable(kCounting, -200, -30)},
    {"LineBreaksCarryNoMeaning",
     "A\tC\nG T\n\nN A 1 2\n3\n4 5 C 11 12 13 14 15 G 21 22 23 24 25\tT 31 32 33 34 35 N 41 "
     "42 43 44 45\n-400\n\n-30",
     expectedTable(kCounting, -200, -30)},
    {"WordsConvertLikeStrtol",
     "A C G T N\nA 12abc xyz +7 -0 007\nC 99999999999 -99999999999 2147483647 -2147483648 "
     "2147483648\nG -2147483649 +-3 - 5x5 -8-\nT 0 0 0 0 0\nN 0 0 0 0 0\n-400 -30\n",
     expectedTable({{{12, 0, 7, 0, 7},
                     {MAX32, MIN32, MAX32, MIN32, MAX32},
                     {MIN32, 0, 0, 5, -8},
                     {0, 0, 0, 0, 0},
                     {0, 0, 0, 0, 0}}},
                   -200, -30)},
    {"GapValuesAreConvertedToo", std::string("A C G T N\n") + kCountingRows + "-40x1 junk\n",
     expectedTable(kCounting, -20, 0)},
    {"GapEventBlockIsFixedWhateverTheFile",
     "A C G T N\nA 0 0 0 0 0\nC 0 0 0 0 0\nG 0 0 0 0 0\nT 0 0 0 0 0\nN 0 0 0 0 0\n0 0\n",
     expectedTable({}, 0, 0)},
    {"HugeGapOpeningHalvesAfterClamping", std::string("A C G T N\n") + kCountingRows +
                                              "-99999999999 99999999999\n",
     expectedTable(kCounting, MIN32 / 2, MAX32)},
    {"TextAfterTheGapExtensionIsIgnored",
     std::string("A C G T N\n") + kCountingRows + "-400 -30 ignored 77\nA C G T N\n",
     expectedTable(kCounting, -200, -30)},
};

class ScoringReaderValid : public ::testing::TestWithParam<ScoringCase> {};

TEST_P(ScoringReaderValid, FillsTheWholeTable) {
    std::istringstream in(GetParam().file);
    const PairScores got = initScores(in);
    // EXPECT instead of ASSERT lets one run list every wrong cell, which shows whether a row, a
    // column or a block is off.
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j)
            EXPECT_EQ(got[i][j], GetParam().table[i][j]) << "cell [" << i << "][" << j << "]";
}

INSTANTIATE_TEST_SUITE_P(Files, ScoringReaderValid, ::testing::ValuesIn(kValid),
                         [](const ::testing::TestParamInfo<ScoringCase>& info) {
                             // The name becomes part of the test's name, so it must be unique in
                             // its array and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// Reading must end with the word of the gap extension. A reader that took in the rest of the line
// or file would leave no "rest" to extract.
TEST(ScoringReader, LeavesTheStreamRightAfterTheGapExtension) {
    std::istringstream in(std::string("A C G T N\n") + kCountingRows + "-400 -30 rest");
    initScores(in);
    std::string next;
    in >> next;
    EXPECT_EQ(next, "rest");
}

struct InvalidCase {
    const char* name;
    std::string file;
};
// Failure messages name the case.
void PrintTo(const InvalidCase& c, std::ostream* os) { *os << c.name; }

// Labels are not checked and letters convert to 0, so a missing label goes unnoticed by itself. In
// the last case the words shift: "1" is taken as a label and "C" as the fifth value. Five rows of
// six words and two gap values need 32 words after the header, but the file has 31, so the read
// fails at the gap extension.
const InvalidCase kInvalid[] = {
    {"LowerCaseHeader", std::string("a c g t n\n") + kCountingRows + "-400 -30\n"},
    {"GAndTSwapped", std::string("A C T G N\n") + kCountingRows + "-400 -30\n"},
    {"HeaderMissingN", std::string("A C G T\n") + kCountingRows + "-400 -30\n"},
    {"EmptyFile", ""},
    {"EndsInsideHeader", "A C G"},
    {"HeaderOnly", "A C G T N\n"},
    {"EndsInsideARow", "A C G T N\nA 1 2 3 4 5\nC 11 12"},
    {"EndsAfterTheLastRow", std::string("A C G T N\n") + kCountingRows},
    {"EndsBeforeTheGapExtension", std::string("A C G T N\n") + kCountingRows + "-400\n"},
    {"RowLabelMissingShiftsEverything",
     "A C G T N\n1 2 3 4 5\nC 11 12 13 14 15\nG 21 22 23 24 25\nT 31 32 33 34 35\n"
     "N 41 42 43 44 45\n-400 -30\n"},
};

class ScoringReaderInvalid : public ::testing::TestWithParam<InvalidCase> {};

// Wrong header and early end of file must give the same message and status. A different exception
// type would not be caught here and would also fail the test.
TEST_P(ScoringReaderInvalid, FailsWithInvalidSubstitutionMatrix) {
    std::istringstream in(GetParam().file);
    try {
        initScores(in);
        FAIL() << "expected the read to fail";
    } catch (const RunError& e) {
        EXPECT_EQ(std::string(e.what()), "Invalid substitution matrix");
        EXPECT_EQ(e.status(), 255);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, ScoringReaderInvalid, ::testing::ValuesIn(kInvalid),
                         [](const ::testing::TestParamInfo<InvalidCase>& info) {
                             return std::string(info.param.name);
                         });

struct IntCase {
    const char* text;
    std::int32_t value;
};
// The quotes make the empty text and leading white space visible in failure messages.
void PrintTo(const IntCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// The number may follow white space and one sign, and ends at the first character that is no
// decimal digit. So "0x1A" gives 0, and "+-1" and "- 5" give 0 because no digit follows the sign
// directly. Values outside 32 bits clamp to the nearer limit: 2147483648 gives 2147483647. Size is
// judged by value and not by the number of digits, as the zeros before 42 show.
const IntCase kInts[] = {
    {"abc", 0},
    {"", 0},
    {" 12", 12},
    {"\t\n\v\f\r 12", 12},
    {"7x", 7},
    {"-3", -3},
    {"+7", 7},
    {"-0", 0},
    {"007", 7},
    {"-", 0},
    {"+", 0},
    {"+-1", 0},
    {"- 5", 0},
    {"0x1A", 0},
    {"1 2", 1},
    {"12abc", 12},
    {"2147483647", MAX32},
    {"2147483648", MAX32},
    {"-2147483648", MIN32},
    {"-2147483649", MIN32},
    {"99999999999999999999999999999", MAX32},
    {"-99999999999999999999999999999", MIN32},
    {"000000000000000000000042", 42},
    // 2^64 + 1: a conversion that wrapped around instead of clamping would give 1.
    {"18446744073709551617", MAX32},
    {"-18446744073709551617", MIN32},
};

class ParseInt32Table : public ::testing::TestWithParam<IntCase> {};

TEST_P(ParseInt32Table, ReadsLikeStrtolAndClamps) {
    EXPECT_EQ(parseInt32(GetParam().text), GetParam().value) << '"' << GetParam().text << '"';
}

// No name generator here: texts such as "- 5" or "" cannot be test names, so the cases are
// numbered.
INSTANTIATE_TEST_SUITE_P(Texts, ParseInt32Table, ::testing::ValuesIn(kInts));

}  // namespace

}  // namespace trirefine
