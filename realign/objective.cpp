#include "realign/objective.h"

#include <algorithm>
#include <limits>

namespace trirefine {

namespace {

// Sums are formed in 128 bits and clamped to 64 at the end, so that any
// input can be scored, also one the realigner refuses.
using Wide = __int128;

std::int64_t clamp64(Wide v) {
    const Wide lo = std::numeric_limits<std::int64_t>::min(), hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(std::min(hi, std::max(lo, v)));
}

// A list of (count, code) entries in a fixed order, with an extra count.
struct Entries {
    struct Entry {
        std::int64_t count;
        int code;
    };
    Entry entry[NUM_CODES];
    int size = 0;
    std::int64_t extra = 0;
    std::int64_t nonClosing = 0;  // residues that end no gap (exact gap accounting)
    void add(std::int64_t count, int code) {
        if (count != 0) entry[size++] = {count, code};
    }
};

enum Event { R, C, O, E };

int codeOf(char c) {
    switch (c) {
    case 'A': return CODE_A;
    case 'C': return CODE_C;
    case 'G': return CODE_G;
    case 'T': return CODE_T;
    case 'N': return CODE_N;
    default: return -1;  // not a residue
    }
}

// One group of one window: its rows and the window columns it keeps.
struct Group {
    const ObjectiveGroup* rows;
    std::vector<std::size_t> kept;

    std::size_t n() const { return rows->size(); }
    char at(std::size_t row, std::size_t p) const { return (*rows)[row][kept[p - 1]]; }

