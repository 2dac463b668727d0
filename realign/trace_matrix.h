// One trace code per shell cell.
//
// The codes of a window lie plane after plane, row after row, each row from
// its zlow to its zhigh. Besides the codes the matrix keeps only where each
// plane starts: a row's place within its plane follows from the shell's
// bounds, which the matrix reads from the shell it was built over, so it
// takes little more than the two bytes per cell of the codes. The fill
// writes a plane's rows in order from plane(x); the walk reads through a
// TraceReader, which lays out one plane at a time.
//
// It is meant to be built again for every window into the same storage:
// building reuses what the previous window allocated, and the fill writes
// every code (the origin's is 0), so the codes are not cleared. The shell
// must outlive every use of the matrix until it is built again.
#pragma once

#include <cstdint>
#include <vector>

#include "realign/shell.h"
#include "realign/shell_runs.h"
#include "realign/states.h"

namespace trirefine {

struct TraceMatrix {
    std::vector<std::int64_t> planeStart;  // [x]: index in codes of plane x's cells
    std::vector<TraceCode> codes;

    // The codes of plane x: row ylow(x) first, each row zlow..zhigh.
    TraceCode* plane(int x) { return codes.data() + planeStart[static_cast<std::size_t>(x)]; }
    const TraceCode* plane(int x) const { return codes.data() + planeStart[static_cast<std::size_t>(x)]; }

    // Any shell cell, found by going through the rows of its plane before
    // it: for checks and small windows; the fill and the walk go plane by
    // plane.
    std::size_t index(int x, int y, int z) const;
    TraceCode& at(int x, int y, int z) { return codes[index(x, y, z)]; }
    TraceCode at(int x, int y, int z) const { return codes[index(x, y, z)]; }

    // The bounds of the shell the matrix was built over.
    int ylow(int x) const { return runs_ ? runs_->ylow(x) : shell_->ylow[x]; }
    int yhigh(int x) const { return runs_ ? runs_->yhigh(x) : shell_->yhigh[x]; }
    int zlow(int x, int y) const { return runs_ ? runs_->zlow(x, y) : shell_->zlow[x][y]; }
    int zhigh(int x, int y) const { return runs_ ? runs_->zhigh(x, y) : shell_->zhigh[x][y]; }

    // The bytes that the matrix holds for its current window.
    std::int64_t bytes() const;

private:
    friend void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);
    friend void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);
    const ShellRuns* runs_ = nullptr;  // the shell built over, one of the two
    const Shell* shell_ = nullptr;
};

// Shapes the matrix over planes 0..lengths0 of the shell. Codes that a
// previous window left behind are kept; new storage reads 0.
void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);
void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);

// Reads a trace cell by cell, laying out the rows of the plane it is in when
// it enters a plane: cheap for a walk, which goes through the planes from
// the last to the first and visits each once.
class TraceReader {
public:
    explicit TraceReader(const TraceMatrix& trace) : trace_(trace) {}
    // (x, y, z) must be a shell cell.
    TraceCode at(int x, int y, int z) {
        if (x != x_) enter(x);
        return trace_.codes[static_cast<std::size_t>(rowStart_[static_cast<std::size_t>(y - ylow_)] + z)];
    }

private:
    void enter(int x);

    const TraceMatrix& trace_;
    int x_ = -1, ylow_ = 0;
    std::vector<std::int64_t> rowStart_;  // [y - ylow_]: index in codes of (x_, y, 0)
};

}  // namespace trirefine
