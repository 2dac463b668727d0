// Sizes and codes shared by the readers, the driver and the realigner.
#pragma once

#include <array>
#include <cstdint>

namespace trirefine {

// Columns realigned at a time.
constexpr int WINDOW_SIZE = 50000;
// Position of the '-' that every compacted row holds for a group's gap.
constexpr int GAP_COLUMN = 50001;
// The all-gap row of every Profile table.
constexpr int GAP_PROFILE_ROW = 50002;
// Value of every stored score cell until the recurrence writes it: -2^62,
// below every reachable score by more than any walk can add (the rule is in
// realign/score_bound.h).
constexpr std::int64_t UNREACHABLE_SCORE = -(std::int64_t{1} << 62);

// Residue codes: the five letters, then the three gap events
// O (a gap opens), E (a gap continues), F (a non-gap closes a gap).
enum ResidueCode : int {
    CODE_A = 0, CODE_C = 1, CODE_G = 2, CODE_T = 3, CODE_N = 4,
    CODE_OPEN = 5, CODE_EXTEND = 6, CODE_CLOSE = 7
};
constexpr int NUM_CODES = 8;

// Score of a pair of codes, [first operand][second operand].
using PairScores = std::array<std::array<std::int32_t, NUM_CODES>, NUM_CODES>;

}  // namespace trirefine
