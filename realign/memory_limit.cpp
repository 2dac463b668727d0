/*
 * Counts bytes against limits drawn from physical memory, without allocating them. A reservation
 * object acquires from a shared budget and returns the same count when destroyed. That return
 * wakes blocked acquirers, which test their sizes again under the mutex.
 */
#include "realign/memory_limit.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <algorithm>
#include <new>

namespace trirefine {

namespace {

std::int64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 on failure; the huge value then lets practically any size pass.
    if (pages <= 0 || pageSize <= 0) return INT64_MAX;
    return static_cast<std::int64_t>(pages) * pageSize;
}

}  // namespace

std::int64_t windowMemoryLimit() {
    static const std::int64_t limit = physicalMemory() / 2;
    return limit;
}

void requireMemory(std::int64_t bytes) {
    if (bytes < 0 || bytes > windowMemoryLimit()) throw std::bad_alloc();
}

void MemoryBudget::acquire(std::int64_t bytes) {
    if (bytes < 0 || bytes > limit_) throw std::bad_alloc();
    // With limit_ 100 and used_ 70, a request for 40 waits until used_ falls to 60.
    std::unique_lock<std::mutex> lock(mutex_);
    // A window that holds nothing else always gets its share once the
    // others are done (bytes <= limit_), so waiting cannot last for ever.
    released_.wait(lock, [&] { return bytes <= limit_ - used_; });
    used_ += bytes;
    peak_ = std::max(peak_, used_);
}

void MemoryBudget::release(std::int64_t bytes) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        used_ -= bytes;
    }
    // Waiters want different sizes, so waking just one could pick a request that still does not
    // fit.
    released_.notify_all();
}

std::int64_t MemoryBudget::peak() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return peak_;
}

void releaseFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

MemoryReservation::MemoryReservation(MemoryBudget* budget, std::int64_t bytes)
    : budget_(budget), bytes_(bytes) {
    // If this throws, the destructor does not run, so nothing unacquired is released.
    if (budget_) budget_->acquire(bytes_);
}

MemoryReservation::~MemoryReservation() {
    if (budget_) budget_->release(bytes_);
}

void requireTotalMemory(std::int64_t bytes) {
    static const std::int64_t limit = physicalMemory();
    if (bytes < 0 || bytes > limit) throw std::bad_alloc();
}

}  // namespace trirefine
