// Column profiles of a compacted group block and the two profile scores.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "realign/compaction.h"
#include "realign/profile.h"

namespace trirefine {

namespace {

using Entries = std::vector<std::pair<int, int>>;  // (count, code)

// The score table of a matrix with 10 on the diagonal and -5 elsewhere, gap
// opening -40 (half of it, -20, against codes 5 and 7) and extension -3.
PairScores exampleScores() {
    PairScores s{};
    for (int i = 0; i < 5; ++i) {
        for (int j = 0; j < 5; ++j) s[i][j] = i == j ? 10 : -5;
        s[i][CODE_OPEN] = s[CODE_OPEN][i] = -20;
        s[i][CODE_CLOSE] = s[CODE_CLOSE][i] = -20;
        s[i][CODE_EXTEND] = s[CODE_EXTEND][i] = -3;
    }
    const int fixed[3][3] = {{0, -250, -500}, {-250, 0, -250}, {-500, -250, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[5 + i][5 + j] = fixed[i][j];
    return s;
}

// The entries of a row as a reader sees them: up to the first zero count,
// at most eight.
Entries entriesOf(const ProfileRow& row) {
    Entries e;
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) e.emplace_back(row.count[k], row.code[k]);
    return e;
}

// The three tables of a group, filled with rows of an imagined earlier
// window so that every entry and terminator must be written.
struct Tables {
    ProfileTable profile, gapClose, gapOpen;
    Tables() {
        ProfileRow stale{};
        for (int k = 0; k < NUM_CODES; ++k) {
            stale.count[k] = 77;
            stale.code[k] = static_cast<std::int8_t>(k);
        }
        stale.extra = 55;
        profile = ProfileTable(PROFILE_ROWS, stale);
        gapClose = ProfileTable(GAP_PROFILE_ROWS, stale);
        gapOpen = ProfileTable(GAP_PROFILE_ROWS, stale);
    }
    void build(const CompactBlock& block, int n, int length) {
        computeProfile(block, profile, gapClose, gapOpen, n, length);
    }
};

// A compacted block whose rows hold the given kept columns.
CompactBlock makeBlock(const std::vector<std::string>& rows) {
    CompactBlock block = makeCompactBlock(static_cast<int>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t p = 0; p < rows[r].size(); ++p)
            block[static_cast<int>(r)][static_cast<int>(p) + 1] = rows[r][p];
        block[static_cast<int>(r)][GAP_COLUMN] = '-';
    }
    return block;
}

enum Kind { P, GC, GO };  // Profile, GapClose_Profile, GapOpen_Profile

struct RowExpect {
    Kind kind;
    int row;
    Entries entries;
    int extra;
};

struct ProfileCase {
    const char* name;
    std::vector<std::string> rows;
    std::vector<RowExpect> expected;  // rows 1..length + 1 as far as listed
};

void PrintTo(const ProfileCase& c, std::ostream* os) { *os << c.name; }

const ProfileTable& table(const Tables& t, Kind k) {
    return k == P ? t.profile : k == GC ? t.gapClose : t.gapOpen;
}

// Checks the listed rows and every row whose content the block size alone
// fixes: rows 0, GAP_COLUMN, GAP_PROFILE_ROW and 50003, and the rows past the
// kept columns (Profile from length + 2, the others from length + 1).
void expectProfile(const Tables& t, const ProfileCase& c) {
    const int n = static_cast<int>(c.rows.size());
    const int length = c.rows.empty() ? 0 : static_cast<int>(c.rows[0].size());
    const char* names[] = {"Profile", "GapClose", "GapOpen"};
    for (const RowExpect& e : c.expected) {
        const ProfileRow& row = table(t, e.kind)[e.row];
        EXPECT_EQ(entriesOf(row), e.entries) << names[e.kind] << " row " << e.row;
        EXPECT_EQ(row.extra, e.extra) << names[e.kind] << " row " << e.row;
    }
    const Entries none;
    const Entries opens = n > 0 ? Entries{{n, CODE_OPEN}} : Entries{};
    const Entries extends = n > 0 ? Entries{{n, CODE_EXTEND}} : Entries{};
    EXPECT_EQ(entriesOf(t.gapOpen[0]), opens);
    EXPECT_EQ(entriesOf(t.profile[GAP_PROFILE_ROW]), extends);
    EXPECT_EQ(t.profile[GAP_PROFILE_ROW].extra, 0);
    for (int j : {0, GAP_COLUMN, GAP_PROFILE_ROW + 1}) {
        EXPECT_EQ(entriesOf(t.profile[j]), none) << "Profile row " << j;
        EXPECT_EQ(t.profile[j].extra, 0) << "Profile row " << j;
    }
    EXPECT_EQ(entriesOf(t.gapClose[0]), none);
    EXPECT_EQ(t.gapClose[0].extra, 0);

    int firstWrong[3] = {0, 0, 0};
    for (int j = 1; j <= WINDOW_SIZE; ++j) {
        if (t.gapClose[j].extra != 0 && firstWrong[GC] == 0) firstWrong[GC] = j;
        if (t.gapOpen[j].extra != 0 && firstWrong[GO] == 0) firstWrong[GO] = j;
        if (j <= length) continue;
        if (firstWrong[GC] == 0 && entriesOf(t.gapClose[j]) != none) firstWrong[GC] = j;
        if (firstWrong[GO] == 0 && entriesOf(t.gapOpen[j]) != opens) firstWrong[GO] = j;
        if (j > length + 1 && firstWrong[P] == 0 &&
            (entriesOf(t.profile[j]) != none || t.profile[j].extra != 0))
            firstWrong[P] = j;
    }
    for (int k = 0; k < 3; ++k) EXPECT_EQ(firstWrong[k], 0) << "first wrong " << names[k] << " row";
}

const ProfileCase kWorkedA{"WorkedGroupA",
                           {"AA", "-A", "AC"},
                           {{P, 1, {{2, 0}, {1, 5}}, 0},
                            {P, 2, {{2, 0}, {1, 1}, {1, 7}}, 2},
                            {P, 3, {}, 0},
                            {GC, 1, {{2, 0}, {1, 6}, {2, 7}}, 0},
                            {GC, 2, {{2, 0}, {1, 1}, {3, 7}}, 0},
                            {GO, 1, {{1, 6}, {2, 5}}, 0},
                            {GO, 2, {{3, 5}}, 0}}};

const ProfileCase kWorkedB{"WorkedGroupB",
                           {"CG", "CT"},
                           {{P, 1, {{2, 1}}, 0},
                            {P, 2, {{1, 2}, {1, 3}}, 2},
                            {P, 3, {}, 0},
                            {GC, 1, {{2, 1}, {2, 7}}, 0},
                            {GC, 2, {{1, 2}, {1, 3}, {2, 7}}, 0},
                            {GO, 1, {{2, 5}}, 0},
                            {GO, 2, {{2, 5}}, 0}}};

// Every code once in row 2, so the row holds all eight entries.
const ProfileCase kEightRows{
    "EightEntries",
    {"AA", "AC", "AG", "AT", "AN", "A-", "--", "-A"},
    {{P, 1, {{6, 0}, {2, 5}}, 0},
     {P, 2, {{2, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 6}, {1, 7}}, 5},
     // The rows ending in a gap close it at the first position past the block.
     {P, 3, {{2, 7}}, -2},
     {GC, 1, {{6, 0}, {2, 6}, {6, 7}}, 0},
     {GC, 2, {{2, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}, {2, 6}, {6, 7}}, 0},
     {GO, 1, {{2, 6}, {6, 5}}, 0},
     {GO, 2, {{2, 6}, {6, 5}}, 0}}};

const ProfileCase kTrailingGaps{"GapsAfterResidues",
                                {"AA--", "CC--", "GG--"},
                                {{P, 1, {{1, 0}, {1, 1}, {1, 2}}, 0},
                                 {P, 2, {{1, 0}, {1, 1}, {1, 2}}, 3},
                                 {P, 3, {{3, 5}}, 0},
                                 {P, 4, {{3, 6}}, 0},
                                 {P, 5, {{3, 7}}, -3},
                                 {GC, 2, {{1, 0}, {1, 1}, {1, 2}, {3, 7}}, 0},
                                 {GC, 3, {{3, 6}}, 0},
                                 {GC, 4, {{3, 6}}, 0},
                                 {GO, 2, {{3, 5}}, 0},
                                 {GO, 3, {{3, 6}}, 0},
                                 {GO, 4, {{3, 6}}, 0}}};

// 'X' and 'a' are neither residues nor gaps: an 'X' after a gap closes it
// under no residue code, so the extra count drops below zero; in the
// gap-open rows both count among the sequences that open.
const ProfileCase kNonResidues{"NonResidueLetters",
                               {"A-X", "A-A", "Aa-"},
                               {{P, 1, {{3, 0}}, 0},
                                {P, 2, {{2, 5}}, 0},
                                {P, 3, {{1, 0}, {1, 5}, {2, 7}}, -1},
                                {P, 4, {{1, 7}}, -1},
                                {GC, 1, {{3, 0}, {3, 7}}, 0},
                                {GC, 2, {{2, 6}}, 0},
                                {GC, 3, {{1, 0}, {1, 6}, {1, 7}}, 0},
                                {GO, 1, {{3, 5}}, 0},
                                {GO, 2, {{2, 6}, {1, 5}}, 0},
                                {GO, 3, {{1, 6}, {2, 5}}, 0}}};

const ProfileCase kNoRows{"NoRows", {}, {{P, 1, {}, 0}, {GC, 1, {}, 0}}};

class ProfileRows : public ::testing::TestWithParam<ProfileCase> {};

TEST_P(ProfileRows, HoldTheEntriesOfEachColumnEvent) {
    const ProfileCase& c = GetParam();
    auto t = std::make_unique<Tables>();
    const int n = static_cast<int>(c.rows.size());
    t->build(makeBlock(c.rows), n, c.rows.empty() ? 0 : static_cast<int>(c.rows[0].size()));
    expectProfile(*t, c);
}

INSTANTIATE_TEST_SUITE_P(Profile, ProfileRows,
                         ::testing::Values(kWorkedA, kWorkedB, kEightRows, kTrailingGaps,
                                           kNonResidues, kNoRows),
                         [](const ::testing::TestParamInfo<ProfileCase>& info) {
                             return std::string(info.param.name);
                         });

// One set of tables through windows of different sizes: each window shows
// only its own entries and terminators, whatever the window before left.
TEST(Profile, ReusedTablesShowOnlyTheLatestWindow) {
    auto t = std::make_unique<Tables>();
    const std::vector<const ProfileCase*> order = {&kEightRows, &kWorkedA,     &kTrailingGaps,
                                                   &kNoRows,    &kNonResidues, &kWorkedB,
                                                   &kEightRows};
    for (const ProfileCase* c : order) {
        SCOPED_TRACE(c->name);
        const int n = static_cast<int>(c->rows.size());
        t->build(makeBlock(c->rows), n, c->rows.empty() ? 0 : static_cast<int>(c->rows[0].size()));
        expectProfile(*t, *c);
    }
}

using ScoreFunction = std::int64_t (*)(int, int, const ProfileTable&, const ProfileTable&,
                                       const PairScores&);

struct ScoreCase {
    const char* call;
    ScoreFunction f;
    int i, j;
    Kind a, b;
    std::int64_t expected;
};

TEST(Profile, ScoresOfTheWorkedGroups) {
    const PairScores scores = exampleScores();
    auto a = std::make_unique<Tables>();
    auto b = std::make_unique<Tables>();
    a->build(makeBlock(kWorkedA.rows), 3, 2);
    b->build(makeBlock(kWorkedB.rows), 2, 2);
    const ScoreCase cases[] = {
        {"score2 R R", score2, 2, 2, P, P, -70},
        // A's close entry meets B's first entry with B's extra count (2).
        {"pscore2 R R", pscore2, 2, 2, P, P, -90},
        // B's close entry meets A's entries with A's extra count; A's close
        // entry adds nothing since B's extra count is 0.
        {"pscore2 R C", pscore2, 2, 2, P, GC, -190},
        {"score2 R O", score2, 2, 2, P, GO, -1120},
        {"score2 E R", score2, GAP_PROFILE_ROW, 2, P, P, -18},
        {"pscore2 R R at row 1", pscore2, 2, 1, P, P, 0},
        {"score2 R R at row 1", score2, 2, 1, P, P, -40},
        {"score2 against an empty row", score2, 2, 3, P, P, 0},
        {"score2 against an empty close row", score2, 2, 0, P, GC, 0},
    };
    for (const ScoreCase& c : cases)
        EXPECT_EQ(c.f(c.i, c.j, table(*a, c.a), table(*b, c.b), scores), c.expected) << c.call;
}

TEST(Profile, ScoresReadAllEightEntries) {
    const PairScores scores = exampleScores();
    auto t = std::make_unique<Tables>();
    t->build(makeBlock(kEightRows.rows), 8, 2);
    // Row 2 (all eight codes once, A twice) against row 1 (6 A, 2 opening):
    // A 2 x (6 x 10 + 2 x -20), C G T N 4 x (6 x -5 + 2 x -20),
    // O (6 x -20 + 2 x 0), E (6 x -3 + 2 x -250), F (6 x -20 + 2 x -500).
    EXPECT_EQ(score2(2, 1, t->profile, t->profile, scores), -1998);
    EXPECT_EQ(score2(1, 2, t->profile, t->profile, scores), -1998);
    // Without the close entry's -1120: row 1 has extra count 0.
    EXPECT_EQ(pscore2(2, 1, t->profile, t->profile, scores), -878);
    EXPECT_EQ(pscore2(1, 2, t->profile, t->profile, scores), -878);
}

TEST(Profile, EmptyGroupScoresZeroAgainstEverything) {
    const PairScores scores = exampleScores();
    auto empty = std::make_unique<Tables>();
    auto other = std::make_unique<Tables>();
    empty->build(makeBlock({}), 0, 0);
    other->build(makeBlock(kWorkedA.rows), 3, 2);
    for (Kind ke : {P, GC, GO})
        for (Kind ko : {P, GC, GO})
            for (int i : {0, 1, 2}) {
                for (int j : {0, 1, 2}) {
                    const ProfileTable& e = table(*empty, ke);
                    const ProfileTable& o = table(*other, ko);
                    EXPECT_EQ(score2(i, j, e, o, scores), 0) << ke << ko << i << j;
                    EXPECT_EQ(score2(j, i, o, e, scores), 0) << ke << ko << i << j;
                    EXPECT_EQ(pscore2(i, j, e, o, scores), 0) << ke << ko << i << j;
                    EXPECT_EQ(pscore2(j, i, o, e, scores), 0) << ke << ko << i << j;
                }
                EXPECT_EQ(score2(GAP_PROFILE_ROW, i, empty->profile, table(*other, ko), scores), 0);
                EXPECT_EQ(score2(i, GAP_PROFILE_ROW, table(*other, ko), empty->profile, scores), 0);
            }
}

// Groups beyond 32767 sequences: counts and sums must not wrap.
TEST(Profile, LargeGroupCountsAndScoresDoNotWrap) {
    const int n = 40000;
    // Past position 3 a compacted row holds only zero bytes, which need not
    // be stored for a block of two kept columns (40000 full rows would take
    // 2 GB).
    CompactBlock block(n, SafeVector<char>(4, '\0'));
    for (int s = 0; s < n; ++s) block[s][1] = block[s][2] = 'A';
    auto t = std::make_unique<Tables>();
    t->build(block, n, 2);
    EXPECT_EQ(entriesOf(t->profile[1]), (Entries{{n, 0}}));
    EXPECT_EQ(entriesOf(t->profile[2]), (Entries{{n, 0}}));
    EXPECT_EQ(t->profile[2].extra, n);
    EXPECT_EQ(entriesOf(t->gapClose[2]), (Entries{{n, 0}, {n, 7}}));
    EXPECT_EQ(entriesOf(t->gapOpen[2]), (Entries{{n, 5}}));
    EXPECT_EQ(entriesOf(t->gapOpen[0]), (Entries{{n, 5}}));
    EXPECT_EQ(entriesOf(t->profile[GAP_PROFILE_ROW]), (Entries{{n, 6}}));

    const PairScores scores = exampleScores();
    const std::int64_t nn = std::int64_t{n} * n;  // 1.6e9
    EXPECT_EQ(score2(2, 2, t->profile, t->profile, scores), nn * 10);
    EXPECT_EQ(pscore2(2, 2, t->profile, t->profile, scores), nn * 10);
    EXPECT_EQ(score2(2, 2, t->profile, t->gapOpen, scores), nn * -20);
    EXPECT_EQ(score2(GAP_PROFILE_ROW, 2, t->profile, t->profile, scores), nn * -3);
    EXPECT_EQ(score2(2, 2, t->profile, t->gapClose, scores), nn * 10 + nn * -20);
    // The close entries meet the other row with its extra count, 40000.
    EXPECT_EQ(pscore2(2, 2, t->profile, t->gapClose, scores), nn * 10 + nn * -20);
    EXPECT_EQ(pscore2(2, 2, t->gapClose, t->profile, scores), nn * 10 + nn * -20);
}

// The gathered writer against the entry by entry one: every pattern of zero
// and non-zero candidates of a Profile row (eight), of a GapClose row and of
// a GapOpen row, over tables holding rows of an earlier window.
TEST(Profile, GatheredRowsEqualTheWrittenOnes) {
    std::vector<ColumnCounts> counts(1);
    const int n = 900;
    // Row 1, where the window start precedes, takes every candidate.
    for (int m = 256; m >= 0; --m) {
        const unsigned mask = static_cast<unsigned>(m) & 0xffu;
        ColumnCounts c;
        // A C G T N, then gap - extend, extend and close through lanes 5 to 7.
        for (int k = 0; k < 5; ++k) c.byClass[k] = (mask >> k & 1) ? 11 * (k + 1) : 0;
        c.extend = (mask >> 6 & 1) ? 40 : 0;
        c.byClass[GAP_CLASS] = c.extend + ((mask >> 5 & 1) ? 30 : 0);
        c.close = (mask >> 7 & 1) ? 17 : 0;
        c.closeResidue = c.close - (mask & 1);
        c.byClass[OTHER_CLASS] = n - c.residues() - c.byClass[GAP_CLASS];
        counts.push_back(c);
    }
    // Every row a GapOpen row of n gaps, none, or some.
    ColumnCounts allGaps;
    allGaps.byClass[GAP_CLASS] = n;
    counts.push_back(allGaps);
    counts.push_back(ColumnCounts{});
    const int length = static_cast<int>(counts.size()) - 2;  // the last one is the gap position
    Tables written, gathered;
    writeProfile(counts.data(), n, length, written.profile, written.gapClose, written.gapOpen, nullptr);
    writeGatheredProfile(counts.data(), n, length, gathered.profile, gathered.gapClose, gathered.gapOpen);
    const auto same = [](const ProfileRow& a, const ProfileRow& b) {
        return entriesOf(a) == entriesOf(b) && a.extra == b.extra && a.nonClosing == b.nonClosing;
    };
    for (int j = 0; j <= length + 1; ++j) {
        EXPECT_TRUE(same(gathered.profile[j], written.profile[j])) << "Profile row " << j;
        EXPECT_TRUE(same(gathered.gapClose[j], written.gapClose[j])) << "GapClose row " << j;
        EXPECT_TRUE(same(gathered.gapOpen[j], written.gapOpen[j])) << "GapOpen row " << j;
    }
    for (const int j : {GAP_COLUMN, GAP_PROFILE_ROW, GAP_PROFILE_ROW + 1})
        EXPECT_TRUE(same(gathered.profile[j], written.profile[j])) << "Profile row " << j;
}

}  // namespace

}  // namespace trirefine

namespace trirefine {

// A table reads its initial value in every row, zero or not, and copies and
// moves carry every row.
TEST(ProfileTable, HoldsItsValueInEveryRowAndCopiesWhole) {
    ProfileRow stale{};
    stale.count[0] = 7;
    stale.code[0] = CODE_G;
    stale.extra = 3;
    for (const ProfileRow& value : {ProfileRow{}, stale}) {
        ProfileTable table(PROFILE_ROWS, value);
        ASSERT_EQ(table.size(), static_cast<std::size_t>(PROFILE_ROWS));
        for (int j : {0, 1, 4095, WINDOW_SIZE, GAP_PROFILE_ROW + 1}) {
            EXPECT_EQ(table[j].count[0], value.count[0]) << j;
            EXPECT_EQ(table[j].extra, value.extra) << j;
        }
        table[12].count[1] = 5;
        ProfileTable copy = table;
        ProfileTable moved = std::move(table);
        for (const ProfileTable* t : {&copy, &moved}) {
            EXPECT_EQ((*t)[12].count[1], 5);
            EXPECT_EQ((*t)[GAP_PROFILE_ROW].count[0], value.count[0]);
        }
    }
}

}  // namespace trirefine
