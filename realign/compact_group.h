// One group of a window in a single pass: its kept columns, its compacted
// rows and its three profile tables. The buffers stay with the object and
// are reused from window to window and from node to node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "realign/profile.h"

namespace trirefine {

// The rows of one group in a window: row k's window columns are
// rows[k][0 .. columns - 1]; the columns from `columns` to WINDOW_SIZE - 1
// are '-' filler and are not read.
struct GroupWindow {
    const char* const* rows = nullptr;
    int count = 0;
    int columns = 0;
};

class CompactGroup {
public:
    // Finds the kept columns (those with anything but '-' in some row),
    // compacts every row to them and writes the group's tables: rows
    // 0..length() + 1 (up to WINDOW_SIZE) and the all-gap row then hold what
    // computeProfile gives for the compacted block. The rows past those,
    // which the recurrence never reads, are not rewritten.
    void build(const GroupWindow& window, ProfileTable& profile, ProfileTable& gapClose,
               ProfileTable& gapOpen);

    int rows() const { return rows_; }
    int length() const { return length_; }
    // Row k: position 0 is a zero byte, positions 1..length() the kept
    // columns, position gapPosition() a '-'.
    const char* row(int k) const { return buffer_.data() + static_cast<std::size_t>(k) * stride_; }
    int gapPosition() const { return length_ + 1; }
    // Per window column below `columns`: whether it is kept.
    const std::vector<char>& kept() const { return kept_; }

private:
    void findKeptColumns(const GroupWindow& window);
    void countRows(int first, int count);
    void flushCounts();

    int rows_ = 0, length_ = 0;
    std::size_t stride_ = 0;
    std::vector<char> kept_;
    std::vector<int> open_;  // columns not yet known to be kept
    std::vector<int> runs_;  // pairs (first window column, number of columns) of kept runs
    std::vector<char> buffer_;
    // Per position 1..length: eight 8-bit counters (A, C, G, T, N, gap,
    // extend, close) that are added to `totals_` every 255 rows.
    std::vector<std::uint8_t> small_;
    std::vector<std::int32_t> totals_;
    std::vector<ColumnCounts> counts_;
};

}  // namespace trirefine
