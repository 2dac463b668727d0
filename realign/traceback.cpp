#include "realign/traceback.h"

#include "core/thread_pool.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace trirefine {

namespace {

struct Cell {
    int x, y, z;
};

Cell predecessor(Cell c, int state) {
    if (CONSUMES[state][0]) --c.x;
    if (CONSUMES[state][1]) --c.y;
    if (CONSUMES[state][2]) --c.z;
    return c;
}

bool isOrigin(const Cell& c) { return c.x == 0 && c.y == 0 && c.z == 0; }

}  // namespace

int previousState(int state, TraceCode code) {
    const int field = (code >> TRACE_SHIFT[state]) & (state == XYZ ? 7 : 3);
    switch (state) {
    case XYZ: return field;
    case YZ: return YZ_TB[field];
    case Y: return Y_TB[field];
    case XY: return XY_TB[field];
    case X: return X_TB[field];
    case XZ: return XZ_TB[field];
    default: return Z_TB[field];
    }
}

namespace {

// inShell(x, y, z) tells whether a cell is a shell cell; null: every cell
// the walk names is taken to be one.
template <typename InShell>
Columns walk(const TraceMatrix& trace, const InShell* inShell, int endState, const Workspace& ws,
             bool& ok) {
    Columns columns;
    Cell c{ws.lengths[0], ws.lengths[1], ws.lengths[2]};
    int state = endState;
    ok = true;
    TraceReader codes(trace);
    while (!isOrigin(c)) {
        columns.push_back({CONSUMES[state][0] ? c.x : GAP_COLUMN, CONSUMES[state][1] ? c.y : GAP_COLUMN,
                           CONSUMES[state][2] ? c.z : GAP_COLUMN});
        const int next = previousState(state, codes.at(c.x, c.y, c.z));
        c = predecessor(c, state);
        if (inShell && (next < XYZ || next > Z || c.x < 0 || c.y < 0 || c.z < 0 ||
                        !(*inShell)(c.x, c.y, c.z))) {
            ok = false;
            return {};
        }
        state = next;
    }
    return columns;
}

}  // namespace

Columns walkTrace(const TraceMatrix& trace, const Shell* shell, int endState, const Workspace& ws,
                  bool& ok) {
    if (!shell) return walk<bool (*)(int, int, int)>(trace, nullptr, endState, ws, ok);
    const auto inShell = [shell](int x, int y, int z) { return shell->contains(x, y, z); };
    return walk(trace, &inShell, endState, ws, ok);
}

namespace {

// The rows of the plane a walk is in: their z bounds and where their codes
// start, laid out once as the walk enters the plane (it visits each plane
// once, from the last to the first).
class PlaneRows {
public:
    PlaneRows(const TraceMatrix& trace, const ShellRuns& shell) : trace_(trace), shell_(shell) {}

    // Whether (x, y, z) is a shell cell; lays out plane x first if the walk
    // just entered it.
    bool contains(int x, int y, int z) {
        if (x != x_) {
            if (x < shell_.firstPlane() || x > shell_.lastPlane()) return false;
            enter(x);
        }
        if (y < ylow_ || y >= ylow_ + static_cast<int>(zlow_.size())) return false;
        const auto k = static_cast<std::size_t>(y - ylow_);
        return z >= zlow_[k] && z <= zhigh_[k];
    }
    // The code of a shell cell of the plane last entered.
    TraceCode at(int y, int z) const {
        const auto k = static_cast<std::size_t>(y - ylow_);
        return trace_.codes[static_cast<std::size_t>(start_[k] + z - zlow_[k])];
    }

private:
    void enter(int x) {
        // Where the path runs straight, the rows of the plane entered before,
        // moved (their codes lie at the same places after the plane's start).
        int dy = 0, dz = 0;
        if (x_ >= 0 && shell_.sameRows(x, x_, dy, dz)) {
            const std::int64_t moved = trace_.planeStart[static_cast<std::size_t>(x)] -
                                       trace_.planeStart[static_cast<std::size_t>(x_)];
            for (std::size_t k = 0; k < zlow_.size(); ++k) zlow_[k] += dz, zhigh_[k] += dz, start_[k] += moved;
            ylow_ += dy;
            x_ = x;
            return;
        }
        x_ = x;
        ylow_ = shell_.ylow(x);
        const auto rows = static_cast<std::size_t>(std::max(0, shell_.yhigh(x) - ylow_ + 1));
        zlow_.resize(rows);
        zhigh_.resize(rows);
        start_.resize(rows);
        std::int64_t at = trace_.planeStart[static_cast<std::size_t>(x)];
        shell_.forEachRow(x, [&](int k, int zlow, int zhigh) {
            const auto row = static_cast<std::size_t>(k);
            zlow_[row] = zlow;
            zhigh_[row] = zhigh;
            start_[row] = at;
            at += zhigh - zlow + 1;
        });
    }

