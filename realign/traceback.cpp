#include "realign/traceback.h"

#include <algorithm>
#include <cstring>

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

Columns walkTrace(const TraceMatrix& trace, const ShellRuns& shell, int endState, const Workspace& ws,
                  bool& ok) {
    const auto inShell = [&shell](int x, int y, int z) { return shell.contains(x, y, z); };
    return walk(trace, &inShell, endState, ws, ok);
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

void emitColumns(const Columns& columns, const CompactGroup* const (&groups)[3], const RowOutputs& out) {
    const std::size_t steps = columns.size();
    std::vector<int> from(steps);
    // Runs of the emitted columns that copy consecutive kept columns or
    // repeat the gap: (first position, count), the gap run's position being
    // the group's gap position.
    std::vector<int> runs;
    for (std::size_t g = 0; g < 3; ++g) {
        const CompactGroup& group = *groups[g];
        const int gap = group.gapPosition();
        runs.clear();
        for (std::size_t c = 0; c < steps; ++c) {
            const int p = columns[steps - 1 - c][g];
            from[c] = p == GAP_COLUMN ? gap : p;
            bool extends = false;
            if (!runs.empty()) {
                // A gap run never extends to a kept position: those are below it.
                const int first = runs[runs.size() - 2], count = runs.back();
                extends = from[c] == gap ? first == gap : first + count == from[c];
            }
            if (extends) {
                ++runs.back();
            } else {
                runs.push_back(from[c]);
                runs.push_back(1);
            }
        }
        // Short runs are copied a character at a time.
        const bool byRuns = runs.size() / 2 * 8 <= steps;
        for (int r = 0; r < group.rows(); ++r) {
            SafeVector<char>& row = *out[g][static_cast<std::size_t>(r)];
            const std::size_t start = row.size();
            row.resize(start + steps);
            char* to = row.data() + start;
            const char* in = group.row(r);
            if (byRuns) {
                for (std::size_t k = 0; k < runs.size(); k += 2) {
                    const std::size_t count = static_cast<std::size_t>(runs[k + 1]);
                    if (runs[k] == gap) std::memset(to, '-', count);
                    else std::memcpy(to, in + runs[k], count);
                    to += count;
                }
            } else {
                for (std::size_t c = 0; c < steps; ++c) to[c] = in[from[c]];
            }
        }
    }
}

}  // namespace trirefine
