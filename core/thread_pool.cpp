#include "core/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <chrono>
#include <system_error>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace trirefine {

namespace {

// How long a thread watches for work before it sleeps, where the pool has
// no more threads than the processors it may run on (else a thread that
// watches would keep one that works from its processor): some times what
// waking a sleeping thread takes on a busy machine, and about the time a
// window of a few thousand columns takes between two of its loops.
constexpr std::chrono::microseconds WATCH_TIME{1000};
// Checks of the condition between two readings of the clock.
constexpr int WATCH_CHECKS = 64;

inline void relax() {
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#endif
}

}  // namespace

template <typename Ready>
bool ThreadPool::watch(Ready ready) const {
    if (!watches_) return ready();
    const auto until = std::chrono::steady_clock::now() + WATCH_TIME;
    do {
        for (int i = 0; i < WATCH_CHECKS; ++i) {
            if (ready()) return true;
            relax();
        }
    } while (std::chrono::steady_clock::now() < until);
    return ready();
}

ThreadPool::ThreadPool(int threads)
    : ThreadPool(threads, std::max(threads, 1) <= availableProcessors() ? Idle::Watch : Idle::Sleep) {}

ThreadPool::ThreadPool(int threads, Idle idle) : size_(std::max(threads, 1)), watches_(idle == Idle::Watch) {
    workers_.reserve(static_cast<std::size_t>(size_ - 1));
}

int ThreadPool::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(workers_.size());
}

void ThreadPool::startWorkers(int wanted) {
    while (idle_.load() < wanted && !refused_ && static_cast<int>(workers_.size()) < size_ - 1) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            refused_ = true;  // fewer threads: slower, never different
            return;
        }
        ++idle_;  // free until it takes a task
    }
}

ThreadPool::~ThreadPool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : workers_) t.join();
}

void ThreadPool::runTask(Loop& loop, int i) {
    std::exception_ptr failure;
    try {
        (*loop.task)(i);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // The exception is let go of here, before the count below: the
        // caller may rethrow and free it as soon as the count is full.
        std::lock_guard<std::mutex> lock(mutex_);
        if (loop.failedIndex < 0 || i < loop.failedIndex) {
            loop.failedIndex = i;
            loop.failure = std::move(failure);
        }
        failure = nullptr;
    }
    // The loop's caller may return as soon as the count is full: the loop
    // is not touched after it.
    const int n = loop.n;
    if (loop.finished.fetch_add(1, std::memory_order_acq_rel) + 1 == n) {
        // Under the lock, so that a caller about to sleep sees the count or
        // is woken.
        std::lock_guard<std::mutex> lock(mutex_);
        finished_.notify_all();
    }
}

int ThreadPool::handOut(std::deque<Loop*>::iterator at) {
    Loop& loop = **at;
    const int i = loop.next++;
    if (loop.next == loop.n) {
        open_.erase(at);
        openCount_.store(static_cast<int>(open_.size()));
    }
    return i;
}

void ThreadPool::work() {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    for (;;) {
        // Watch for a loop with tasks to hand out (taking the lock only
        // when there seems to be one, and only if it is free), then sleep
        // until one comes.
        const bool held = watch([&] {
            if (openCount_.load(std::memory_order_relaxed) == 0 || !lock.try_lock()) return false;
            if (!open_.empty() || stop_) return true;
            lock.unlock();
            return false;
        });
        if (!held) lock.lock();
        wake_.wait(lock, [this] { return stop_ || !open_.empty(); });
        if (stop_) return;
        // The loop that has handed out the fewest tasks, the oldest of
        // those: a thread that comes free helps the loop that has the least
        // help (the window whose fill runs alone, not the one that has a
        // helper already).
        auto least = open_.begin();
        for (auto it = open_.begin() + 1; it != open_.end(); ++it)
            if ((*it)->next < (*least)->next) least = it;
        Loop& loop = **least;
        const int i = handOut(least);
        --idle_;
        lock.unlock();
        runTask(loop, i);
        ++idle_;
    }
}

void ThreadPool::parallelFor(int n, const std::function<void(int)>& task) {
    if (n <= 0) return;
    if (size_ == 1 || n == 1) {
        for (int i = 0; i < n; ++i) task(i);
        return;
    }
    Loop loop;
    loop.task = &task;
    loop.n = n;
    std::unique_lock<std::mutex> lock(mutex_);
    startWorkers(n - 1);
    open_.push_back(&loop);
    openCount_.store(static_cast<int>(open_.size()));
    wake_.notify_all();
    while (loop.next < loop.n) {
        const int i = handOut(std::find(open_.begin(), open_.end(), &loop));
        lock.unlock();
        runTask(loop, i);
        lock.lock();
    }
    lock.unlock();
    const auto done = [&loop] { return loop.finished.load(std::memory_order_acquire) == loop.n; };
    if (!watch(done)) {
        lock.lock();
        finished_.wait(lock, done);
        lock.unlock();
    }
    if (loop.failure) std::rethrow_exception(loop.failure);
}

int availableProcessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

void runParts(ThreadPool* pool, int threads, int parts, const std::function<void(int)>& part) {
    if (pool && threads > 1 && parts > 1) {
        pool->parallelFor(parts, part);
        return;
    }
    for (int k = 0; k < parts; ++k) part(k);
}

}  // namespace trirefine
