// Estimates of the run's structures that grow with the input, checked before
// they are built, so that an input too large for the machine stops the run
// with "error: out of memory" instead of the system killing it halfway.
#pragma once

#include <cstdint>
#include <string>

#include "core/safe_vector.h"

namespace trirefine {

// A row's own size plus what the allocator keeps beside its characters.
constexpr std::int64_t ROW_OVERHEAD = static_cast<std::int64_t>(sizeof(SafeVector<char>)) + 16;

// Before an input file is read: its records or its tree text take at least
// as many bytes as the file holds. Compressed files are left to the checks
// after reading.
void requireInputMemory(const std::string& path);

// Before the node loop: the current and the next alignment (one row of
// `length` characters per sequence), and one node's window and result blocks
// (`sequences` rows of up to one window each), all alive at once.
std::int64_t nodeLoopBytes(std::int64_t sequences, std::int64_t length);
void requireNodeLoopMemory(std::int64_t sequences, std::int64_t length);

}  // namespace trirefine
