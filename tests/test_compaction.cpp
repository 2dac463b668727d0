// Compaction of the group windows and the path of the current alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <ostream>
#include <string>
#include <vector>

#include "realign/compaction.h"
#include "realign/traceback.h"

namespace trirefine {

namespace {

// How a window's unused tail is given to the realigner.
enum class Tail {
    Dashes,  // every row holds WINDOW_SIZE columns, the tail '-'
    Short,   // every row holds just the real columns
    Unread,  // WINDOW_SIZE columns, the tail letters that must not be read
};

// A group window whose rows start with the given text.
WindowBlock makeWindow(const std::vector<std::string>& rows, Tail tail) {
    const std::size_t width = rows.empty() ? 0 : rows[0].size();
    const std::size_t size = tail == Tail::Short ? width : WINDOW_SIZE;
    WindowBlock window(rows.size(), SafeVector<char>(size, tail == Tail::Unread ? 'T' : '-'));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t j = 0; j < rows[r].size(); ++j)
            window[static_cast<int>(r)][static_cast<int>(j)] = rows[r][j];
    return window;
}

int columnsFor(const std::vector<std::string>& rows, Tail tail) {
    if (tail == Tail::Dashes) return WINDOW_SIZE;
    return rows.empty() ? 0 : static_cast<int>(rows[0].size());
}

// Every compacted row: the zero byte at 0, `kept` at 1.., zero bytes up to
// WINDOW_SIZE, '-' at GAP_COLUMN.
void expectCompacted(const CompactBlock& block, const std::vector<std::string>& kept) {
    ASSERT_EQ(block.size(), kept.size());
    for (std::size_t r = 0; r < kept.size(); ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        const SafeVector<char>& row = block[static_cast<int>(r)];
        ASSERT_EQ(row.size(), static_cast<std::size_t>(GAP_COLUMN + 1));
        EXPECT_EQ(row[0], '\0');
        const int length = static_cast<int>(kept[r].size());
        for (int p = 1; p <= length; ++p)
            EXPECT_EQ(row[p], kept[r][static_cast<std::size_t>(p - 1)]) << "position " << p;
        int nonZero = 0;
        for (int p = length + 1; p <= WINDOW_SIZE; ++p) nonZero += row[p] != '\0';
        EXPECT_EQ(nonZero, 0) << "bytes set past the kept columns";
        EXPECT_EQ(row[GAP_COLUMN], '-');
    }
}

// points[g] for a group whose first window columns survive as `survives`
// says ('1' kept, '0' all-gap) and whose remaining columns are all-gap.
std::vector<int> pathOf(const std::string& survives) {
    std::vector<int> p(WINDOW_SIZE + 1, 0);
    for (int i = 0; i < WINDOW_SIZE; ++i) {
        const bool kept = i < static_cast<int>(survives.size()) &&
                          survives[static_cast<std::size_t>(i)] == '1';
        p[static_cast<std::size_t>(i) + 1] = p[static_cast<std::size_t>(i)] + (kept ? 1 : 0);
    }
    return p;
}

const std::vector<std::string> kGroup0 = {"AC-G", "A--T"};
const std::vector<std::string> kGroup1 = {"-GG-"};
const std::vector<std::string> kGroup2 = {"T--A"};

class WorkedWindow : public ::testing::TestWithParam<Tail> {};

TEST_P(WorkedWindow, CompactsEachGroupAndTracesThePath) {
    const Tail tail = GetParam();
    const WindowBlock w0 = makeWindow(kGroup0, tail);
    const WindowBlock w1 = makeWindow(kGroup1, tail);
    const WindowBlock w2 = makeWindow(kGroup2, tail);
    const int columns = columnsFor(kGroup0, tail);

    CompactBlock c0 = makeCompactBlock(2), c1 = makeCompactBlock(1), c2 = makeCompactBlock(1);
    int l0 = -1, l1 = -1, l2 = -1;
    computeCopyMultiAlign(w0, c0, 2, columns, l0);
    computeCopyMultiAlign(w1, c1, 1, columns, l1);
    computeCopyMultiAlign(w2, c2, 1, columns, l2);
    EXPECT_EQ(l0, 3);
    EXPECT_EQ(l1, 2);
    EXPECT_EQ(l2, 2);
    expectCompacted(c0, {"ACG", "A-T"});
    expectCompacted(c1, {"GG"});
    expectCompacted(c2, {"TA"});

    Path points;
    computePoints(w0, w1, w2, {2, 1, 1}, columns, points);
    const std::vector<std::array<int, 3>> expected = {
        {0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {2, 2, 1}, {3, 2, 2}};
    for (std::size_t g = 0; g < 3; ++g) ASSERT_EQ(points[g].size(), WINDOW_SIZE + 1u);
    for (std::size_t i = 0; i <= WINDOW_SIZE; ++i) {
        const std::array<int, 3>& e = expected[std::min<std::size_t>(i, 4)];
        ASSERT_EQ(points[0][i], e[0]) << "point " << i;
        ASSERT_EQ(points[1][i], e[1]) << "point " << i;
        ASSERT_EQ(points[2][i], e[2]) << "point " << i;
    }

    // From the kept flags alone: the points up to the window's last column
    // and no filler, giving the same columns of the current alignment.
    Path real;
    pathFromKeptColumns(keptColumns(w0, 2, columns), keptColumns(w1, 1, columns), keptColumns(w2, 1, columns), real);
    for (std::size_t g = 0; g < 3; ++g) ASSERT_EQ(real[g].size(), static_cast<std::size_t>(columns) + 1);
    for (std::size_t i = 0; i <= static_cast<std::size_t>(columns); ++i)
        for (std::size_t g = 0; g < 3; ++g) ASSERT_EQ(real[g][i], expected[std::min<std::size_t>(i, 4)][g]) << i;
    // Window columns 3, 2, 1, 0.
    const Columns current = {{3, GAP_COLUMN, 2}, {GAP_COLUMN, 2, GAP_COLUMN}, {2, 1, GAP_COLUMN}, {1, GAP_COLUMN, 1}};
    EXPECT_EQ(currentPathColumns(real), current);
    EXPECT_EQ(currentPathColumns(points), current);
}

std::string tailName(Tail tail) {
    return tail == Tail::Dashes ? "DashTail" : tail == Tail::Short ? "ShortRows" : "UnreadTail";
}

void PrintTo(Tail tail, std::ostream* os) { *os << tailName(tail); }

// The same window with its tail as explicit '-', as rows of the real columns
// only, and as rows whose tail holds letters past `columns`.
INSTANTIATE_TEST_SUITE_P(Compaction, WorkedWindow,
                         ::testing::Values(Tail::Dashes, Tail::Short, Tail::Unread),
                         [](const ::testing::TestParamInfo<Tail>& info) { return tailName(info.param); });

struct GroupCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<std::string> compacted;
    std::string survives;  // per window column: '1' kept, '0' all-gap
};

void PrintTo(const GroupCase& c, std::ostream* os) { *os << c.name; }

class OneGroup : public ::testing::TestWithParam<GroupCase> {};

TEST_P(OneGroup, KeepsExactlyTheColumnsWithSomethingButADash) {
    const GroupCase& c = GetParam();
    for (Tail tail : {Tail::Dashes, Tail::Short, Tail::Unread}) {
        SCOPED_TRACE(tailName(tail));
        const int n = static_cast<int>(c.rows.size());
        const WindowBlock window = makeWindow(c.rows, tail);
        const int columns = columnsFor(c.rows, tail);
        CompactBlock block = makeCompactBlock(n);
        int length = -1;
        computeCopyMultiAlign(window, block, n, columns, length);
        EXPECT_EQ(length, c.compacted.empty() ? 0 : static_cast<int>(c.compacted[0].size()));
        expectCompacted(block, c.compacted);

        // The group as group 1 next to two groups without rows.
        const WindowBlock none;
        Path points;
        computePoints(none, window, none, {0, n, 0}, columns, points);
        EXPECT_EQ(points[0], std::vector<int>(WINDOW_SIZE + 1, 0));
        EXPECT_EQ(points[1], pathOf(c.survives));
        EXPECT_EQ(points[2], std::vector<int>(WINDOW_SIZE + 1, 0));
        EXPECT_EQ(points[1][WINDOW_SIZE], length);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compaction, OneGroup,
    ::testing::Values(
        GroupCase{"AllGap", {"----", "----"}, {"", ""}, "0000"},
        GroupCase{"NoRows", {}, {}, ""},
        // Only '-' is a gap: lower case, '.', 'X' and 'N' are kept.
        GroupCase{"LowerCaseAndDotSurvive", {"-a-", "a--", "-.-"}, {"-a", "a-", "-."}, "110"},
        GroupCase{"OtherLettersSurvive", {"X-N-", "--C-"}, {"XN", "-C"}, "1010"},
        GroupCase{"GapsInsideKeptColumnsStay", {"A-C", "-G-", "--T"}, {"A-C", "-G-", "--T"}, "111"}),
    [](const ::testing::TestParamInfo<GroupCase>& info) { return std::string(info.param.name); });

// A window without any all-gap column keeps all WINDOW_SIZE columns.
TEST(Compaction, FullWindowKeepsEveryColumn) {
    const char letters[] = "ACGTN-";
    WindowBlock window(2, SafeVector<char>(WINDOW_SIZE, 'A'));
    for (int j = 0; j < WINDOW_SIZE; ++j) {
        window[0][j] = letters[j % 6];
        window[1][j] = letters[(j * 7 + 3) % 5];  // never '-'
    }
    CompactBlock block = makeCompactBlock(2);
    int length = -1;
    computeCopyMultiAlign(window, block, 2, WINDOW_SIZE, length);
    EXPECT_EQ(length, WINDOW_SIZE);
    for (int r = 0; r < 2; ++r) {
        EXPECT_EQ(block[r][0], '\0');
        for (int j = 0; j < WINDOW_SIZE; ++j) ASSERT_EQ(block[r][j + 1], window[r][j]) << j;
        EXPECT_EQ(block[r][GAP_COLUMN], '-');
    }
    Path points;
    const WindowBlock none;
    computePoints(window, none, none, {2, 0, 0}, WINDOW_SIZE, points);
    for (int i = 0; i <= WINDOW_SIZE; ++i) ASSERT_EQ(points[0][static_cast<std::size_t>(i)], i);
}

// A column that is all-gap in all three groups repeats the path point, and
// the kept columns of the other groups are unaffected by it.
TEST(Compaction, ColumnAllGapInEveryGroupRepeatsThePoint) {
    const WindowBlock w0 = makeWindow({"A-C"}, Tail::Dashes);
    const WindowBlock w1 = makeWindow({"G-T", "--A"}, Tail::Dashes);
    const WindowBlock w2 = makeWindow({"T-G"}, Tail::Dashes);
    Path points;
    computePoints(w0, w1, w2, {1, 2, 1}, WINDOW_SIZE, points);
    for (std::size_t g = 0; g < 3; ++g) {
        EXPECT_EQ(points[g][1], 1);
        EXPECT_EQ(points[g][2], 1);
        EXPECT_EQ(points[g][3], 2);
        EXPECT_EQ(points[g][WINDOW_SIZE], 2);
    }
}

}  // namespace

}  // namespace trirefine
