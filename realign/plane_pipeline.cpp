#include "realign/plane_pipeline.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace trirefine {

namespace {

// Rows of a plane for each task: a plane waits for the rows of the plane
// before it that it reads, so it lags about two rows behind, and each plane
// has its own set-up besides.
constexpr std::int64_t ROWS_PER_TASK = 5;

// How many rows ahead a task fetches the cells of the plane before that a
// row reads first.
constexpr int FETCH_AHEAD = 2;

}  // namespace

int planeTasks(const ShellRuns& shell, int threads) {
    if (threads <= 1) return 1;
    const int last = shell.lastPlane();
    std::int64_t rows = 0;
    for (int x = 0; x <= last; ++x) rows += shell.yhigh(x) - shell.ylow(x) + 1;
    const std::int64_t perPlane = rows / (last + 1);
    return static_cast<int>(std::max<std::int64_t>(1, std::min<std::int64_t>(threads, perPlane / ROWS_PER_TASK)));
}

template <typename Score>
class PlanePipeline {
public:
    PlanePipeline(PlaneFiller<Score>& filler, TraceMatrix& trace, int tasks);
    bool run(ThreadPool* pool);

private:
    // A slot's progress: (x + 1) << SHIFT | stage for the plane x it holds,
    // the stage being STARTED (offset and ceiling set, YZ rows built), then
    // the index below which the plane's cells are final, then DONE and
    // CHECKED. It only grows.
    static constexpr int SHIFT = 40;
    static constexpr std::uint64_t STARTED = 0;
    static constexpr std::uint64_t DONE = (std::uint64_t{1} << SHIFT) - 2;
    static constexpr std::uint64_t CHECKED = DONE + 1;
    struct alignas(64) Progress {  // a cache line each: the tasks poll them
        std::atomic<std::uint64_t> value{0};
    };

    // Fills plane x; false when the fill stops.
    bool fillPlane(PlaneFiller<Score>& filler, int x);
    // Waits until plane x reaches `stage` (at once for a plane before the
    // round's first); false when the fill stops meanwhile.
    bool await(int x, std::uint64_t stage) const;
    // Asks the processor to fetch the cells of plane x - 1 that row k (at
    // y) of plane x reads and row k - 1 did not (those of row y), if they
    // are final already. Another task wrote them, so they come from another
    // core's cache: fetched while the rows before k are filled, they are at
    // hand when row k needs them. A hint only: it reads and writes nothing.
    void fetchAhead(const PlaneFiller<Score>& filler, int x, int k, int rows) const;
    void publish(int x, std::uint64_t stage) {
        progress(x).value.store((static_cast<std::uint64_t>(x) + 1) << SHIFT | stage, std::memory_order_release);
    }
    Progress& progress(int x) const { return progress_[static_cast<std::size_t>(x + 1) % slots_]; }
    void stop() { stopped_.store(true, std::memory_order_relaxed); }

    PlaneFiller<Score>& filler_;  // task 0's; between rounds, it rebases
    std::vector<std::unique_ptr<PlaneFiller<Score>>> others_;
    TraceMatrix& trace_;
    const int tasks_;
    const std::size_t slots_;
    const int last_;
    std::unique_ptr<Progress[]> progress_;
    int first_ = 0;  // the round's first plane
    std::atomic<int> next_{0};
    std::atomic<bool> stopped_{false};
    std::atomic<bool> failed_{false};  // the 32-bit bound failed
    std::atomic<int> rebase_{-1};      // the plane whose plane before must be rebased
};

template <typename Score>
PlanePipeline<Score>::PlanePipeline(PlaneFiller<Score>& filler, TraceMatrix& trace, int tasks)
    : filler_(filler), trace_(trace), tasks_(std::max(1, tasks)), slots_(static_cast<std::size_t>(tasks_) + 1),
      last_(filler.shell_.lastPlane()), progress_(new Progress[slots_]) {
    if (tasks_ == 1) return;
    // Plane -1 is in slot 0, whatever the number of slots.
    filler_.planes_.resize(slots_);
    filler_.sizeRing(tasks_);
    for (int k = 1; k < tasks_; ++k) others_.emplace_back(new PlaneFiller<Score>(filler_));
}

