#include "realign/trace_matrix.h"

#include <mutex>
#include <utility>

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

// The storage of traces between windows. A matrix gives its codes back when
// its window is done and takes the best-fitting storage when its next window
// starts, so the workspaces of a run hold about as much trace storage as
// their windows in flight need, whichever workspace a window goes to: two
// workspaces that take turns with one large window hold one large trace,
// not one each.
class SpareStorage {
public:
    void give(std::vector<TraceCode>& codes) {
        if (codes.capacity() == 0) return;
        std::lock_guard<std::mutex> lock(mutex_);
        spare_.emplace_back();
        spare_.back().swap(codes);
    }
    // Gives codes, whose storage is too small for n, the smallest spare
    // storage that holds n. When none does, the largest spare storage is
    // freed (it would only lie idle beside the new storage) and codes is
    // left empty.
    void take(std::vector<TraceCode>& codes, std::size_t n) {
        std::vector<TraceCode> freed;
        std::lock_guard<std::mutex> lock(mutex_);
        if (codes.capacity() > 0) {
            spare_.emplace_back();
            spare_.back().swap(codes);
        }
        std::size_t best = spare_.size(), largest = spare_.size();
        for (std::size_t i = 0; i < spare_.size(); ++i) {
            const std::size_t c = spare_[i].capacity();
            if (c >= n && (best == spare_.size() || c < spare_[best].capacity())) best = i;
            if (largest == spare_.size() || c > spare_[largest].capacity()) largest = i;
        }
        const std::size_t pick = best < spare_.size() ? best : largest;
        if (pick == spare_.size()) return;
        (pick == best ? codes : freed).swap(spare_[pick]);
        spare_[pick].swap(spare_.back());
        spare_.pop_back();
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<TraceCode>> spare_;
};

SpareStorage& spareStorage() {
    static SpareStorage spare;
    return spare;
}

// Lays out planes 0..lengths0 over the bounds the matrix was given and
// returns their cells. Once the count passes what one window may hold, the
// codes will be refused before anything reads the layout, so the planes left
// are not counted: a shell of billions of rows is refused at once.
// Over a ShellRuns, a plane with the rows of the plane before it, moved,
// has its cells.
std::int64_t layOut(int lengths0, TraceMatrix& trace, const ShellRuns* runs) {
    trace.planeStart.resize(static_cast<std::size_t>(lengths0) + 1);
    const std::int64_t limit = windowMemoryLimit();
    std::int64_t next = 0, cells = 0;
    for (int x = 0; x <= lengths0; ++x) {
        trace.planeStart[static_cast<std::size_t>(x)] = next;
        if (next > limit) continue;
        int dy = 0, dz = 0;
        if (x == 0 || !runs || !runs->sameRows(x, x - 1, dy, dz)) cells = trace.rowCells(x, trace.ylow(x), trace.yhigh(x));
        next += cells;
    }
    return next;
}

}  // namespace

std::int64_t TraceMatrix::rowCells(int x, int y1, int y2) const {
    std::int64_t n = 0;
    if (runs_) {
        for (int y = y1; y <= y2; ++y) n += runs_->zhigh(x, y) - runs_->zlow(x, y) + 1;
    } else {
        for (int y = y1; y <= y2; ++y) n += shell_->zhigh[x][y] - shell_->zlow[x][y] + 1;
    }
    return n;
}

std::int64_t TraceMatrix::rowStart(int x, int y) const {
    const int ylo = ylow(x), yhi = yhigh(x);
    const std::size_t ux = static_cast<std::size_t>(x);
    if (y - ylo <= yhi - y) return planeStart[ux] + rowCells(x, ylo, y - 1);
    const std::int64_t end = ux + 1 < planeStart.size() ? planeStart[ux + 1] : static_cast<std::int64_t>(codes.size());
    return end - rowCells(x, y, yhi);
}

std::int64_t TraceMatrix::bytes() const {
    return static_cast<std::int64_t>(planeStart.size() * sizeof(std::int64_t)) +
           cells_ * static_cast<std::int64_t>(sizeof(TraceCode));
}

std::int64_t layOutTraceMatrix(const ShellRuns& shell, TraceMatrix& trace) {
    trace.runs_ = &shell;
    trace.shell_ = nullptr;
    return trace.cells_ = layOut(shell.lastPlane(), trace, &shell);
}

void allocateTraceCodes(TraceMatrix& trace) {
    // Refuse before the codes are allocated when they could not be held.
    requireMemory(trace.cells_ * static_cast<std::int64_t>(sizeof(TraceCode)) +
                  static_cast<std::int64_t>(trace.planeStart.size() * sizeof(std::int64_t)));
    const std::size_t n = static_cast<std::size_t>(trace.cells_);
    if (trace.codes.capacity() < n) spareStorage().take(trace.codes, n);
    sizeFor(trace.codes, n);
}

void releaseTraceCodes(TraceMatrix& trace) { spareStorage().give(trace.codes); }

void buildTraceMatrix(const Shell& shell, int lengths0, TraceMatrix& trace) {
    trace.runs_ = nullptr;
    trace.shell_ = &shell;
    trace.cells_ = layOut(lengths0, trace, nullptr);
    allocateTraceCodes(trace);
}

void buildTraceMatrix(const ShellRuns& shell, TraceMatrix& trace) {
    layOutTraceMatrix(shell, trace);
    allocateTraceCodes(trace);
}

}  // namespace trirefine
