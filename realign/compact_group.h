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

class ThreadPool;

// A build's counting is split into blocks of window columns of at least
// this many characters (rows x columns): a block of this size takes tens of
// microseconds, several times what handing it to a thread costs.
constexpr std::int64_t GROUP_PART_CHARS = std::int64_t{1} << 17;

// The threads a build may count on: up to `threads` of `pool` (none given:
// the caller alone), each with blocks of at least `partChars` characters.
// Every split gives the same result.
struct BuildThreads {
    ThreadPool* pool = nullptr;
    int threads = 1;
    std::int64_t partChars = GROUP_PART_CHARS;
};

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
    // The same without the tables: their rows follow from counts(). The
    // counting may be split among `threads`.
    void build(const GroupWindow& window, KernelIsa isa = KernelIsa::Auto, const BuildThreads& threads = {});
    // The three groups of a window, each as the build above: the blocks of
    // all three are counted in one loop on `threads` (the groups that would
    // take one block each take one thread, the others share the rest by
    // their characters), and each group's blocks are joined by the thread
    // that counts its last.
    static void build(CompactGroup* const (&groups)[3], const GroupWindow (&windows)[3],
                      KernelIsa isa = KernelIsa::Auto, const BuildThreads& threads = {});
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
    // A block of window columns lo..hi - 1, counted apart from the others:
    // its kept columns are numbered from 1 within the block (in column_
    // itself for the first block, which starts the window), and the run
    // start at its first kept column, which depends on the blocks before,
    // is left to the join.
    struct Block {
        int lo = 0, hi = 0;
        int length = 0;      // kept columns
        int firstKept = -1;  // blocks after the first: the first kept column, -1 if none
        int lastKept = -1;   // the last kept column; blocks after the first: -2 if none
        std::vector<int> column;  // blocks after the first: [p] is the window column of kept column p
        std::vector<int> starts;  // see correctRunStarts()
        std::vector<std::int32_t> corrections;
        std::vector<int> rare;  // see countOtherCloses()
    };
    // Takes the window and lays out `parts` blocks (fewer where they would
    // be empty); returns how many.
    int start(const GroupWindow& window, KernelIsa isa, int parts);
    void countBlock(Block& block, bool first);
    // Joins the blocks and writes the positions.
    void finish(int parts, const BuildThreads& threads);
    void joinBlocks(int blocks);
    void writePositions(int first, int last);
    void countRows(int first, int count, int from, int to, bool otherCloses);
    void countAllRows(int from, int to, bool otherCloses, bool set);
    void flushCounts(int from, int to, bool set, bool otherCloses);
    void countOtherCloses(int from, int to, std::vector<int>& rareColumns);
    void correctRunStarts(const std::vector<int>& starts, std::size_t first, std::vector<std::int32_t>& corrections);

    // The counting loop's build for eight rows and for fewer.
    struct {
        void (*eight)(const unsigned char* const*, const unsigned char* const*, int, int, std::uint8_t*,
                      std::uint8_t*, std::uint8_t*,
                      std::uint8_t*, std::uint8_t*, std::uint8_t*, std::uint8_t*);
        decltype(eight) few;
    } commonRows_{};
    int rows_ = 0, length_ = 0;
    int tile_ = 256;  // window columns counted at a time within a block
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
    std::vector<Block> blocks_;
    std::vector<int> joins_;  // the run starts at the blocks' first kept columns
};

}  // namespace trirefine
