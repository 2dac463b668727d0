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

// Consecutive planes a task claims at once. The first reads the plane
// before from another task, and each after it reads the one before it from
// its own task: its cells are in the same core's cache, and it waits on no
// other task.
constexpr int PLANES_PER_CLAIM = 2;

// Rows a call of the row kernel fills at most. A call has its own set-up,
// so two rows in one call cost less than in two; but a plane tells its
// progress only between calls, and the planes after it wait for that.
constexpr int ROWS_PER_CALL = 2;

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
    PlanePipeline(PlaneFiller<Score>& filler, TraceMatrix& trace, int tasks, int group);
    bool run(ThreadPool* pool);

private:
    static constexpr int MOST_GROUP = 8;  // planes a task claims at once, at most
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
    static std::uint64_t code(int x, std::uint64_t stage) {
        return (static_cast<std::uint64_t>(x) + 1) << SHIFT | stage;
    }
    static std::uint64_t cells(std::int64_t index) {
        return static_cast<std::uint64_t>(std::min<std::int64_t>(index, DONE));
    }

    // Fills planes x .. x + count - 1 with fillers[0 .. count - 1]; false
    // when the fill stops.
    bool fillGroup(PlaneFiller<Score>* const* fillers, int x, int count);
    // Waits until plane x reaches `stage` (at once for a plane before the
    // round's first); `seen` holds the last progress read of its slot, and
    // no load is made while it covers the stage. False when the fill stops
    // meanwhile.
    bool await(int x, std::uint64_t stage, std::uint64_t& seen) const;
    bool await(int x, std::uint64_t stage) const {
        std::uint64_t seen = 0;
        return await(x, stage, seen);
    }
    // Asks the processor to fetch the cells of plane x - 1 that row k of
    // plane x reads and row k - 1 did not (those of its own y), if `seen`
    // (plane x - 1's progress) shows them final already. Another task wrote
    // them, so they come from another core's cache: fetched while the rows
    // before k are filled, they are at hand when row k needs them. A hint
    // only: it reads and writes nothing.
    void fetchAhead(const PlaneFiller<Score>& filler, int x, int k, int rows, std::uint64_t seen) const;
    // The cells of plane x known final from `seen`, its slot's progress.
    std::int64_t finalCells(int x, std::uint64_t seen) const {
        if (x < first_ || seen >= code(x, DONE)) return std::numeric_limits<std::int64_t>::max();
        return seen < code(x, 0) ? 0 : static_cast<std::int64_t>(seen - code(x, 0));
    }
    void publish(int x, std::uint64_t stage) { progress(x).value.store(code(x, stage), std::memory_order_release); }
    Progress& progress(int x) const { return progress_[static_cast<std::size_t>(x + 1) % slots_]; }
    void stop() { stopped_.store(true, std::memory_order_relaxed); }

    PlaneFiller<Score>& filler_;  // the first task's first; between rounds, it rebases
    std::vector<std::unique_ptr<PlaneFiller<Score>>> others_;
    std::vector<PlaneFiller<Score>*> fillers_;  // group_ a task, in task order
    TraceMatrix& trace_;
    const int tasks_;
    const int group_;     // consecutive planes a task claims at once
    const int inFlight_;  // planes filled at once at most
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
PlanePipeline<Score>::PlanePipeline(PlaneFiller<Score>& filler, TraceMatrix& trace, int tasks, int group)
    : filler_(filler), trace_(trace), tasks_(std::max(1, tasks)),
      group_(tasks_ == 1 ? 1 : std::max(1, std::min(group, MOST_GROUP))), inFlight_(tasks_ * group_),
      slots_(static_cast<std::size_t>(inFlight_) + 1),
      last_(filler.shell_.lastPlane()), progress_(new Progress[slots_]) {
    if (tasks_ == 1) return;
    // Plane -1 is in slot 0, whatever the number of slots.
    filler_.planes_.resize(slots_);
    filler_.sizeRing(inFlight_);
    fillers_.push_back(&filler_);
    for (int k = 1; k < inFlight_; ++k) {
        others_.emplace_back(new PlaneFiller<Score>(filler_));
        fillers_.push_back(others_.back().get());
    }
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
            PlaneFiller<Score>* const* fillers = fillers_.data() + static_cast<std::size_t>(task) * group_;
            try {
                for (int x; !stopped_.load(std::memory_order_relaxed) &&
                            (x = next_.fetch_add(group_, std::memory_order_relaxed)) <= last_;)
                    if (!fillGroup(fillers, x, std::min(group_, last_ - x + 1))) return;
            } catch (...) {
                stop();  // (out of memory) the others would wait for these planes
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
bool PlanePipeline<Score>::await(int x, std::uint64_t stage, std::uint64_t& seen) const {
    if (x < first_) return true;
    const std::uint64_t wanted = code(x, stage);
    if (seen >= wanted) return true;
    const std::atomic<std::uint64_t>& value = progress(x).value;
    for (int polls = 0; (seen = value.load(std::memory_order_acquire)) < wanted; ++polls) {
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
void PlanePipeline<Score>::fetchAhead(const PlaneFiller<Score>& filler, int x, int k, int rows,
                                      std::uint64_t seen) const {
    if (k >= rows || x <= first_) return;
    const std::int64_t to = filler.reach(k);
    if (seen < code(x - 1, cells(to + 1))) return;
    const std::int64_t from = filler.prev_->base(filler.ylo_ + k) + filler.zlo_[static_cast<std::size_t>(k)];
    constexpr std::int64_t LINE = 64 / static_cast<std::int64_t>(sizeof(Score));
    for (int s = XYZ; s <= Z; ++s)
        for (std::int64_t i = from; i <= to; i += LINE) __builtin_prefetch(filler.prevAt_[s] + i, 0, 3);
}

template <typename Score>
bool PlanePipeline<Score>::fillGroup(PlaneFiller<Score>* const* fillers, int x, int count) {
    // Plane x + j's slot last held plane x + j - inFlight_ - 1, which plane
    // x + j - inFlight_ read and which a rebase before that plane would
    // change.
    for (int j = 0; j < count; ++j) {
        if (!await(x + j - inFlight_, CHECKED)) return false;
        fillers[j]->prepare(x + j);
    }
    // The offset, the ceiling and the YZ rows of the plane before.
    if (!await(x - 1, STARTED)) return false;
    for (int j = 0; j < count; ++j)
        if (!fillers[j]->start(x + j)) {
            failed_.store(true);
            stop();
            return false;
        }
    publish(x + count - 1, STARTED);
    // The first plane follows plane x - 1, and each plane after it fills the
    // rows that the plane before has settled, ROWS_PER_CALL at most a call.
    // Only the last plane's rows are read by another task: it alone tells
    // its progress.
    int next[MOST_GROUP] = {}, rows[MOST_GROUP] = {};
    std::int64_t settled[MOST_GROUP];  // the cells below which plane x + j is final
    for (int j = 0; j < count; ++j) {
        rows[j] = fillers[j]->rows(x + j);
        settled[j] = rows[j] > 0 ? 0 : std::numeric_limits<std::int64_t>::max();
    }
    const auto fill = [&](int j, int end) {
        PlaneFiller<Score>& filler = *fillers[j];
        filler.fillRows(x + j, next[j], end, trace_);
        next[j] = end;
        settled[j] = filler.settled(end - 1);
        if (j == count - 1) publish(x + j, cells(settled[j]));
    };
    const auto follow = [&] {
        for (int j = 1; j < count; ++j) {
            const PlaneFiller<Score>& filler = *fillers[j];
            int end = next[j];
            while (end < rows[j] && end < next[j] + ROWS_PER_CALL && filler.reach(end) < settled[j - 1]) ++end;
            if (end > next[j]) fill(j, end);
        }
    };
    const PlaneFiller<Score>& front = *fillers[0];
    std::uint64_t seen = 0;  // plane x - 1's progress
    for (int& k = next[0]; k < rows[0];) {
        if (!await(x - 1, cells(front.reach(k) + 1), seen)) return false;
        const std::int64_t before = finalCells(x - 1, seen);
        int end = k + 1;
        while (end < rows[0] && end < k + ROWS_PER_CALL && front.reach(end) < before) ++end;
        if (k == 0) fetchAhead(front, x, 1, rows[0], seen);
        fetchAhead(front, x, k + FETCH_AHEAD, rows[0], seen);
        fill(0, end);
        follow();
    }
    for (int j = 1; j < count; ++j)
        while (next[j] < rows[j]) follow();
    // In plane order: the plane before's values within the plane's limits,
    // then the plane's values.
    for (int j = 0; j < count; ++j) {
        const bool holds = fillers[j]->finish(x + j);
        if (j == 0 && !await(x - 1, CHECKED, seen)) return false;
        if (!fillers[j]->fits(x + j)) {
            rebase_.store(x + j);
            stop();
            return false;
        }
        if (!holds) {
            failed_.store(true);
            stop();
            return false;
        }
        publish(x + j, CHECKED);
    }
    return true;
}

template <typename Score>
bool fillPlanes(PlaneFiller<Score>& filler, TraceMatrix& trace, ThreadPool* pool, int tasks) {
    PlanePipeline<Score> pipeline(filler, trace, pool ? tasks : 1, PLANES_PER_CLAIM);
    return pipeline.run(pool);
}

template bool fillPlanes(PlaneFiller<std::int32_t>&, TraceMatrix&, ThreadPool*, int);
template bool fillPlanes(PlaneFiller<std::int64_t>&, TraceMatrix&, ThreadPool*, int);

}  // namespace trirefine