    const TraceMatrix& trace_;
    const ShellRuns& shell_;
    int x_ = -2, ylow_ = 0;  // the plane entered last (no plane is -2)
    std::vector<int> zlow_, zhigh_;
    std::vector<std::int64_t> start_;  // index in codes of (x_, ylow_ + k, zlow_[k])
};

}  // namespace

namespace {

enum class Stop { On, Origin, Left };

// The column a step at cell c in `state` emits.
std::array<int, 3> columnOf(const Cell& c, int state) {
    return {CONSUMES[state][0] ? c.x : GAP_COLUMN, CONSUMES[state][1] ? c.y : GAP_COLUMN,
            CONSUMES[state][2] ? c.z : GAP_COLUMN};
}

// One step of the walk at shell cell c in `state` (the plane rows' last
// entered plane is c's): reads its code and moves to the cell before,
// checking it is a shell cell.
Stop advance(PlaneRows& rows, Cell& c, int& state) {
    const int next = previousState(state, rows.at(c.y, c.z));
    c = predecessor(c, state);
    if (next < XYZ || next > Z || c.x < 0 || c.y < 0 || c.z < 0 || !rows.contains(c.x, c.y, c.z))
        return Stop::Left;
    state = next;
    return isOrigin(c) ? Stop::Origin : Stop::On;
}

// The same, emitting the step's column first.
Stop step(PlaneRows& rows, Cell& c, int& state, Columns& columns) {
    columns.push_back(columnOf(c, state));
    return advance(rows, c, state);
}

// A walk through the planes above `floor`, from a shell cell in a state:
// the state of each step (each step's cell follows from the one before and
// its state), and how it ended (On: below the floor, at `at` in `state`).
struct Stretch {
    Cell first{0, 0, 0};  // the cell of the first step
    std::vector<std::uint8_t> states;
    Stop end = Stop::On;
    Cell at{0, 0, 0};
    int state = XYZ;

    // A step of the stretch and its cell.
    struct Cursor {
        std::size_t k;
        Cell c;
    };
    Cursor begin() const { return {0, first}; }
    void next(Cursor& at) const { at.c = predecessor(at.c, states[at.k++]); }

    // Whether a step at or after `from` (which moves on past the steps above
    // plane c.x: the walks go down the planes) is at c in state s; `hit` is
    // the first such.
    bool find(const Cell& c, int s, Cursor& from, Cursor& hit) const {
        while (from.k < states.size() && from.c.x > c.x) next(from);
        for (hit = from; hit.k < states.size() && hit.c.x == c.x; next(hit))
            if (hit.c.y == c.y && hit.c.z == c.z && states[hit.k] == s) return true;
        return false;
    }
    // Appends the columns of the steps from `from` on.
    void emit(Cursor from, Columns& columns) const {
        for (; from.k < states.size(); next(from)) columns.push_back(columnOf(from.c, states[from.k]));
    }
};

void walkDown(const TraceMatrix& trace, const ShellRuns& shell, Cell c, int state, int floor, Stretch& out) {
    PlaneRows rows(trace, shell);
    out.first = c;
    out.at = c;
    out.state = state;
    if (isOrigin(c)) {
        out.end = Stop::Origin;
        return;
    }
    if (!rows.contains(c.x, c.y, c.z)) {
        out.end = Stop::Left;
        return;
    }
    while (c.x > floor) {
        out.states.push_back(static_cast<std::uint8_t>(state));
        const Stop stop = advance(rows, c, state);
        if (stop != Stop::On) {
            out.end = stop;
            return;
        }
    }
    out.end = Stop::On;
    out.at = c;
    out.state = state;
}

}  // namespace

