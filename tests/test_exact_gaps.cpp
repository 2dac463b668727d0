// The exact gap accounting of --exact-gaps: the RR, RC and CR pair terms of
// the straightforward scorer (pscore2Exact, pairTerms) and of the fast one
// (PairScorer) against a sum over every pair of sequences, each pair scored
// from its own characters.
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "io/scoring_reader.h"
#include "realign/compaction.h"
#include "realign/pair_scorer.h"
#include "realign/profile.h"
#include "realign/recurrence.h"

#include "support/straightforward_fill.h"

namespace trirefine {

namespace {

// The three tables of one group, built from its kept columns; set() reuses
// the tables, as consecutive windows do.
struct Group {
    std::vector<std::string> rows;
    ProfileTable profile{PROFILE_ROWS, ProfileRow{}};
    ProfileTable gapClose{GAP_PROFILE_ROWS, ProfileRow{}};
    ProfileTable gapOpen{GAP_PROFILE_ROWS, ProfileRow{}};
    ProfileTail tail;

    Group() = default;
    explicit Group(std::vector<std::string> text) { set(std::move(text)); }
    void set(std::vector<std::string> text) {
        rows = std::move(text);
        CompactBlock block = makeCompactBlock(static_cast<int>(rows.size()));
        for (std::size_t r = 0; r < rows.size(); ++r) {
            for (std::size_t p = 0; p < rows[r].size(); ++p)
                block[static_cast<int>(r)][static_cast<int>(p) + 1] = rows[r][p];
            block[static_cast<int>(r)][GAP_COLUMN] = '-';
        }
        computeProfile(block, profile, gapClose, gapOpen, static_cast<int>(rows.size()), length(), tail);
    }
    int length() const { return rows.empty() ? 0 : static_cast<int>(rows[0].size()); }
    GroupProfiles tables() const { return {profile, gapClose, gapOpen}; }
};

// What one sequence does in a column, read from its characters: the code it
// gives besides a close (a residue letter, 5 or 6; -1 for none), and whether
// it closes a gap. Event R is column j after the sequence's own column j - 1
// (the window start counts as a non-gap); event C is column j after an
// inserted gap, where every residue closes.
struct SequenceEvent {
    int code = -1;
    bool closes = false;
    bool residue = false;
};

int letterCode(char c) {
    const std::string letters = "ACGTN";
    const std::size_t k = letters.find(c);
    return k == std::string::npos ? -1 : static_cast<int>(k);
}

SequenceEvent eventOf(const std::string& row, int j, char event) {
    SequenceEvent e;
    if (j == 0) return e;  // before the first column: nothing
    const char c = row[static_cast<std::size_t>(j - 1)];
    const bool afterGap = event == 'C' || (j >= 2 && row[static_cast<std::size_t>(j - 2)] == '-');
    e.residue = letterCode(c) >= 0;
    if (e.residue) e.code = letterCode(c);
    else if (c == '-') e.code = afterGap ? CODE_EXTEND : CODE_OPEN;
    e.closes = event == 'C' ? e.residue : afterGap && c != '-';
    return e;
}

bool isGap(int code) { return code == CODE_OPEN || code == CODE_EXTEND; }

// One pair's own score: their codes against each other; a closer against a
// residue of the other that does not close, against a gap of the other, and
// against the other's close.
std::int64_t pairScore(const SequenceEvent& s, const SequenceEvent& t, const PairScores& ps) {
    std::int64_t sum = 0;
    if (s.code >= 0 && t.code >= 0) sum += ps[s.code][t.code];
    if (s.closes && t.residue && !t.closes) sum += ps[CODE_CLOSE][CODE_A];
    if (t.closes && s.residue && !s.closes) sum += ps[CODE_A][CODE_CLOSE];
    if (s.closes && isGap(t.code)) sum += ps[CODE_CLOSE][t.code];
    if (t.closes && isGap(s.code)) sum += ps[s.code][CODE_CLOSE];
    if (s.closes && t.closes) sum += ps[CODE_CLOSE][CODE_CLOSE];
    return sum;
}

std::int64_t pairByPair(const Group& A, int a, char eventA, const Group& B, int b, char eventB,
                        const PairScores& ps) {
    std::int64_t sum = 0;
    for (const std::string& s : A.rows)
        for (const std::string& t : B.rows) sum += pairScore(eventOf(s, a, eventA), eventOf(t, b, eventB), ps);
    return sum;
}

PairScores exampleScores() {
    std::ifstream in(std::string(TRIREFINE_EXAMPLES) + "/hoxd70.txt");
    return initScores(in);
}

}  // namespace

// A G that closes a gap opposite a column of A, C and an opening gap: the
// profile accounting charges its half opening against every entry of the
// column with the count of its two settled residues, the exact one once per
// pair.
TEST(ExactGaps, ClosingResidueOppositeAVariableColumn) {
    const PairScores ps = exampleScores();
    ASSERT_EQ(ps[CODE_A][CODE_G], -31);
    ASSERT_EQ(ps[CODE_C][CODE_G], -125);
    ASSERT_EQ(ps[CODE_A][CODE_CLOSE], -200);
    const Group A({"AA", "AC", "A-"});
    const Group B({"-G"});
    // -31 - 125 + 2 x (-200) + (-200) + (-500)
    EXPECT_EQ(pscore2Exact(2, 2, A.profile, B.profile, ps), -1256);
    // -31 - 125 - 200 + 2 x (-200) + 2 x (-200) + 2 x (-500)
    EXPECT_EQ(pscore2(2, 2, A.profile, B.profile, ps), -2156);

    const PairScorer fastExact(A.tables(), 2, B.tables(), 2, ps, true);
    const PairScorer fastProfile(A.tables(), 2, B.tables(), 2, ps, false);
    EXPECT_EQ(fastExact.terms(2, 2).RR, -1256);
    EXPECT_EQ(fastProfile.terms(2, 2).RR, -2156);
    EXPECT_EQ(pairTerms(2, 2, A.tables(), B.tables(), ps, true).RR, -1256);
    EXPECT_EQ(pairByPair(A, 2, 'R', B, 2, 'R', ps), -1256);
}

// Random groups of 1 to 6 sequences with many gaps and the odd character
// that is neither residue nor gap, under random score tables (all 64 cells,
// [7][7] included): RR, RC and CR of both scorers equal the pair-by-pair sum
// at every pair of rows, and every other term is the profile accounting's.
TEST(ExactGaps, PairTermsEqualTheSumOverSequencePairs) {
    std::mt19937 rng(12);
    std::uniform_int_distribution<int> value(-600, 200), rows(1, 6), columns(1, 9), percent(0, 99);
    const std::string letters = "ACGTNACGTX";
    Group A, B;
    const auto randomGroup = [&](Group& group, int width) {
        std::vector<std::string> text(static_cast<std::size_t>(rows(rng)));
        for (std::string& row : text) {
            bool gap = percent(rng) < 50;
            for (int c = 0; c < width; ++c) {
                if (percent(rng) < 40) gap = !gap;
                row.push_back(gap ? '-' : letters[static_cast<std::size_t>(percent(rng)) % letters.size()]);
            }
        }
        group.set(text);
    };
    for (int trial = 0; trial < 300; ++trial) {
        PairScores ps{};
        for (int i = 0; i < NUM_CODES; ++i)
            for (int j = 0; j < NUM_CODES; ++j) ps[i][j] = value(rng);
        randomGroup(A, columns(rng));
        randomGroup(B, columns(rng));
        const PairScorer fast(A.tables(), A.length(), B.tables(), B.length(), ps, true);
        // The profile accounting's scorer relies on [7][7] = 0, as the
        // scoring reader always sets it.
        PairScores psProfile = ps;
        psProfile[CODE_CLOSE][CODE_CLOSE] = 0;
        const PairScorer fastProfile(A.tables(), A.length(), B.tables(), B.length(), psProfile, false);
        for (int a = 0; a <= A.length(); ++a)
            for (int b = 0; b <= B.length(); ++b) {
                SCOPED_TRACE(::testing::Message() << "trial " << trial << " rows " << a << "," << b);
                const std::int64_t RR = pairByPair(A, a, 'R', B, b, 'R', ps);
                const std::int64_t RC = pairByPair(A, a, 'R', B, b, 'C', ps);
                const std::int64_t CR = pairByPair(A, a, 'C', B, b, 'R', ps);
                EXPECT_EQ(pscore2Exact(a, b, A.profile, B.profile, ps), RR);
                EXPECT_EQ(pscore2Exact(a, b, A.profile, B.gapClose, ps), RC);
                EXPECT_EQ(pscore2Exact(a, b, A.gapClose, B.profile, ps), CR);

                const PairTerms slow = pairTerms(a, b, A.tables(), B.tables(), ps, true);
                const PairTerms quick = fast.terms(a, b);
                const PairTerms profile = pairTerms(a, b, A.tables(), B.tables(), psProfile, false);
                EXPECT_EQ(slow.RR, RR);
                EXPECT_EQ(slow.RC, RC);
                EXPECT_EQ(slow.CR, CR);
                const std::int64_t* q = &quick.RR;
                const std::int64_t* s = &slow.RR;
                const std::int64_t* p = &profile.RR;
                for (int t = 0; t < 13; ++t) {
                    ASSERT_EQ(q[t], s[t]) << "term " << t;
                    if (t >= 3) {
                        ASSERT_EQ(s[t], p[t]) << "term " << t;
                    }
                }
                // The default stays the profile accounting in the fast scorer.
                ASSERT_EQ(fastProfile.terms(a, b).RR, profile.RR);
            }
        if (HasFailure()) return;
    }
}

}  // namespace trirefine
