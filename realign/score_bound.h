// How large the scores of a window can get, and the value of a cell that no
// alignment reaches.
//
// The rule, for a score type of W bits (lane width), with L = 2^(W-4):
//   - a window may be filled in that type only when windowScoreBound() <= L:
//     then every reachable score, and every sum of column scores along any
//     walk through the window, lies in [-L, L];
//   - unreachableScore = -4L. A value derived from it adds at most L more,
//     so it lies in [-5L, -3L]: below every reachable score, and every
//     reachable alignment outranks every unreachable one;
//   - neutralScore = -6L is the identity a kernel may use for max: adding
//     any sum of up to L to it stays below -5L and above the type's minimum
//     of -8L.
// A candidate adds three pair terms, each at most L in magnitude, to a stored
// value in [-5L, L], so no sum a kernel forms leaves [-6L, 2L] (or
// [-7L, -5L] for the neutral value): nothing overflows.
//
// With 64-bit scores L = 2^60 (about 1.15e18) and the unreachable value is
// -2^62. A narrower lane width takes its own L from the same rule.
#pragma once

#include <cstdint>
#include <limits>

#include "core/constants.h"
#include "realign/workspace.h"

namespace trirefine {

template <typename Score>
struct ScoreRule {
    static_assert(std::numeric_limits<Score>::is_signed, "scores are signed");
    static constexpr int BITS = std::numeric_limits<Score>::digits + 1;
    // Windows whose bound exceeds this are not filled in Score.
    static constexpr Score LIMIT = Score(Score(1) << (BITS - 4));
    static constexpr Score UNREACHABLE = Score(-4 * LIMIT);
    static constexpr Score NEUTRAL = Score(-6 * LIMIT);
    static constexpr bool fits(std::uint64_t bound) {
        return bound <= static_cast<std::uint64_t>(LIMIT);
    }
};

static_assert(ScoreRule<std::int64_t>::UNREACHABLE == UNREACHABLE_SCORE,
              "the stored unreachable value follows the rule for 64-bit scores");

// An upper bound on |column score| of any step of the window: for each pair
// of groups, the largest magnitude any of its thirteen pair terms can take
// over the rows the recurrence reads (from the largest count each code has
// in each kind of profile row), summed over the three pairs. Saturates at
// UINT64_MAX. The workspace's profiles and lengths must be the window's.
std::uint64_t stepScoreBound(const Workspace& ws);

// stepScoreBound times the longest chain of steps a value can be derived
// through: lengths[0] + lengths[1] + lengths[2] + 3 (a chain may start at a
// coordinate -1). Saturates at UINT64_MAX.
std::uint64_t windowScoreBound(const Workspace& ws);

// A bound of at least windowScoreBound from the sizes of the three groups
// alone: no count of a profile row, nor its extra count, exceeds the rows of
// its group in magnitude, so every weight of stepScoreBound is at most the
// group's rows. `rows` are the groups' rows, from which the workspace's
// profiles were built. Saturates at UINT64_MAX.
std::uint64_t groupSizeScoreBound(const Workspace& ws, const int (&rows)[3]);

// Throws the run's "Scores too large" error when the window cannot be filled
// in 64-bit scores. With the groups' rows, the profile rows are read only
// when the bound from the group sizes does not settle it; the decision is
// the same.
void requireScoreRange(const Workspace& ws);
void requireScoreRange(const Workspace& ws, const int (&rows)[3]);

}  // namespace trirefine
