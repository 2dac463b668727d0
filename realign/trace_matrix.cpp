#include "realign/trace_matrix.h"

#include <limits>
#include <new>

#include "realign/memory_limit.h"

namespace trirefine {

namespace {

// Sizes v to n entries without keeping what it holds: growing a vector in
// place would hold the old storage and the new at once.
template <typename T>
void sizeFor(std::vector<T>& v, std::size_t n) {
    if (n > v.capacity()) {
        std::vector<T>().swap(v);
        v.reserve(n);
    }
    v.resize(n);
}

// ylow(x), yhigh(x), zlow(x, y), zhigh(x, y) of either shell form.
template <typename Bounds>
void build(const Bounds& bounds, int lengths0, TraceMatrix& trace) {
    trace.planeStart.resize(static_cast<std::size_t>(lengths0) + 1);
    trace.rowIndex.resize(static_cast<std::size_t>(lengths0) + 1);
    std::int64_t rows = 0;
    for (int x = 0; x <= lengths0; ++x) rows += bounds.yhigh(x) - bounds.ylow(x) + 1;
    // Every row holds at least one cell: refuse before anything is allocated
    // when the rows alone could not be held.
    requireMemory(rows * static_cast<std::int64_t>(sizeof(std::int32_t) + sizeof(TraceCode)));
    sizeFor(trace.rowOffset, static_cast<std::size_t>(rows));

    std::int64_t next = 0, row = 0;
    for (int x = 0; x <= lengths0; ++x) {
        const int ylo = bounds.ylow(x), yhi = bounds.yhigh(x);
        trace.planeStart[static_cast<std::size_t>(x)] = next;
        trace.rowIndex[static_cast<std::size_t>(x)] = row - ylo;
        std::int64_t inPlane = 0;
        for (int y = ylo; y <= yhi; ++y, ++row) {
            const int zlo = bounds.zlow(x, y);
            trace.rowOffset[static_cast<std::size_t>(row)] = static_cast<std::int32_t>(inPlane - zlo);
            inPlane += bounds.zhigh(x, y) - zlo + 1;
            // A plane too large for 32-bit offsets could not be held anyway.
            if (inPlane > std::numeric_limits<std::int32_t>::max() / 2) throw std::bad_alloc();
        }
        next += inPlane;
    }
    requireMemory(next * static_cast<std::int64_t>(sizeof(TraceCode)) +
                  rows * static_cast<std::int64_t>(sizeof(std::int32_t)));
    sizeFor(trace.codes, static_cast<std::size_t>(next));
}

struct ShellBounds {
    const Shell& s;
    int ylow(int x) const { return s.ylow[x]; }
    int yhigh(int x) const { return s.yhigh[x]; }
    int zlow(int x, int y) const { return s.zlow[x][y]; }
    int zhigh(int x, int y) const { return s.zhigh[x][y]; }
};

}  // namespace

std::int64_t TraceMatrix::bytes() const {
    return static_cast<std::int64_t>(planeStart.size() * sizeof(std::int64_t) +
                                     rowIndex.size() * sizeof(std::int64_t) +
                                     rowOffset.size() * sizeof(std::int32_t) + codes.size() * sizeof(TraceCode));
}

void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace) {
    build(ShellBounds{shell}, lengths0, trace);
}

void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace) {
    build(shell, shell.lastPlane(), trace);
}

}  // namespace trirefine
