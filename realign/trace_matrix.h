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
// It is meant to be built again for every window: building reuses storage
// that an earlier window allocated (its own, or any matrix's that it gave
// back), and the fill writes every code (the origin's is 0), so the codes
// are not cleared. The shell must outlive every use of the matrix until it
// is built again.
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
    std::size_t index(int x, int y, int z) const {
        return static_cast<std::size_t>(rowStart(x, y) + z - zlow(x, y));
    }
    TraceCode& at(int x, int y, int z) { return codes[index(x, y, z)]; }
    TraceCode at(int x, int y, int z) const { return codes[index(x, y, z)]; }

    // The bounds of the shell the matrix was built over.
    int ylow(int x) const { return runs_ ? runs_->ylow(x) : shell_->ylow[x]; }
    int yhigh(int x) const { return runs_ ? runs_->yhigh(x) : shell_->yhigh[x]; }
    int zlow(int x, int y) const { return runs_ ? runs_->zlow(x, y) : shell_->zlow[x][y]; }
    int zhigh(int x, int y) const { return runs_ ? runs_->zhigh(x, y) : shell_->zhigh[x][y]; }

    // The index in codes of (x, y, zlow(x, y)), counted from the nearer end
    // of the plane.
    std::int64_t rowStart(int x, int y) const;

    // The bytes of the matrix for the window last laid out (also once its
    // codes are given back).
    std::int64_t bytes() const;

    // The cells of rows y1..y2 of plane x.
    std::int64_t rowCells(int x, int y1, int y2) const;

private:
    friend void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);
    friend std::int64_t layOutTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);
    friend void allocateTraceCodes(TraceMatrix& trace);
    const ShellRuns* runs_ = nullptr;  // the shell built over, one of the two
    const Shell* shell_ = nullptr;
    std::int64_t cells_ = 0;  // of the layout
};

// Shapes the matrix over planes 0..lengths0 of the shell. Codes that a
// previous window left behind are kept; new storage reads 0.
void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace);
void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);
// The two steps of building over a ShellRuns: the layout of the planes,
// which returns the shell's cells, then the codes.
std::int64_t layOutTraceMatrix(const ShellRuns& shell, TraceMatrix& trace);
void allocateTraceCodes(TraceMatrix& trace);
// Gives the codes' storage back for any matrix's next window to take (the
// matrix holds no codes after it); building takes the storage that fits
// best, its own included.
void releaseTraceCodes(TraceMatrix& trace);

// Reads a trace cell by cell along a walk: it finds the row of the cell it
// is asked for from the nearer end of its plane, then steps down the rows
// of that plane as the walk does, so a walk, which goes through the planes
// from the last to the first and through each plane's rows downwards, pays
// about half a plane's rows for each plane it visits and one row per step.
class TraceReader {
public:
    explicit TraceReader(const TraceMatrix& trace) : trace_(trace) {}
    // (x, y, z) must be a shell cell.
    TraceCode at(int x, int y, int z) {
        if (x != x_ || y > y_) {
            x_ = x;
            y_ = y;
            zlow_ = trace_.zlow(x, y);
            begin_ = trace_.rowStart(x, y);
        }
        while (y_ > y) {
            --y_;
            zlow_ = trace_.zlow(x_, y_);
            begin_ -= trace_.zhigh(x_, y_) - zlow_ + 1;
        }
        return trace_.codes[static_cast<std::size_t>(begin_ + z - zlow_)];
    }

private:
    const TraceMatrix& trace_;
    int x_ = -2, y_ = 0, zlow_ = 0;  // the row last read (no plane is -2)
    std::int64_t begin_ = 0;         // index in codes of (x_, y_, zlow_)
};

}  // namespace trirefine