Columns walkTrace(const TraceMatrix& trace, const ShellRuns& shell, int endState, const Workspace& ws,
                  bool& ok) {
    // The walk of walk() above, with the shell's rows read once a plane.
    Columns columns;
    Cell c{ws.lengths[0], ws.lengths[1], ws.lengths[2]};
    int state = endState;
    ok = true;
    PlaneRows rows(trace, shell);
    // The end cell is the path's last point, a shell cell.
    if (!isOrigin(c) && !rows.contains(c.x, c.y, c.z)) {
        ok = false;
        return {};
    }
    for (Stop stop = isOrigin(c) ? Stop::Origin : Stop::On; stop != Stop::Origin;) {
        stop = step(rows, c, state, columns);
        if (stop == Stop::Left) {
            ok = false;
            return {};
        }
    }
    return columns;
}

struct PieceWalks::Piece {
    Stretch walk;
};

PieceWalks::PieceWalks(const TraceMatrix& trace, const ShellRuns& shell, const Workspace& ws, const Path& points,
                       int pieces)
    : trace_(trace), shell_(shell), ws_(ws), points_(points) {
    const int planes = ws.lengths[0] + 1;
    pieces = std::max(1, std::min(pieces, planes));
    // Piece j counted from the last: the planes above floor_[j] up to
    // floor_[j - 1].
    const auto count = static_cast<std::size_t>(pieces);
    floor_.resize(count);
    for (std::size_t j = 0; j < count; ++j)
        floor_[j] = static_cast<int>(static_cast<std::int64_t>(pieces - 1 - static_cast<int>(j)) * planes / pieces) - 1;
    walks_.resize(count);
    walked_.assign(count, 0);
}

PieceWalks::~PieceWalks() = default;

void PieceWalks::reset() {
    std::fill(walked_.begin(), walked_.end(), 0);
    endState_ = -1;
}

void PieceWalks::walk(int i, int endState) {
    const auto j = static_cast<std::size_t>(pieces() - 1 - i);
    Stretch& out = walks_[j].walk;
    out = Stretch();
    walked_[j] = 1;
    if (j == 0) {
        endState_ = endState;
        walkDown(trace_, shell_, Cell{ws_.lengths[0], ws_.lengths[1], ws_.lengths[2]}, endState, floor_[0], out);
        return;
    }
    // From the current path's last point in the piece's top plane, in XYZ.
    const std::size_t last = std::min({points_[0].size(), points_[1].size(), points_[2].size()});
    const int top = floor_[j - 1];
    const auto point = static_cast<std::size_t>(
        std::upper_bound(points_[0].begin(), points_[0].begin() + static_cast<std::ptrdiff_t>(last), top) -
        points_[0].begin());
    if (point == 0) {
        out.end = Stop::Left;  // no guess: the walk takes the piece itself
        return;
    }
    const Cell guess{points_[0][point - 1], points_[1][point - 1], points_[2][point - 1]};
    walkDown(trace_, shell_, guess, XYZ, floor_[j], out);
}

