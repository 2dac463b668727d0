#include "realign/memory_limit.h"

#include <unistd.h>

#include <new>

namespace trirefine {

namespace {

std::int64_t physicalMemory() {
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) return INT64_MAX;
    return static_cast<std::int64_t>(pages) * pageSize;
}

}  // namespace

void requireMemory(std::int64_t bytes) {
    static const std::int64_t limit = physicalMemory() / 2;
    if (bytes < 0 || bytes > limit) throw std::bad_alloc();
}

void requireTotalMemory(std::int64_t bytes) {
    static const std::int64_t limit = physicalMemory();
    if (bytes < 0 || bytes > limit) throw std::bad_alloc();
}

}  // namespace trirefine
