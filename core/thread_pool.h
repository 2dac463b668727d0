// A fixed set of worker threads that run loops of independent tasks.
//
// parallelFor(n, task) runs task(0) .. task(n - 1) and returns when all have
// returned; the calling thread runs tasks of its own loop too, so a pool of
// one thread runs everything on the caller, in index order. A task may start
// a loop of its own (a window that splits its work): the caller of every loop
// runs that loop's tasks until none is left, so a loop never waits for a
// thread that is busy elsewhere. A worker that comes free takes a task of the
// open loop that has handed out the fewest, the oldest of those: with the
// fills of several windows open, each gets a helper before any gets two.
//
// Workers are started as loops need them, not up front: a loop of n tasks
// starts workers until n - 1 of them are free for it (within the pool's
// size), so a run whose loops are narrow starts only the few it uses, and
// their stacks and allocator arenas with them.
//
// A worker that finds no task watches for one for a millisecond before it
// sleeps, and so does a caller whose loop's last tasks are running
// elsewhere, where the pool has no more threads than the processors the
// process may run on: a window splits its work into many short loops one
// after another, and waking sleeping threads for each would cost more than
// some of the loops take. The watching costs processor time, not wall time.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace trirefine {

class ThreadPool {
public:
    // Up to threads - 1 workers (none for 1); if the system refuses to start
    // some, the pool goes on with those it has.
    explicit ThreadPool(int threads);
    // What a thread without work does: watch for some a while before it
    // sleeps, or sleep at once. The constructor above takes Watch where the
    // pool has no more threads than the processors the process may run on.
    enum class Idle { Watch, Sleep };
    ThreadPool(int threads, Idle idle);
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    // The calling thread and the workers it may start (it goes on with fewer
    // if the system refuses some).
    int threads() const { return size_; }
    // The workers started so far.
    int started() const;

    // Runs every task once. If tasks throw, the exception of the lowest index
    // is rethrown once all have finished.
    void parallelFor(int n, const std::function<void(int)>& task);

private:
    struct Loop {
        const std::function<void(int)>* task = nullptr;
        int n = 0;
        int next = 0;      // the next index to hand out
        std::atomic<int> finished{0};  // tasks that have returned
        int failedIndex = -1;
        std::exception_ptr failure;
    };

    // The next index of the open loop at `at` (the lock held); the loop is
    // closed once its last index is handed out.
    int handOut(std::deque<Loop*>::iterator at);
    // Runs index i of `loop` (handed out under the lock, which is not held).
    void runTask(Loop& loop, int i);
    void work();
    // Waits (the lock not held) until `ready()` or for a short while; true
    // if ready() held.
    template <typename Ready>
    bool watch(Ready ready) const;
    // Starts workers (the lock held) until `wanted` are free or the pool is
    // full.
    void startWorkers(int wanted);

    mutable std::mutex mutex_;
    std::condition_variable wake_;      // a loop has tasks to hand out, or stop
    std::condition_variable finished_;  // a task of some loop has returned
    std::deque<Loop*> open_;            // loops with indexes left to hand out
    std::atomic<int> openCount_{0};     // open_.size(), for the workers that watch without the lock
    bool stop_ = false;
    const int size_;
    const bool watches_;  // whether a thread without work watches for some before it sleeps
    std::atomic<int> idle_{0};  // workers not running a task
    bool refused_ = false;  // the system refused a worker: no more are tried
    std::vector<std::thread> workers_;
};

// Runs part(0) .. part(parts - 1): at once on `pool` where it is given and
// the caller may use more than one of its threads, else in order on the
// caller. Should parts fail, the failure of the lowest is rethrown, as in
// order.
void runParts(ThreadPool* pool, int threads, int parts, const std::function<void(int)>& part);

// The number of processors this process may run on (its affinity mask), at
// least 1.
int availableProcessors();

}  // namespace trirefine
