#include "core/thread_pool.h"

#include <sched.h>

#include <algorithm>
#include <system_error>

namespace trirefine {

ThreadPool::ThreadPool(int threads) : size_(std::max(threads, 1)) {
    workers_.reserve(static_cast<std::size_t>(size_ - 1));
}

int ThreadPool::started() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(workers_.size());
}

void ThreadPool::startWorkers(int wanted) {
    while (idle_ < wanted && !refused_ && static_cast<int>(workers_.size()) < size_ - 1) {
        try {
            workers_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            refused_ = true;  // fewer threads: slower, never different
            return;
        }
        ++idle_;  // it takes the lock before it looks for a task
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

void ThreadPool::runOne(Loop& loop, int i, std::unique_lock<std::mutex>& lock) {
    lock.unlock();
    std::exception_ptr failure;
    try {
        (*loop.task)(i);
    } catch (...) {
        failure = std::current_exception();
    }
    lock.lock();
    if (failure && (loop.failedIndex < 0 || i < loop.failedIndex)) {
        loop.failedIndex = i;
        loop.failure = failure;
    }
    if (++loop.finished == loop.n) finished_.notify_all();
}

void ThreadPool::work() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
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
        const int i = loop.next++;
        if (loop.next == loop.n) open_.erase(least);
        --idle_;
        runOne(loop, i, lock);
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
    wake_.notify_all();
    while (loop.next < loop.n) {
        const int i = loop.next++;
        if (loop.next == loop.n) open_.erase(std::find(open_.begin(), open_.end(), &loop));
        runOne(loop, i, lock);
    }
    finished_.wait(lock, [&] { return loop.finished == loop.n; });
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
