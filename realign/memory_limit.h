// Refuses an allocation that could never fit in the machine's memory, so a
// window whose shell is too large for it fails cleanly instead of being
// killed halfway.
#pragma once

#include <cstdint>

namespace trirefine {

// Throws std::bad_alloc when one structure of `bytes` would take more than
// half of the physical memory (the rest of the window needs room too).
void requireMemory(std::int64_t bytes);

// Throws std::bad_alloc when structures that live at the same time, of
// `bytes` in all, would take more than the physical memory: the run could not
// hold them on any machine like this one.
void requireTotalMemory(std::int64_t bytes);

}  // namespace trirefine
