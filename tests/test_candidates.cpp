// The candidate table of the recurrence against the rule it follows, derived
// here from which groups each state gives a column: the predecessors a state
// may take, their order, and the pair terms named by the column events.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "realign/candidates.h"

namespace trirefine {

namespace {

// The event of group g on a transition from state p to state s.
char event(int p, int s, int g) {
    const bool before = CONSUMES[p][g], now = CONSUMES[s][g];
    return before ? (now ? 'R' : 'O') : (now ? 'C' : 'E');
}

// A transition that opens a gap in one group while closing one in another.
bool opensAndCloses(int p, int s) {
    bool opens = false, closes = false;
    for (int g = 0; g < 3; ++g) {
        opens = opens || event(p, s, g) == 'O';
        closes = closes || event(p, s, g) == 'C';
    }
    return opens && closes;
}

TEST(CandidateTable, FollowsTheRuleOfPredecessorsOrderAndTerms) {
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (int s = XYZ; s <= Z; ++s) {
        SCOPED_TRACE(::testing::Message() << "state " << s);
        const StateCandidates& t = CANDIDATES[s];
        std::set<int> allowed, listed;
        for (int p = XYZ; p <= Z; ++p)
            if (!opensAndCloses(p, s)) allowed.insert(p);
        ASSERT_EQ(t.count, s == XYZ ? 7 : 4);
        for (int k = 0; k < t.count; ++k) listed.insert(t.candidate[k].from);
        EXPECT_EQ(listed, allowed);
        EXPECT_EQ(t.candidate[0].from, XYZ);
        if (s == XYZ) {
            for (int k = 0; k < 7; ++k) EXPECT_EQ(t.candidate[k].from, k + 1);
        } else {
            EXPECT_EQ(t.candidate[1].from, s);
        }
        for (int k = 0; k < t.count; ++k) {
            const Candidate& c = t.candidate[k];
            const PairTerm terms[3] = {c.xy, c.xz, c.yz};
            for (int q = 0; q < 3; ++q) {
                std::string named = {event(c.from, s, pairs[q][0]), event(c.from, s, pairs[q][1])};
                if (named == "CC") named = "RR";  // two closing groups score as RR
                EXPECT_EQ(PAIR_TERM_EVENTS[static_cast<int>(terms[q])], named)
                    << "candidate " << k << " (from " << c.from << "), pair " << q;
            }
        }
    }
}

}  // namespace

}  // namespace trirefine
