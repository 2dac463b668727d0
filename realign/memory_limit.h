// Refuses an allocation that could never fit in the machine's memory, so a
// window whose shell is too large for it fails cleanly instead of being
// killed halfway; and shares that memory among the windows realigned at
// the same time.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trirefine {

// Half of the physical memory: what the structures of the windows in flight
// may take together (the rest of the run needs room too).
std::int64_t windowMemoryLimit();

// Throws std::bad_alloc when one structure of `bytes` would take more than
// windowMemoryLimit().
void requireMemory(std::int64_t bytes);

// Throws std::bad_alloc when structures that live at the same time, of
// `bytes` in all, would take more than the physical memory: the run could not
// hold them on any machine like this one.
void requireTotalMemory(std::int64_t bytes);

// The memory of the windows in flight. A window reserves its large
// structures before it builds them and releases them when it is done; a
// window that does not fit beside the others waits for them, so fewer
// windows run at once, and one that would not fit alone is refused.
class MemoryBudget {
public:
    explicit MemoryBudget(std::int64_t limit = windowMemoryLimit()) : limit_(limit) {}

    // Blocks until `bytes` fit; throws std::bad_alloc when they exceed the
    // limit even with no other window in flight.
    void acquire(std::int64_t bytes);
    void release(std::int64_t bytes);

    std::int64_t limit() const { return limit_; }
    std::int64_t peak() const;  // the most reserved at once so far

private:
    const std::int64_t limit_;
    std::int64_t used_ = 0, peak_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
};

// Gives the memory that the allocator holds free back to the system, where
// it can (with glibc: from every thread's arena, not only from the top of
// each); elsewhere does nothing.
void releaseFreeMemory();

// The windows' structures reserved at once, at least, after which a run
// gives free memory back after each node: the arenas of the threads that
// built such windows' tables and scratch would each keep some MB of them.
constexpr std::int64_t RELEASE_AFTER_BYTES = std::int64_t{64} << 20;

// A reservation held for the lifetime of the object (none without a budget).
class MemoryReservation {
public:
    MemoryReservation(MemoryBudget* budget, std::int64_t bytes);
    ~MemoryReservation();
    MemoryReservation(const MemoryReservation&) = delete;
    MemoryReservation& operator=(const MemoryReservation&) = delete;

private:
    MemoryBudget* budget_;
    std::int64_t bytes_;
};

}  // namespace trirefine
