// One group of a window in a single pass over its rows: its kept columns,
// where each kept column sits in the window, and its three profile tables.
// The group's rows are not copied: the kept columns are read from the
// window's rows, which must outlive the object's use for the window. The
// buffers stay with the object and are reused from window to window and from
// node to node.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "realign/kernel_choice.h"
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
    // Finds the kept columns (those with anything but '-' in some row) and
    // writes the group's tables: rows 0..length() + 1 (up to WINDOW_SIZE) and
    // the all-gap row then hold what computeProfile gives for the group's
    // compacted block. The rows past those, which the recurrence never
    // reads, are not rewritten. The window's row pointers are kept. `isa`
    // picks the build of the counting loop (every choice gives the same).
    void build(const GroupWindow& window, ProfileTable& profile, ProfileTable& gapClose,
               ProfileTable& gapOpen, KernelIsa isa = KernelIsa::Auto);
    // The same without the tables: their rows follow from counts().
    void build(const GroupWindow& window, KernelIsa isa = KernelIsa::Auto);
    // The counts of positions 1..min(length() + 1, WINDOW_SIZE).
    const PositionCounts& counts() const { return positions_; }

    int rows() const { return rows_; }
    int length() const { return length_; }
    int columns() const { return static_cast<int>(kept_.size()); }
    // Row k of the window (its columns 0..columns() - 1).
    const char* windowRow(int k) const { return windowRows_[static_cast<std::size_t>(k)]; }
    // The window column of kept column p (1..length()).
    int windowColumn(int p) const { return column_[static_cast<std::size_t>(p)]; }
    // Position p of compacted row k: kept column p for p in 1..length(), '-'
    // at gapPosition().
    char at(int k, int p) const { return p == gapPosition() ? '-' : windowRow(k)[windowColumn(p)]; }
    int gapPosition() const { return length_ + 1; }
    // Per window column below `columns`: whether it is kept.
    const std::vector<char>& kept() const { return kept_; }

private:
    void countRows(int first, int count, int from, int to, bool otherCloses);
    void countAllRows(int from, int to, bool otherCloses, bool set);
    void flushCounts(int from, int to, bool set, bool otherCloses);
    void countOtherCloses(int from, int to);
    void correctRunStarts(std::size_t first);

    // The counting loop's build for eight rows and for fewer.
    struct {
        void (*eight)(const unsigned char* const*, const unsigned char* const*, int, int, std::uint8_t*,
                      std::uint8_t*, std::uint8_t*,
                      std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*);
        decltype(eight) few;
    } commonRows_{};
    int rows_ = 0, length_ = 0;
    std::vector<const char*> windowRows_;
    std::vector<char> kept_;
    std::vector<int> column_;  // [p]: the window column of kept column p; [0] unused
    // Per window column: eight 8-bit counters (A, C, G, T, N, gap, extend,
    // close by a character that is neither a residue nor '-'), with each
    // row's character at the window column before as the one before; added
    // to `totals_` every 248 rows and corrected where a run of kept columns
    // starts. All 0 between builds.
    std::vector<std::uint8_t> small_;
    std::vector<std::int32_t> totals_;
    PositionCounts positions_;
    std::vector<ColumnCounts> counts_;  // a block of positions for the profile writer
    std::vector<int> starts_;                 // see correctRunStarts()
    std::vector<std::int32_t> corrections_;
    std::vector<int> rare_;  // see countOtherCloses()
};

}  // namespace trirefine
