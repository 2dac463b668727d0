/*
 * Aligns three groups by filling a full score table in rising x, y, z order and then walking the
 * stored choices back from the end cell. For each cell and state, the candidate table names the
 * predecessor states and the column events, and the events select the profile rows that are
 * scored. The banded entry point runs the same code on a restricted set of cells and falls back to
 * the path's own columns when the walk leaves that set. prepareWindow must have filled the
 * workspace before either entry point runs, and emit turns the resulting columns back into text
 * rows.
 */
#include "support/reference_realigner.h"

#include <algorithm>
#include <cstdlib>
#include <set>

#include "realign/candidates.h"
#include "realign/profile.h"

namespace trirefine {

namespace reference {
namespace {

// These numbers index both TAKES and CANDIDATES. XYZ has seven candidates and is settled by max7;
// the six states from YZ to Z have four each and share one loop with max4.
constexpr int XYZ = 1, YZ = 2, Z = 7;

// Which groups take a column in each state (by state number).
constexpr bool TAKES[8][3] = {{false, false, false}, {true, true, true},  {false, true, true},
                              {false, true, false},  {true, true, false}, {true, false, false},
                              {true, false, true},   {false, false, true}};

struct Tables {
    const ProfileTable* profile;
    const ProfileTable* gapClose;
    const ProfileTable* gapOpen;
};

// The pointers refer into ws, so the result must not outlive it. Any g other than 0 or 1 selects
// group 2.
Tables tablesOf(const Workspace& ws, int g) {
    if (g == 0) return {&ws.Profile0, &ws.GapClose_Profile0, &ws.GapOpen_Profile0};
    if (g == 1) return {&ws.Profile1, &ws.GapClose_Profile1, &ws.GapOpen_Profile1};
    return {&ws.Profile2, &ws.GapClose_Profile2, &ws.GapOpen_Profile2};
}

// The row and table that one column event of a group uses: R its Profile row
// at the coordinate, C its GapClose row, O its GapOpen row, E the all-gap
// row of its Profile table.
struct Operand {
    int row;
    const ProfileTable* table;
};

// Event E ignores the coordinate, since the all-gap row is the same at every position. A letter
// outside R, C, O and E aborts the test run instead of scoring a wrong row.
Operand operand(char event, int coordinate, const Tables& t) {
    switch (event) {
    case 'R': return {coordinate, t.profile};
    case 'C': return {coordinate, t.gapClose};
    case 'O': return {coordinate, t.gapOpen};
    case 'E': return {GAP_PROFILE_ROW, t.profile};
    }
    std::abort();
}

// A pair term: pscore2 (pscore2Exact with exact gaps) when both groups have
// a column (R or C), else score2.
std::int64_t term(const char* events, int a, int b, const Tables& A, const Tables& B,
                  const PairScores& ps, bool exactGaps) {
    // The first letter belongs to the first group and the second to the other. "RC" therefore
    // takes a Profile row of A and a GapClose row of B and uses a pscore2 variant, while "CE"
    // pairs a GapClose row with the all-gap row and uses score2.
    const Operand oa = operand(events[0], a, A);
    const Operand ob = operand(events[1], b, B);
    const bool bothColumns = (events[0] == 'R' || events[0] == 'C') && (events[1] == 'R' || events[1] == 'C');
    if (!bothColumns) return score2(oa.row, ob.row, *oa.table, *ob.table, ps);
    return exactGaps ? pscore2Exact(oa.row, ob.row, *oa.table, *ob.table, ps)
                     : pscore2(oa.row, ob.row, *oa.table, *ob.table, ps);
}

// The events of a term of the candidate table, as "RR", "CE", ...
const char* events(PairTerm t) { return PAIR_TERM_EVENTS[static_cast<int>(t)]; }

using Point = std::array<int, 3>;

// A null bandPoints computes every cell. path is read only when the walk leaves the computed
// cells, to supply the columns that replace it.
Realignment run(const Workspace& ws, const std::vector<Point>* bandPoints, int radius,
                const Path* path) {
    Realignment r;
    const int l0 = ws.lengths[0], l1 = ws.lengths[1], l2 = ws.lengths[2];
    r.lengths[0] = l0;
    r.lengths[1] = l1;
    r.lengths[2] = l2;
    // Each axis has length + 2 entries because coordinates start at -1. Lengths of 1, 1 and 1 give
    // 27 cells and 216 scores; slot 0 of each cell's eight belongs to no state.
    const std::size_t cells = static_cast<std::size_t>(l0 + 2) * static_cast<std::size_t>(l1 + 2) *
                              static_cast<std::size_t>(l2 + 2);
    r.scores.assign(cells * 8, UNREACHABLE_SCORE);
    r.choices.assign(cells * 8, 0);
    r.band.assign(cells, 0);

    for (int x = 0; x <= l0; ++x)
        for (int y = 0; y <= l1; ++y)
            for (int z = 0; z <= l2; ++z) {
                // A cell is in the band when one single point is near it in all three coordinates;
                // being near different points on different axes is not enough. Cells with a
                // coordinate of -1 are never visited here and stay out of the band.
                bool in = bandPoints == nullptr;
                if (!in)
                    for (const Point& p : *bandPoints)
                        if (std::abs(p[0] - x) <= radius && std::abs(p[1] - y) <= radius &&
                            std::abs(p[2] - z) <= radius) {
                            in = true;
                            break;
                        }
                // State 0 gives an index that is a multiple of 8, so dividing by 8 yields the
                // cell's number.
                r.band[r.index(x, y, z, 0) / 8] = in;
            }

    const Tables t0 = tablesOf(ws, 0), t1 = tablesOf(ws, 1), t2 = tablesOf(ws, 2);
    const PairScores& ps = ws.settings.pairScores;

    for (int x = 0; x <= l0; ++x)
        for (int y = 0; y <= l1; ++y)
            for (int z = 0; z <= l2; ++z) {
                if (!r.inBand(x, y, z)) continue;
                // All seven states start at 0, so an alignment may begin in any state at no cost.
                // The origin has no predecessor, and its choices stay 0.
                if (x == 0 && y == 0 && z == 0) {
                    for (int s = 1; s <= 7; ++s) r.scores[r.index(0, 0, 0, s)] = 0;
                    continue;
                }
                const bool exact = ws.settings.exactGaps;
                const auto candidate = [&](const Candidate& c, int state) {
                    // The predecessor cell depends on the state being entered, not on the
                    // candidate: state 6 takes groups 0 and 2, so at (3, 4, 5) it reads (2, 4, 4).
                    // States 1 to 7 each take at least one group, so the loop order has already
                    // passed that cell. From coordinate 0 the step lands on -1, which the table
                    // holds.
                    const int px = x - TAKES[state][0], py = y - TAKES[state][1], pz = z - TAKES[state][2];
                    return r.score(px, py, pz, c.from) + term(events(c.xy), x, y, t0, t1, ps, exact) +
                           term(events(c.xz), x, z, t0, t2, ps, exact) + term(events(c.yz), y, z, t1, t2, ps, exact);
                };
                const Candidate* c = CANDIDATES[XYZ].candidate;
                std::int64_t v[7];
                for (int k = 0; k < 7; ++k) v[k] = candidate(c[k], XYZ);
                int winner = 0;
                r.scores[r.index(x, y, z, XYZ)] = max7(v, winner);
                // max7 numbers its winner from 1, hence the subtraction; max4 below numbers from 0
                // and indexes directly.
                r.choices[r.index(x, y, z, XYZ)] = static_cast<std::int8_t>(c[winner - 1].from);
                for (int s = YZ; s <= Z; ++s) {
                    c = CANDIDATES[s].candidate;
                    const std::int64_t best = max4(candidate(c[0], s), candidate(c[1], s),
                                                   candidate(c[2], s), candidate(c[3], s), winner);
                    r.scores[r.index(x, y, z, s)] = best;
                    r.choices[r.index(x, y, z, s)] = static_cast<std::int8_t>(c[winner].from);
                }
            }

    // End state: the first in number order that holds the largest value.
    std::int64_t best = r.score(l0, l1, l2, 1);
    for (int s = 1; s <= 7; ++s) {
        r.endScores[static_cast<std::size_t>(s)] = r.score(l0, l1, l2, s);
        best = std::max(best, r.endScores[static_cast<std::size_t>(s)]);
    }
    // The loop needs no bound because best is one of the seven values. If states 2 and 5 share the
    // maximum, 2 is taken.
    r.endState = 1;
    while (r.endScores[static_cast<std::size_t>(r.endState)] != best) ++r.endState;

    int x = l0, y = l1, z = l2, state = r.endState;
    while (x != 0 || y != 0 || z != 0) {
        r.columns.push_back({TAKES[state][0] ? x : GAP_COLUMN, TAKES[state][1] ? y : GAP_COLUMN,
                             TAKES[state][2] ? z : GAP_COLUMN});
        // The choice is read at the current cell before the step, because it is stored where the
        // state was entered. In state 6 at (3, 4, 5) the column {3, GAP_COLUMN, 5} is emitted and
        // the walk moves to (2, 4, 4).
        const int next = r.choice(x, y, z, state);
        x -= TAKES[state][0];
        y -= TAKES[state][1];
        z -= TAKES[state][2];
        // This test has to precede the next turn: a cell that was not computed holds choice 0, and
        // state 0 takes no group, so the walk would stop moving short of the origin. The columns
        // gathered so far are dropped, while endState and endScores keep the computed values.
        if (x < 0 || y < 0 || z < 0 || !r.inBand(x, y, z)) {
            r.keptCurrent = true;
            r.columns = currentColumns(*path);
            break;
        }
        state = next;
    }
    return r;
}

}  // namespace

// Ties go to the later argument, except that a beats b: (5, 7, 7, 3) gives winner 2, and (7, 7, 1,
// 1) gives winner 0.
std::int64_t max4(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, int& winner) {
    if (d >= std::max({a, b, c})) {
        winner = 3;
        return d;
    }
    if (c >= std::max(a, b)) {
        winner = 2;
        return c;
    }
    winner = b > a ? 1 : 0;
    return b > a ? b : a;
}

// With 4, 4, 4 followed by smaller values the winner is 3: the second value does not replace an
// equal first one, but the third does.
std::int64_t max7(const std::int64_t (&v)[7], int& winner) {
    std::int64_t best = v[0];
    winner = 1;
    if (v[1] > best) {
        best = v[1];
        winner = 2;
    }
    for (int k = 2; k < 7; ++k)
        if (v[k] >= best) {
            best = v[k];
            winner = k + 1;
        }
    return best;
}

Realignment realign(const Workspace& ws) { return run(ws, nullptr, 0, nullptr); }

Realignment realignBanded(const Workspace& ws, const Path& points, int radius) {
    // Repeated points add no cells to the band, so dropping them only shortens the scan made for
    // each cell.
    std::set<Point> distinct;
    for (std::size_t i = 0; i < points[0].size(); ++i)
        distinct.insert({points[0][i], points[1][i], points[2][i]});
    const std::vector<Point> list(distinct.begin(), distinct.end());
    return run(ws, &list, radius, &points);
}

std::vector<Column> currentColumns(const Path& points) {
    std::vector<Column> columns;
    // Entry i + 1 is read too, so each group's list needs WINDOW_SIZE + 1 points. A step from (2,
    // 1, 0) to (3, 1, 1) gives {3, GAP_COLUMN, 1}; a repeated point gives no column.
    for (int i = WINDOW_SIZE - 1; i >= 0; --i) {
        Column c{GAP_COLUMN, GAP_COLUMN, GAP_COLUMN};
        bool any = false;
        for (int g = 0; g < 3; ++g) {
            const int before = points[static_cast<std::size_t>(g)][static_cast<std::size_t>(i)];
            const int after = points[static_cast<std::size_t>(g)][static_cast<std::size_t>(i) + 1];
            if (after > before) {
                c[static_cast<std::size_t>(g)] = after;
                any = true;
            }
        }
        if (any) columns.push_back(c);
    }
    return columns;
}

WindowBlock makeWindow(const std::vector<std::string>& rows) {
    WindowBlock block;
    for (const std::string& text : rows) {
        SafeVector<char> row;
        for (char c : text) row.push_back(c);
        block.push_back(row);
    }
    return block;
}

PreparedWindow prepareWindow(Workspace& ws, const WindowBlock (&windows)[3], int columns) {
    PreparedWindow w;
    // The row counts are set first because ws.numSeqs(g) is used below. The profiles come last
    // because they are built from the compacted blocks and their lengths.
    ws.numSeqs0 = static_cast<int>(windows[0].size());
    ws.numSeqs1 = static_cast<int>(windows[1].size());
    ws.numSeqs2 = static_cast<int>(windows[2].size());
    ProfileTable* profile[3] = {&ws.Profile0, &ws.Profile1, &ws.Profile2};
    ProfileTable* gapClose[3] = {&ws.GapClose_Profile0, &ws.GapClose_Profile1, &ws.GapClose_Profile2};
    ProfileTable* gapOpen[3] = {&ws.GapOpen_Profile0, &ws.GapOpen_Profile1, &ws.GapOpen_Profile2};
    for (int g = 0; g < 3; ++g) {
        const int n = ws.numSeqs(g);
        w.compact[g] = makeCompactBlock(n);
        computeCopyMultiAlign(windows[g], w.compact[g], n, columns, ws.lengths[g]);
    }
    computePoints(windows[0], windows[1], windows[2], {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2}, columns,
                  w.points);
    for (int g = 0; g < 3; ++g)
        computeProfile(w.compact[g], *profile[g], *gapClose[g], *gapOpen[g], ws.numSeqs(g), ws.lengths[g]);
    return w;
}

std::array<std::vector<std::string>, 3> emit(const std::vector<Column>& columns,
                                             const PreparedWindow& window) {
    std::array<std::vector<std::string>, 3> rows;
    for (int g = 0; g < 3; ++g) {
        const CompactBlock& block = window.compact[g];
        std::vector<std::string>& out = rows[static_cast<std::size_t>(g)];
        out.assign(block.size(), std::string());
        // A gap has no branch of its own: GAP_COLUMN is used as an index as well, so each
        // compacted row must hold its gap character at that position.
        for (const Column& c : columns)
            for (std::size_t r = 0; r < block.size(); ++r)
                out[r].push_back(block[static_cast<int>(r)][c[static_cast<std::size_t>(g)]]);
    }
    return rows;
}

}  // namespace reference

}  // namespace trirefine