template <typename Score>
bool PlanePipeline<Score>::run(ThreadPool* pool) {
    if (tasks_ == 1 || !pool) {
        for (int x = 0; x <= last_; ++x)
            if (!filler_.fill(x, trace_)) return false;
        return true;
    }
    for (;;) {
        for (std::size_t s = 0; s < slots_; ++s) progress_[s].value.store(0, std::memory_order_relaxed);
        next_.store(first_, std::memory_order_relaxed);
        pool->parallelFor(tasks_, [&](int task) {
            PlaneFiller<Score>& filler = task == 0 ? filler_ : *others_[static_cast<std::size_t>(task - 1)];
            try {
                for (int x; !stopped_.load(std::memory_order_relaxed) &&
                            (x = next_.fetch_add(1, std::memory_order_relaxed)) <= last_;)
                    if (!fillPlane(filler, x)) return;
            } catch (...) {
                stop();  // (out of memory) the others would wait for this plane
                throw;
            }
        });
        if (failed_.load()) return false;
        const int x = rebase_.load();
        if (x < 0) return true;
        // As fill(x) does: rebase the plane before, once; then go on from x.
        if (x == 0) return false;
        filler_.rebase(filler_.plane(x - 1));
        filler_.inherit(x);
        if (!filler_.fits(x)) return false;
        first_ = x;
        stopped_.store(false);
        rebase_.store(-1);
    }
}

template <typename Score>
bool PlanePipeline<Score>::await(int x, std::uint64_t stage) const {
    if (x < first_) return true;
    const std::uint64_t wanted = (static_cast<std::uint64_t>(x) + 1) << SHIFT | stage;
    const std::atomic<std::uint64_t>& value = progress(x).value;
    for (int polls = 0; value.load(std::memory_order_acquire) < wanted; ++polls) {
        if (stopped_.load(std::memory_order_relaxed)) return false;
        // A few hundred polls, then the processor is offered to others
        // between polls.
        if (polls < 256) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        } else {
            std::this_thread::yield();
        }
    }
    return true;
}

template <typename Score>
void PlanePipeline<Score>::fetchAhead(const PlaneFiller<Score>& filler, int x, int k, int rows) const {
    if (k >= rows || x <= first_) return;
    const std::int64_t to = filler.reach(k);
    const std::uint64_t wanted = (static_cast<std::uint64_t>(x) << SHIFT) |
                                 static_cast<std::uint64_t>(std::min<std::int64_t>(to + 1, DONE));
    if (progress(x - 1).value.load(std::memory_order_acquire) < wanted) return;
    const std::int64_t from = filler.prev_->base(filler.ylo_ + k) + filler.zlo_[static_cast<std::size_t>(k)];
    constexpr std::int64_t LINE = 64 / static_cast<std::int64_t>(sizeof(Score));
    for (int s = XYZ; s <= Z; ++s)
        for (std::int64_t i = from; i <= to; i += LINE) __builtin_prefetch(filler.prevAt_[s] + i, 0, 3);
}

template <typename Score>
bool PlanePipeline<Score>::fillPlane(PlaneFiller<Score>& filler, int x) {
    // The slot last held plane x - tasks - 1, which plane x - tasks read and
    // which a rebase before plane x - tasks would change.
    if (!await(x - tasks_, CHECKED)) return false;
    filler.prepare(x);
    // The offset, the ceiling and the YZ rows of the plane before.
    if (!await(x - 1, STARTED)) return false;
    if (!filler.start(x)) {
        failed_.store(true);
        stop();
        return false;
    }
    publish(x, STARTED);
    const int rows = filler.rows(x);
    for (int k = 0; k < rows; ++k) {
        if (!await(x - 1, static_cast<std::uint64_t>(std::min<std::int64_t>(filler.reach(k) + 1, DONE))))
            return false;
        if (k == 0) fetchAhead(filler, x, 1, rows);
        fetchAhead(filler, x, k + FETCH_AHEAD, rows);
        filler.row(x, k, trace_);
        publish(x, static_cast<std::uint64_t>(std::min<std::int64_t>(filler.settled(k), DONE)));
    }
    const bool holds = filler.finish(x);
    // In plane order: the plane before's values within this plane's
    // limits, then this plane's values.
    if (!await(x - 1, CHECKED)) return false;
    if (!filler.fits(x)) {
        rebase_.store(x);
        stop();
        return false;
    }
    if (!holds) {
        failed_.store(true);
        stop();
        return false;
    }
    publish(x, CHECKED);
    return true;
}

template <typename Score>
bool fillPlanes(PlaneFiller<Score>& filler, TraceMatrix& trace, ThreadPool* pool, int tasks) {
    PlanePipeline<Score> pipeline(filler, trace, pool ? tasks : 1);
    return pipeline.run(pool);
}

template bool fillPlanes(PlaneFiller<std::int32_t>&, TraceMatrix&, ThreadPool*, int);
template bool fillPlanes(PlaneFiller<std::int64_t>&, TraceMatrix&, ThreadPool*, int);

}  // namespace trirefine
