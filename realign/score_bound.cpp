#include "realign/score_bound.h"

#include <algorithm>
#include <array>

#include "core/run_error.h"
#include "realign/recurrence.h"

namespace trirefine {

namespace {

constexpr std::uint64_t SATURATED = std::numeric_limits<std::uint64_t>::max();

std::uint64_t mulSat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_mul_overflow(a, b, &r) ? SATURATED : r;
}
std::uint64_t addSat(std::uint64_t a, std::uint64_t b) {
    std::uint64_t r;
    return __builtin_add_overflow(a, b, &r) ? SATURATED : r;
}
std::uint64_t magnitude(std::int64_t v) {
    return v < 0 ? static_cast<std::uint64_t>(-(v + 1)) + 1 : static_cast<std::uint64_t>(v);
}

// What the score functions can multiply with each code's scores over a set
// of rows: per code, the largest count of its entries (`count`), the largest
// extra count of a row that holds the code (`extra`: pscore2 puts it in
// place of an entry's count against the other row's close entry), and the
// largest extra count of a row whose first entry has the code (`first`:
// pscore2 puts it in place of that count against the other row's close
// entry).
struct CodeWeights {
    std::array<std::uint64_t, NUM_CODES> count{}, extra{}, first{};
};

void takeRow(const ProfileRow& row, CodeWeights& w) {
    const std::uint64_t extra = magnitude(row.extra);
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        const std::size_t c = static_cast<std::size_t>(row.code[k]);
        w.count[c] = std::max(w.count[c], magnitude(row.count[k]));
        w.extra[c] = std::max(w.extra[c], extra);
        if (k == 0) w.first[c] = std::max(w.first[c], extra);
    }
}

CodeWeights tableWeights(const GroupProfiles& group, ProfileKind kind, int length) {
    CodeWeights w;
    for (int j = 0; j <= length; ++j) takeRow(group.row(kind, j), w);
    return w;
}

// The four row kinds a group's column event reads: R, C, O, E.
enum Kind { R_ROW, C_ROW, O_ROW, E_ROW };

std::array<CodeWeights, 4> groupWeights(const Workspace& ws, int g) {
    const GroupProfiles p = groupProfiles(ws, g);
    const int length = ws.lengths[g];
    std::array<CodeWeights, 4> w;
    w[R_ROW] = tableWeights(p, ProfileKind::Profile, length);
    w[C_ROW] = tableWeights(p, ProfileKind::GapClose, length);
    w[O_ROW] = tableWeights(p, ProfileKind::GapOpen, length);
    takeRow(p.row(ProfileKind::Profile, GAP_PROFILE_ROW), w[E_ROW]);
    return w;
}

// The largest |score2| or |pscore2| of a row of A's set against a row of B's:
// every product of an entry pair, with the count each function can use.
std::uint64_t termBound(const CodeWeights& a, const CodeWeights& b, const PairScores& scores) {
    std::uint64_t sum = 0;
    for (std::size_t c = 0; c < NUM_CODES; ++c) {
        for (std::size_t d = 0; d < NUM_CODES; ++d) {
            std::uint64_t ca = a.count[c], cb = b.count[d];
            if (d == CODE_CLOSE) ca = std::max(ca, a.extra[c]);
            if (c == CODE_CLOSE) cb = std::max(cb, b.first[d]);
            if (ca == 0 || cb == 0) continue;
            sum = addSat(sum, mulSat(mulSat(ca, cb), magnitude(scores[c][d])));
        }
    }
    return sum;
}

// The thirteen terms, by the events of the lower-numbered group and the other.
constexpr Kind TERM_KINDS[13][2] = {
    {R_ROW, R_ROW}, {R_ROW, C_ROW}, {C_ROW, R_ROW}, {R_ROW, O_ROW}, {O_ROW, R_ROW},
    {O_ROW, O_ROW}, {E_ROW, R_ROW}, {E_ROW, C_ROW}, {E_ROW, O_ROW}, {C_ROW, E_ROW},
    {O_ROW, E_ROW}, {R_ROW, E_ROW}, {E_ROW, E_ROW}};

std::uint64_t pairBound(const std::array<CodeWeights, 4>& a, const std::array<CodeWeights, 4>& b,
                        const PairScores& scores) {
    std::uint64_t largest = 0;
    for (const auto& kinds : TERM_KINDS)
        largest = std::max(largest, termBound(a[kinds[0]], b[kinds[1]], scores));
    return largest;
}

}  // namespace

std::uint64_t stepScoreBound(const Workspace& ws) {
    const std::array<CodeWeights, 4> w0 = groupWeights(ws, 0), w1 = groupWeights(ws, 1),
                                     w2 = groupWeights(ws, 2);
    return addSat(addSat(pairBound(w0, w1, ws.settings.pairScores), pairBound(w0, w2, ws.settings.pairScores)),
                  pairBound(w1, w2, ws.settings.pairScores));
}

std::uint64_t windowScoreBound(const Workspace& ws) {
    const std::uint64_t steps = static_cast<std::uint64_t>(ws.lengths[0]) +
                                static_cast<std::uint64_t>(ws.lengths[1]) +
                                static_cast<std::uint64_t>(ws.lengths[2]) + 3;
    return mulSat(stepScoreBound(ws), steps);
}

std::uint64_t groupSizeScoreBound(const Workspace& ws, const int (&rows)[3]) {
    std::uint64_t entries = 0;
    for (const auto& row : ws.settings.pairScores)
        for (const std::int32_t score : row) entries = addSat(entries, magnitude(score));
    const std::uint64_t n0 = static_cast<std::uint64_t>(rows[0]), n1 = static_cast<std::uint64_t>(rows[1]),
                        n2 = static_cast<std::uint64_t>(rows[2]);
    const std::uint64_t pairs = addSat(addSat(mulSat(n0, n1), mulSat(n0, n2)), mulSat(n1, n2));
    const std::uint64_t steps = static_cast<std::uint64_t>(ws.lengths[0]) +
                                static_cast<std::uint64_t>(ws.lengths[1]) +
                                static_cast<std::uint64_t>(ws.lengths[2]) + 3;
    return mulSat(mulSat(pairs, entries), steps);
}

void requireScoreRange(const Workspace& ws) {
    if (!ScoreRule<std::int64_t>::fits(windowScoreBound(ws)))
        throw RunError("Scores too large: sums could overflow 64 bits for this alignment");
}

void requireScoreRange(const Workspace& ws, const int (&rows)[3]) {
    if (!ScoreRule<std::int64_t>::fits(groupSizeScoreBound(ws, rows))) requireScoreRange(ws);
}

}  // namespace trirefine
