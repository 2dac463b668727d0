#include "realign/trace_matrix.h"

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

// Lays out planes 0..lengths0 over the bounds the matrix was given.
void build(int lengths0, TraceMatrix& trace) {
    trace.planeStart.resize(static_cast<std::size_t>(lengths0) + 1);
    std::int64_t next = 0;
    for (int x = 0; x <= lengths0; ++x) {
        trace.planeStart[static_cast<std::size_t>(x)] = next;
        for (int y = trace.ylow(x), hi = trace.yhigh(x); y <= hi; ++y)
            next += trace.zhigh(x, y) - trace.zlow(x, y) + 1;
    }
    // Refuse before the codes are allocated when they could not be held.
    requireMemory(next * static_cast<std::int64_t>(sizeof(TraceCode)) +
                  static_cast<std::int64_t>(trace.planeStart.size() * sizeof(std::int64_t)));
    sizeFor(trace.codes, static_cast<std::size_t>(next));
}

}  // namespace

std::size_t TraceMatrix::index(int x, int y, int z) const {
    std::int64_t i = planeStart[static_cast<std::size_t>(x)];
    for (int v = ylow(x); v < y; ++v) i += zhigh(x, v) - zlow(x, v) + 1;
    return static_cast<std::size_t>(i + z - zlow(x, y));
}

std::int64_t TraceMatrix::bytes() const {
    return static_cast<std::int64_t>(planeStart.size() * sizeof(std::int64_t) + codes.size() * sizeof(TraceCode));
}

void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace) {
    trace.runs_ = nullptr;
    trace.shell_ = &shell;
    build(lengths0, trace);
}

void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace) {
    trace.runs_ = &shell;
    trace.shell_ = nullptr;
    build(shell.lastPlane(), trace);
}

void TraceReader::enter(int x) {
    x_ = x;
    ylow_ = trace_.ylow(x);
    const int yhigh = trace_.yhigh(x);
    rowStart_.resize(static_cast<std::size_t>(yhigh - ylow_ + 1));
    std::int64_t next = trace_.planeStart[static_cast<std::size_t>(x)];
    for (int y = ylow_; y <= yhigh; ++y) {
        const int zlo = trace_.zlow(x, y);
        rowStart_[static_cast<std::size_t>(y - ylow_)] = next - zlo;
        next += trace_.zhigh(x, y) - zlo + 1;
    }
}

}  // namespace trirefine