    // The entries of the group's event, at position p (kept columns used).
    Entries entries(Event event, std::size_t p) const {
        Entries e;
        if (event == E) {
            e.add(static_cast<std::int64_t>(n()), CODE_EXTEND);
            return e;
        }
        std::int64_t letters[5] = {0, 0, 0, 0, 0};
        std::int64_t gaps = 0, opens = 0, extends = 0, closes = 0, closingResidues = 0;
        for (std::size_t r = 0; r < n() && p > 0; ++r) {
            const char cur = at(r, p);
            const bool prevGap = p >= 2 && at(r, p - 1) == '-';
            if (cur == '-') {
                ++gaps;
                (prevGap ? extends : opens) += 1;
            } else {
                if (prevGap) ++closes;
                const int code = codeOf(cur);
                if (code >= 0) ++letters[code];
                if (code >= 0 && prevGap) ++closingResidues;
            }
        }
        const std::int64_t residues = letters[0] + letters[1] + letters[2] + letters[3] + letters[4];
        switch (event) {
        case R:
            for (int k = 0; k < 5; ++k) e.add(letters[k], k);
            e.add(opens, CODE_OPEN);
            e.add(extends, CODE_EXTEND);
            e.add(closes, CODE_CLOSE);
            e.extra = p == 1 ? 0 : residues - closes;  // the window start closes nothing
            e.nonClosing = residues - closingResidues;
            break;
        case C:
            for (int k = 0; k < 5; ++k) e.add(letters[k], k);
            e.add(gaps, CODE_EXTEND);
            e.add(residues, CODE_CLOSE);
            break;
        default:  // O
            if (p == 0) {
                e.add(static_cast<std::int64_t>(n()), CODE_OPEN);
            } else {
                e.add(gaps, CODE_EXTEND);
                e.add(static_cast<std::int64_t>(n()) - gaps, CODE_OPEN);
            }
        }
        return e;
    }
};

Wide plainPair(const Entries& a, const Entries& b, const PairScores& s) {
    Wide sum = 0;
    for (int k = 0; k < a.size; ++k)
        for (int l = 0; l < b.size; ++l)
            sum += Wide{a.entry[k].count} * b.entry[l].count *
                   s[static_cast<std::size_t>(a.entry[k].code)][static_cast<std::size_t>(b.entry[l].code)];
    return sum;
}

// Both groups have a column: extra counts stand in against a close entry.
Wide columnPair(const Entries& a, const Entries& b, const PairScores& s) {
    Wide sum = 0;
    for (int k = 0; k < a.size; ++k) {
        const int codeA = a.entry[k].code;
        std::int64_t ca = a.entry[k].count;
        for (int l = 0; l < b.size; ++l) {
            std::int64_t cb = b.entry[l].count;
            if (codeA == CODE_CLOSE && l == 0) {
                if (b.extra == 0) break;
                cb = b.extra;
            }
            if (b.entry[l].code == CODE_CLOSE) ca = a.extra;
            sum += Wide{ca} * cb * s[static_cast<std::size_t>(codeA)][static_cast<std::size_t>(b.entry[l].code)];
        }
    }
    return sum;
}

// Both groups have a column, exact gap accounting: every pair of sequences
// scores its own events. Entries other than closes meet as counts; a closer
// meets the other row's residues that end no gap, its opening and continuing
// gaps, and its closers.
Wide exactColumnPair(const Entries& a, const Entries& b, const PairScores& s) {
    Wide sum = 0, closeA = 0, closeB = 0, gapsA = 0, gapsB = 0;
    for (int k = 0; k < a.size; ++k) {
        const int codeA = a.entry[k].code;
        const std::size_t ia = static_cast<std::size_t>(codeA);
        if (codeA == CODE_CLOSE) {
            closeA = a.entry[k].count;
            continue;
        }
        if (codeA == CODE_OPEN || codeA == CODE_EXTEND) gapsA += Wide{a.entry[k].count} * s[ia][CODE_CLOSE];
        for (int l = 0; l < b.size; ++l)
            if (b.entry[l].code != CODE_CLOSE)
                sum += Wide{a.entry[k].count} * b.entry[l].count * s[ia][static_cast<std::size_t>(b.entry[l].code)];
    }
    for (int l = 0; l < b.size; ++l) {
        const int codeB = b.entry[l].code;
        if (codeB == CODE_CLOSE) closeB = b.entry[l].count;
        else if (codeB == CODE_OPEN || codeB == CODE_EXTEND)
            gapsB += Wide{b.entry[l].count} * s[CODE_CLOSE][static_cast<std::size_t>(codeB)];
    }
    sum += closeA * (Wide{b.nonClosing} * s[CODE_CLOSE][CODE_A] + gapsB);
    sum += closeB * (Wide{a.nonClosing} * s[CODE_A][CODE_CLOSE] + gapsA);
    sum += closeA * closeB * s[CODE_CLOSE][CODE_CLOSE];
    return sum;
}

bool has(int state, int g) { return (state >> g & 1) != 0; }

// The groups' events from `before` to `now` (bit g: group g has a column),
// and whether the realigner allows the transition.
Event eventOf(int before, int now, int g) {
    return has(before, g) ? (has(now, g) ? R : O) : (has(now, g) ? C : E);
}
bool allowed(int before, int now) {
    const bool opens = (before & ~now) != 0, closes = (now & ~before) != 0;
    return !(opens && closes);
}

// The score of a column of state `now` after one of state `before`, the
// groups at positions pos (this column included).
Wide columnScore(const Group (&groups)[3], int before, int now, const std::size_t (&pos)[3],
                 const PairScores& s, bool exactGaps) {
    static const int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    Wide sum = 0;
    for (const auto& pair : PAIRS) {
        const int a = pair[0], b = pair[1];
        Event ea = eventOf(before, now, a), eb = eventOf(before, now, b);
        if (ea == C && eb == C) ea = eb = R;
        const Entries la = groups[a].entries(ea, pos[a]);
        const Entries lb = groups[b].entries(eb, pos[b]);
        const bool bothColumns = (ea == R || ea == C) && (eb == R || eb == C);
        sum += !bothColumns ? plainPair(la, lb, s) : exactGaps ? exactColumnPair(la, lb, s) : columnPair(la, lb, s);
    }
    return sum;
}

struct WideObjective {
    Wide score = 0;
    bool representable = true;
};

WideObjective scoreWindow(const std::array<ObjectiveGroup, 3>& rows, std::size_t begin, std::size_t end,
                          const PairScores& s, bool exactGaps) {
    Group groups[3];
    for (int g = 0; g < 3; ++g) {
        groups[g].rows = &rows[static_cast<std::size_t>(g)];
        for (std::size_t t = begin; t < end; ++t)
            for (std::string_view row : rows[static_cast<std::size_t>(g)])
                if (row[t] != '-') {
                    groups[g].kept.push_back(t);
                    break;
                }
    }
    WideObjective result;
    std::size_t pos[3] = {0, 0, 0}, next[3] = {0, 0, 0};
    int before = 0;
    bool first = true;
    for (std::size_t t = begin; t < end; ++t) {
        int now = 0;
        for (int g = 0; g < 3; ++g)
            if (next[g] < groups[g].kept.size() && groups[g].kept[next[g]] == t) {
                now |= 1 << g;
                ++next[g];
            }
        if (now == 0) continue;
        for (int g = 0; g < 3; ++g) pos[g] = next[g];
        if (first) {
            // The best of the states the first column may follow.
            Wide best = 0;
            bool any = false;
            for (int p = 1; p < 8; ++p) {
                if (!allowed(p, now)) continue;
                const Wide v = columnScore(groups, p, now, pos, s, exactGaps);
                if (!any || v > best) best = v;
                any = true;
            }
            result.score += best;
            first = false;
        } else {
            if (!allowed(before, now)) result.representable = false;
            result.score += columnScore(groups, before, now, pos, s, exactGaps);
        }
        before = now;
    }
    return result;
}

}  // namespace

Objective windowObjective(const std::array<ObjectiveGroup, 3>& groups, std::size_t columns,
                          const PairScores& pairScores, bool exactGaps) {
    const WideObjective w = scoreWindow(groups, 0, columns, pairScores, exactGaps);
    return {clamp64(w.score), w.representable};
}

Objective alignmentObjective(const std::array<ObjectiveGroup, 3>& groups, std::size_t columns,
                             const PairScores& pairScores, bool exactGaps) {
    WideObjective total;
    for (std::size_t begin = 0; begin < columns; begin += WINDOW_SIZE) {
        const WideObjective w =
            scoreWindow(groups, begin, std::min(columns, begin + WINDOW_SIZE), pairScores, exactGaps);
        total.score += w.score;
        total.representable = total.representable && w.representable;
    }
    return {clamp64(total.score), total.representable};
}

}  // namespace trirefine
