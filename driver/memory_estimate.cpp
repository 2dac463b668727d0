/*
 * Turns sizes of the input into byte counts and hands them to requireTotalMemory, once from the
 * file's size and once from the alignment's dimensions.
 */
#include "driver/memory_estimate.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>

#include "core/constants.h"
#include "core/safe_vector.h"
#include "realign/memory_limit.h"

namespace trirefine {

namespace {

bool isGzip(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    unsigned char magic[2] = {0, 0};
    const bool gzip = std::fread(magic, 1, 2, file) == 2 && magic[0] == 0x1f && magic[1] == 0x8b;
    std::fclose(file);
    return gzip;
}

}  // namespace

void requireInputMemory(const std::string& path) {
    struct stat st {};
    // A path that cannot be examined, or a pipe, has no usable size, so it passes here without a
    // check.
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || isGzip(path)) return;
    requireTotalMemory(static_cast<std::int64_t>(st.st_size));
}

std::int64_t nodeLoopBytes(std::int64_t sequences, std::int64_t length) {
    const std::int64_t width = std::min<std::int64_t>(length, WINDOW_SIZE);
    // A realigned window may have more columns than it came with; its
    // result rows are counted at twice the window.
    const std::int64_t perSequence = 2 * (length + ROW_OVERHEAD) + (width + ROW_OVERHEAD) +
                                     (2 * width + ROW_OVERHEAD);
    // For 10 sequences of 1000 columns the width is 1000 too, so each counts 2000 + 1000 + 2000 =
    // 5000 bytes plus four overheads.
    return sequences * perSequence;
}

void requireNodeLoopMemory(std::int64_t sequences, std::int64_t length) {
    requireTotalMemory(nodeLoopBytes(sequences, length));
}

}  // namespace trirefine