Columns PieceWalks::join(ThreadPool* pool, int endState, bool& ok) {
    if (endState_ != endState) walked_[0] = 0;  // the last piece, from the end cell in another state
    std::vector<int> rest;
    for (int i = 0; i < pieces(); ++i)
        if (!walked_[static_cast<std::size_t>(pieces() - 1 - i)]) rest.push_back(i);
    runParts(pool, pieces(), static_cast<int>(rest.size()),
             [&](int task) { walk(rest[static_cast<std::size_t>(task)], endState); });

    // The walk itself, piece after piece: from where it enters a piece it
    // steps on until it reaches a step of that piece's walk in the same
    // state (from there on the two walks are one), or leaves the piece.
    ok = true;
    Columns columns;
    std::size_t steps = 0;
    for (const Piece& piece : walks_) steps += piece.walk.states.size();
    columns.reserve(steps);
    walks_[0].walk.emit(walks_[0].walk.begin(), columns);
    Stop end = walks_[0].walk.end;
    Cell c = walks_[0].walk.at;
    int state = walks_[0].walk.state;
    PlaneRows rows(trace_, shell_);
    for (std::size_t j = 1; j < walks_.size() && end == Stop::On; ++j) {
        const Stretch& piece = walks_[j].walk;
        rows.contains(c.x, c.y, c.z);  // a shell cell: enters its plane
        Stretch::Cursor from = piece.begin(), hit = from;
        while (c.x > floor_[j]) {
            if (piece.find(c, state, from, hit)) {
                piece.emit(hit, columns);
                end = piece.end;
                c = piece.at;
                state = piece.state;
                break;
            }
            end = step(rows, c, state, columns);
            if (end != Stop::On) break;
        }
    }
    reset();  // (the walks serve one join)
    if (end == Stop::Left) {
        ok = false;
        return {};
    }
    return columns;
}

Columns walkTrace(const TraceMatrix& trace, const ShellRuns& shell, int endState, const Workspace& ws,
                  const Path& points, ThreadPool* pool, int pieces, bool& ok) {
    const std::size_t last = std::min({points[0].size(), points[1].size(), points[2].size()});
    pieces = std::min(pieces, ws.lengths[0] + 1);
    if (!pool || pieces <= 1 || last == 0) return walkTrace(trace, shell, endState, ws, ok);
    PieceWalks walks(trace, shell, ws, points, pieces);
    return walks.join(pool, endState, ok);
}

Columns currentPathColumns(const Path& points) {
    Columns columns;
    std::size_t last = WINDOW_SIZE;
    for (const std::vector<int>& p : points) last = std::min(last, p.size() - 1);
    for (std::size_t i = last; i-- > 0;) {
        std::array<int, 3> pos;
        bool any = false;
        for (std::size_t g = 0; g < 3; ++g) {
            const std::vector<int>& p = points[g];
            const bool advances = p[i + 1] > p[i];
            pos[g] = advances ? p[i + 1] : GAP_COLUMN;
            any = any || advances;
        }
        if (any) columns.push_back(pos);
    }
    return columns;
}

void emitColumns(const Columns& columns, WindowBlock& result0, WindowBlock& result1,
                 WindowBlock& result2, const CompactBlock& compact0, const CompactBlock& compact1,
                 const CompactBlock& compact2, const Workspace& ws) {
    WindowBlock* results[3] = {&result0, &result1, &result2};
    const CompactBlock* compacts[3] = {&compact0, &compact1, &compact2};
    std::vector<int> positions(columns.size());
    for (int g = 0; g < 3; ++g) {
        for (std::size_t c = 0; c < columns.size(); ++c) positions[c] = columns[c][static_cast<std::size_t>(g)];
        for (int r = 0; r < ws.numSeqs(g); ++r) {
            SafeVector<char>& out = (*results[g])[r];
            const char* in = (*compacts[g])[r].data();
            const std::size_t start = out.size();
            out.resize(start + columns.size());
            char* to = out.data() + start;
            for (std::size_t c = 0; c < positions.size(); ++c) to[c] = in[positions[c]];
        }
    }
}

namespace {

constexpr int DASHES = 256;
constexpr int EMIT_AHEAD = 4;  // see emitColumns()
struct Dashes {
    char text[DASHES];
    Dashes() { std::memset(text, '-', sizeof text); }
};
const Dashes DASH_TEXT;

}  // namespace

void emitColumns(const Columns& columns, const CompactGroup* const (&groups)[3], const RowOutputs& out) {
    const char* const dashes = DASH_TEXT.text;
    const std::size_t steps = columns.size();
    // Per emitted column, the window column it copies (for a '-', one that
    // is '-' in every row).
    std::vector<int> from(steps);
    // Runs of emitted columns that copy consecutive window columns, or that
    // are all '-': (first window column or -1, count). A '-' extends a run
    // of window columns when the next window column is '-' in every row
    // (not kept), so a walk that keeps the current alignment copies each row
    // in one run between the columns that all three groups drop.
    std::vector<int> runs;
    for (std::size_t g = 0; g < 3; ++g) {
        if (std::none_of(out[g].begin(), out[g].end(), [](const SafeVector<char>* row) { return row; })) continue;
        const CompactGroup& group = *groups[g];
        const std::vector<char>& kept = group.kept();
        const int windowColumns = group.columns();
        const int gap = group.gapPosition();
        // A window column that is '-' in every row, if there is one.
        const void* const dropped =
            windowColumns > 0 ? std::memchr(kept.data(), 0, static_cast<std::size_t>(windowColumns)) : nullptr;
        const int gapColumn = dropped ? static_cast<int>(static_cast<const char*>(dropped) - kept.data()) : -1;
        runs.clear();
        int first = 0, count = 0;  // the run being formed (count 0: none yet)
        for (std::size_t c = 0; c < steps; ++c) {
            const int p = columns[steps - 1 - c][g];
            int source = p == GAP_COLUMN || p == gap ? -1 : group.windowColumn(p);
            if (count > 0) {
                const int next = first + count;
                if (first >= 0 && source < 0 && next < windowColumns && !kept[static_cast<std::size_t>(next)])
                    source = next;
                if (first < 0 ? source < 0 : source == next) {
                    ++count;
                    continue;
                }
                runs.push_back(first);
                runs.push_back(count);
            }
            first = source;
            count = 1;
        }
        if (count > 0) {
            runs.push_back(first);
            runs.push_back(count);
        }
        // Short runs are copied a character at a time, when a window column
        // gives the '-'.
        const bool byRuns = runs.size() / 2 * 8 <= steps || gapColumn < 0;
        if (!byRuns)
            for (std::size_t k = 0, c = 0; k < runs.size(); k += 2)
                for (int i = 0; i < runs[k + 1]; ++i) from[c++] = runs[k] < 0 ? gapColumn : runs[k] + i;
        for (int r = 0; r < group.rows(); ++r) {
            if (!out[g][static_cast<std::size_t>(r)]) continue;
            SafeVector<char>& row = *out[g][static_cast<std::size_t>(r)];
            const std::size_t start = row.size();
            // Room for a little more than this window: the rows serve the
            // next nodes, whose alignments grow a few columns at a time.
            if (row.capacity() < start + steps) row.reserve(start + steps + steps / 16 + 64);
            const char* in = group.windowRow(r);
            // The rows are apart in memory and each copy is short, too short
            // for the processor to fetch ahead on its own: the window part
            // and the place it goes to of the row EMIT_AHEAD rows on are
            // asked for now.
            if (r + EMIT_AHEAD < group.rows() && out[g][static_cast<std::size_t>(r + EMIT_AHEAD)]) {
                const SafeVector<char>& later = *out[g][static_cast<std::size_t>(r + EMIT_AHEAD)];
                const char* const source = group.windowRow(r + EMIT_AHEAD);
                for (std::size_t c = 0; c < steps; c += 64) __builtin_prefetch(source + c, 0, 3);
                if (later.capacity() >= later.size() + steps) {
                    const char* const to = later.data() + later.size();
                    for (std::size_t c = 0; c < steps; c += 64) __builtin_prefetch(to + c, 1, 3);
                }
            }
            if (byRuns) {
                // Appended run by run: no character is written twice.
                for (std::size_t k = 0; k < runs.size(); k += 2) {
                    const int count = runs[k + 1];
                    if (runs[k] >= 0) {
                        row.append(in + runs[k], in + runs[k] + count);
                        continue;
                    }
                    for (int left = count; left > 0; left -= DASHES) {
                        const int part = std::min(left, DASHES);
                        row.append(dashes, dashes + part);
                    }
                }
            } else {
                row.resize(start + steps);
                char* to = row.data() + start;
                for (std::size_t c = 0; c < steps; ++c) to[c] = in[from[c]];
            }
        }
    }
}

}  // namespace trirefine
