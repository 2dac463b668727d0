#include "realign/compact_group.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "core/thread_pool.h"

namespace trirefine {

// The loop that counts the common characters is built for the baseline and,
// on x86-64, for AVX2, chosen at run time like the row kernel (or as the
// caller asks). The rarer closes by other characters are built
// for AVX2 and for the baseline by the compiler's clones (not under
// ThreadSanitizer, which cannot run the clones' resolver before it has
// started).
#if defined(__x86_64__) && defined(__GNUC__) && defined(TRIREFINE_TARGET_CLONES)
#define TRIREFINE_X86_COUNT_KERNELS 1
#define AVX2_TARGET __attribute__((target("avx2")))
#else
#define TRIREFINE_X86_COUNT_KERNELS 0
#endif
#if defined(__x86_64__) && !defined(__AVX2__) && !defined(__SANITIZE_THREAD__)
#define COUNT_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COUNT_KERNEL
#endif

namespace {

constexpr int FIELDS = 8;  // A, C, G, T, N, gap, extend, close by an other character
constexpr int FIELD_N = 4, FIELD_EXTEND = 6, FIELD_CLOSE_OTHER = 7;
constexpr int BATCH_ROWS = 8;
constexpr int FLUSH_ROWS = 248;  // batches of rows that fit the 8-bit counters
constexpr int TILE_BYTES = 1 << 19;  // the rows' bytes of a tile of window columns
constexpr int LANES = 32;            // window columns counted at once
constexpr int COUNTS_BLOCK = 1024;   // positions gathered for the profile writer at a time
constexpr int POSITION_PART = 8192;  // positions written by one part at least

typedef unsigned char Bytes __attribute__((vector_size(LANES)));

#define LOAD_BYTES(v, p) std::memcpy(&(v), (p), LANES)
// counters[0..LANES - 1] += sums (a macro: no vector crosses a call).
#define ADD_BYTES(counters, sums)            \
    do {                                     \
        Bytes v_;                            \
        LOAD_BYTES(v_, counters);            \
        v_ += (sums);                        \
        std::memcpy((counters), &v_, LANES); \
    } while (0)

// Adds `rows` rows' characters at window columns 0..length - 1 of r[k] to
// the counters of A, C, G, T and N, of the gaps, and of the gaps that follow
// a gap (r[k][-1] is the character before column 0). The closes by other
// characters are left to addOtherCloses: columns that hold nothing but
// residues and '-' are by far the most frequent, and there the closes by a
// residue follow from the gaps and their extensions. Vectors of 32
// columns, written for the compiler: a compare gives 0 or 0xff in each
// byte, which a subtraction turns into a count. With ROWS > 0 and `ahead`,
// the lines of ahead[0..ROWS - 1] at the same columns are fetched as the
// columns are counted.
template <int ROWS>
inline __attribute__((always_inline)) void addCommonRows(const unsigned char* const* r,
                                                         const unsigned char* const* ahead, int rows, int length,
                                                         std::uint8_t* __restrict a, std::uint8_t* __restrict c,
                                                         std::uint8_t* __restrict g, std::uint8_t* __restrict t,
                                                         std::uint8_t* __restrict n, std::uint8_t* __restrict gap,
                                                         std::uint8_t* __restrict extend) {
    const int count = ROWS > 0 ? ROWS : rows;
    // The columns past the last whole vector are counted by a vector that
    // ends at the last column, its lanes before them masked off.
    Bytes tail = {};
    for (int j = 0; j < LANES; ++j) tail[j] = static_cast<unsigned char>(j >= LANES - length % LANES ? 0xff : 0);
    const int end = length < LANES ? 0 : length + (length % LANES ? LANES - length % LANES : 0);
    for (int at = 0; at < end; at += LANES) {
        const bool last = at + LANES > length;
        const int i = last ? length - LANES : at;
        Bytes sa = {}, sc = {}, sg = {}, st = {}, sn = {}, sgap = {}, sext = {};
        if (ROWS > 0 && ahead)
            for (int k = 0; k < ROWS; ++k) __builtin_prefetch(ahead[k] + i, 0, 3);
        for (int k = 0; k < count; ++k) {
            Bytes ch, before;
            LOAD_BYTES(ch, r[k] + i);
            LOAD_BYTES(before, r[k] + i - 1);
            const Bytes isGap = (Bytes)(ch == '-');
            sa -= (Bytes)(ch == 'A');
            sc -= (Bytes)(ch == 'C');
            sg -= (Bytes)(ch == 'G');
            st -= (Bytes)(ch == 'T');
            sn -= (Bytes)(ch == 'N');
            sgap -= isGap;
            sext -= isGap & (Bytes)(before == '-');
        }
        if (last) {
            sa &= tail, sc &= tail, sg &= tail, st &= tail;
            sn &= tail, sgap &= tail, sext &= tail;
        }
        ADD_BYTES(a + i, sa);
        ADD_BYTES(c + i, sc);
        ADD_BYTES(g + i, sg);
        ADD_BYTES(t + i, st);
        ADD_BYTES(n + i, sn);
        ADD_BYTES(gap + i, sgap);
        ADD_BYTES(extend + i, sext);
    }
    for (int i = end; i < length; ++i)
        for (int k = 0; k < count; ++k) {
            const unsigned char ch = r[k][i];
            const std::uint8_t isGap = ch == '-';
            a[i] = static_cast<std::uint8_t>(a[i] + (ch == 'A'));
            c[i] = static_cast<std::uint8_t>(c[i] + (ch == 'C'));
            g[i] = static_cast<std::uint8_t>(g[i] + (ch == 'G'));
            t[i] = static_cast<std::uint8_t>(t[i] + (ch == 'T'));
            n[i] = static_cast<std::uint8_t>(n[i] + (ch == 'N'));
            gap[i] = static_cast<std::uint8_t>(gap[i] + isGap);
            extend[i] = static_cast<std::uint8_t>(extend[i] + (isGap & (r[k][i - 1] == '-')));
        }
}

// The builds of the counting loop: for eight rows (the rows argument is
// not read) and for 1..7 (which fetch nothing ahead).
#define COMMON_ROWS_ARGS                                                                                      \
    const unsigned char *const *r, const unsigned char *const *ahead, int rows, int length, std::uint8_t *a, \
        std::uint8_t *c, std::uint8_t *g, std::uint8_t *t, std::uint8_t *n, std::uint8_t *gap, std::uint8_t *extend
using CommonRows = void (*)(COMMON_ROWS_ARGS);
void baselineEightRows(COMMON_ROWS_ARGS) {
    addCommonRows<BATCH_ROWS>(r, ahead, rows, length, a, c, g, t, n, gap, extend);
}
void baselineFewRows(COMMON_ROWS_ARGS) { addCommonRows<0>(r, ahead, rows, length, a, c, g, t, n, gap, extend); }

#if TRIREFINE_X86_COUNT_KERNELS
AVX2_TARGET void avx2EightRows(COMMON_ROWS_ARGS) {
    addCommonRows<BATCH_ROWS>(r, ahead, rows, length, a, c, g, t, n, gap, extend);
}
AVX2_TARGET void avx2FewRows(COMMON_ROWS_ARGS) {
    addCommonRows<0>(r, ahead, rows, length, a, c, g, t, n, gap, extend);
}
#endif
#undef COMMON_ROWS_ARGS

// The builds for `isa` (Auto: the best the processor runs). Avx512 takes
// the AVX2 build: a build of 64 columns at once, with compares into masks,
// made the whole per-node pass slower on the processor it was measured on.
struct CountKernels {
    CommonRows eight, few;
};
CountKernels countKernelsFor(KernelIsa isa) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
#if TRIREFINE_X86_COUNT_KERNELS
    if (isa != KernelIsa::Baseline) return {avx2EightRows, avx2FewRows};
#endif
    return {baselineEightRows, baselineFewRows};
}

int isOther(unsigned char ch) {
    return (ch != 'A') & (ch != 'C') & (ch != 'G') & (ch != 'T') & (ch != 'N') & (ch != '-');
}

// Over rows r[0..rows - 1] (at most eight) and window columns 0..length -
// 1: the characters other than residues and '-' that follow a gap (r[k][-1]
// before column 0).
COUNT_KERNEL void addOtherCloses(const unsigned char* const* r, int rows, int length,
                                 std::uint8_t* __restrict closeOther) {
    int i = 0;
    for (; i + LANES <= length; i += LANES) {
        Bytes sclose = {};
        for (int k = 0; k < rows; ++k) {
            Bytes ch, before;
            LOAD_BYTES(ch, r[k] + i);
            LOAD_BYTES(before, r[k] + i - 1);
            const Bytes known = (Bytes)(ch == 'A') | (Bytes)(ch == 'C') | (Bytes)(ch == 'G') | (Bytes)(ch == 'T') |
                                (Bytes)(ch == 'N') | (Bytes)(ch == '-');
            sclose -= ~known & (Bytes)(before == '-');
        }
        ADD_BYTES(closeOther + i, sclose);
    }
    for (; i < length; ++i)
        for (int k = 0; k < rows; ++k)
            closeOther[i] = static_cast<std::uint8_t>(closeOther[i] + (isOther(r[k][i]) & (r[k][i - 1] == '-')));
}

#undef ADD_BYTES
#undef LOAD_BYTES

constexpr int COUNTED_FIELDS[] = {0, 1, 2, 3, FIELD_N, GAP_CLASS, FIELD_EXTEND};  // by CommonRows

}  // namespace

// Window columns from..to - 1 (from >= 1, each with the row's column
// before it) of rows first..first + count - 1 (count <= BATCH_ROWS): the
// fields of the counting loop, or the closes by other characters.
void CompactGroup::countRows(int first, int count, int from, int to, bool otherCloses) {
    const std::size_t F = static_cast<std::size_t>(columns());
    std::uint8_t* s = small_.data() + from;
    const unsigned char* rows[BATCH_ROWS];
    for (int k = 0; k < count; ++k) rows[k] = reinterpret_cast<const unsigned char*>(windowRow(first + k)) + from;
    const int length = to - from;
    if (otherCloses) {
        addOtherCloses(rows, count, length, s + FIELD_CLOSE_OTHER * F);
        return;
    }
    // The next batch's rows over the same columns are fetched while this
    // batch is counted: each row is a short stretch of its own, too short
    // for the processor to fetch ahead on its own.
    const unsigned char* next[BATCH_ROWS];
    const int following = std::min(BATCH_ROWS, rows_ - first - count);
    for (int k = 0; k < BATCH_ROWS; ++k)
        next[k] = reinterpret_cast<const unsigned char*>(windowRow(first + count + std::min(k, following - 1))) + from;
    (count == BATCH_ROWS ? commonRows_.eight : commonRows_.few)(rows, following > 0 ? next : nullptr, count, length, s,
                                                                 s + F, s + 2 * F, s + 3 * F, s + FIELD_N * F,
                                                                 s + GAP_CLASS * F, s + FIELD_EXTEND * F);
}

// Every row over window columns from..to - 1, in batches, the 8-bit
// counters added to the totals every FLUSH_ROWS rows; with `set`, the first
// flush sets the totals, which are not cleared before.
void CompactGroup::countAllRows(int from, int to, bool otherCloses, bool set) {
    for (int k = 0; k < rows_; k += BATCH_ROWS) {
        const int counted = std::min(k + BATCH_ROWS, rows_);
        countRows(k, counted - k, from, to, otherCloses);
        if (counted % FLUSH_ROWS == 0 && counted < rows_)
            flushCounts(from, to, set && counted == FLUSH_ROWS, otherCloses);
    }
    flushCounts(from, to, set && rows_ <= FLUSH_ROWS, otherCloses);
}

void CompactGroup::flushCounts(int from, int to, bool set, bool otherCloses) {
    const std::size_t F = static_cast<std::size_t>(columns());
    const int* fields = otherCloses ? &FIELD_CLOSE_OTHER : COUNTED_FIELDS;
    const int count = otherCloses ? 1 : 7;
    for (int i = 0; i < count; ++i) {
        const std::size_t f = static_cast<std::size_t>(fields[i]);
        std::int32_t* total = totals_.data() + f * F;
        std::uint8_t* small = small_.data() + f * F;
        if (set) {
            for (int j = from; j < to; ++j) total[j] = small[j];
        } else {
            for (int j = from; j < to; ++j) total[j] += small[j];
        }
        std::fill(small + from, small + to, std::uint8_t{0});
    }
}

// The closes by other characters over window columns from..to - 1, whose
// other counts are done: 0 where the residues and the gaps account for
// every row. Where only a few columns hold anything else they are counted
// column by column, else row by row over the columns from the first such to
// the last.
void CompactGroup::countOtherCloses(int from, int to, std::vector<int>& rareColumns) {
    const std::size_t F = static_cast<std::size_t>(columns());
    std::int32_t* closeOther = totals_.data() + FIELD_CLOSE_OTHER * F;
    std::fill(closeOther + from, closeOther + to, 0);
    const std::int32_t* total = totals_.data();
    const auto rare = [&](int j) {
        return total[j] + total[F + j] + total[2 * F + j] + total[3 * F + j] + total[FIELD_N * F + j] +
                   total[GAP_CLASS * F + j] !=
               rows_;
    };
    int any = 0;
    for (int j = from; j < to; ++j) any |= rare(j);
    if (!any) return;
    rareColumns.clear();
    for (int j = from; j < to; ++j)
        if (rare(j)) rareColumns.push_back(j);
    const int first = rareColumns.front(), last = rareColumns.back();
    if (rareColumns.size() * 8 > static_cast<std::size_t>(last - first + 1)) {
        countAllRows(first, last + 1, true, false);
        return;
    }
    for (int k = 0; k < rows_; ++k) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(windowRow(k));
        for (const int j : rareColumns) closeOther[j] += isOther(row[j]) & (row[j - 1] == '-');
    }
}

// The counts took the window column before as each row's character before
// a kept column. At the first kept column of a run after dropped columns
// (all '-' in every row) the one before is the run's predecessor instead,
// the last kept column before it: rows whose predecessor is not a gap
// neither extend nor close a gap there. `starts` from `first` on holds pairs
// (first kept column of a run, its predecessor).
void CompactGroup::correctRunStarts(const std::vector<int>& starts, std::size_t first,
                                    std::vector<std::int32_t>& corrections) {
    const std::size_t count = (starts.size() - first) / 2;
    if (count == 0) return;
    const std::size_t F = static_cast<std::size_t>(columns());
    std::int32_t* extend = totals_.data() + FIELD_EXTEND * F;
    std::int32_t* closeOther = totals_.data() + FIELD_CLOSE_OTHER * F;
    corrections.assign(2 * count, 0);
    const int* start = starts.data() + first;
    std::int32_t* fix = corrections.data();
    for (int k = 0; k < rows_; ++k) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(windowRow(k));
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t notGap = row[start[2 * i + 1]] != '-';
            const unsigned char ch = row[start[2 * i]];
            fix[2 * i] += notGap & (ch == '-');
            fix[2 * i + 1] += notGap & isOther(ch);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        extend[start[2 * i]] -= fix[2 * i];
        closeOther[start[2 * i]] -= fix[2 * i + 1];
    }
}

void CompactGroup::build(const GroupWindow& window, ProfileTable& profile, ProfileTable& gapClose,
                         ProfileTable& gapOpen, KernelIsa isa) {
    build(window, isa);
    // The tables' rows 1..counted from the counts, a block of positions at a
    // time.
    const int counted = positions_.counted();
    counts_.resize(static_cast<std::size_t>(std::min(counted, COUNTS_BLOCK)));
    for (int first = 1; first <= counted; first += COUNTS_BLOCK) {
        const int last = std::min(counted, first + COUNTS_BLOCK - 1);
        for (int p = first; p <= last; ++p) counts_[static_cast<std::size_t>(p - first)] = positions_.at(p);
        writeGatheredRows(counts_.data(), first, last, rows_, profile, gapClose, gapOpen);
    }
    writeFixedRows(rows_, profile, gapClose, gapOpen);
}

namespace {

// Blocks of window columns are a multiple of this wide, but the last.
constexpr int BLOCK_COLUMNS = 64;

// The blocks a group of `rows` rows and `columns` window columns may be
// counted in on `threads`: one where they would be narrower than
// BLOCK_COLUMNS or smaller than partChars characters.
int mostBlocks(int rows, int columns, const BuildThreads& threads) {
    if (!threads.pool || threads.threads <= 1) return 1;
    const std::int64_t chars = static_cast<std::int64_t>(std::max(rows, 0)) * columns;
    return static_cast<int>(std::max<std::int64_t>(
        1, std::min<std::int64_t>({threads.threads, chars / std::max<std::int64_t>(1, threads.partChars),
                                   (columns + BLOCK_COLUMNS - 1) / BLOCK_COLUMNS})));
}

int windowColumns(const GroupWindow& window) { return std::max(0, std::min(window.columns, WINDOW_SIZE)); }

}  // namespace

void CompactGroup::build(const GroupWindow& window, KernelIsa isa, const BuildThreads& threads) {
    const int parts = start(window, isa, mostBlocks(window.count, windowColumns(window), threads));
    runParts(threads.pool, threads.threads, parts,
             [&](int k) { countBlock(blocks_[static_cast<std::size_t>(k)], k == 0); });
    finish(parts, threads);
}

void CompactGroup::build(CompactGroup* const (&groups)[3], const GroupWindow (&windows)[3], KernelIsa isa,
                         const BuildThreads& threads) {
    // The threads go to the groups by their characters: a group that is
    // counted in one block takes one, the others share the rest.
    int most[3], blocks[3];
    std::int64_t chars[3], shared = 0;
    int spare = threads.threads;
    for (int g = 0; g < 3; ++g) {
        most[g] = mostBlocks(windows[g].count, windowColumns(windows[g]), threads);
        chars[g] = static_cast<std::int64_t>(std::max(windows[g].count, 0)) * windowColumns(windows[g]);
        if (most[g] == 1) --spare;
        else shared += chars[g];
    }
    for (int g = 0; g < 3; ++g)
        blocks[g] = most[g] == 1 ? 1
                                 : std::max(1, std::min<int>(most[g], static_cast<int>(std::max(spare, 1) * chars[g] /
                                                                                       shared)));
    // One loop over the blocks of all three; the last block of a group to
    // be counted joins the group's blocks, whichever thread counted it.
    int first[4] = {0};
    std::atomic<int> left[3];
    for (int g = 0; g < 3; ++g) {
        blocks[g] = groups[g]->start(windows[g], isa, blocks[g]);
        first[g + 1] = first[g] + blocks[g];
        left[g].store(blocks[g], std::memory_order_relaxed);
    }
    runParts(threads.pool, threads.threads, first[3], [&](int task) {
        const int g = task < first[1] ? 0 : task < first[2] ? 1 : 2;
        CompactGroup& group = *groups[g];
        const int k = task - first[g];
        group.countBlock(group.blocks_[static_cast<std::size_t>(k)], k == 0);
        if (left[g].fetch_sub(1, std::memory_order_acq_rel) == 1) group.finish(blocks[g], threads);
    });
}

int CompactGroup::start(const GroupWindow& window, KernelIsa isa, int parts) {
    const CountKernels kernels = countKernelsFor(isa);
    commonRows_.eight = kernels.eight;
    commonRows_.few = kernels.few;
    rows_ = std::max(window.count, 0);
    const int C = windowColumns(window);
    windowRows_.assign(window.rows, window.rows + rows_);
    kept_.resize(static_cast<std::size_t>(C));
    const std::size_t F = static_cast<std::size_t>(C);
    // Every flush clears the counters it adds, so they are all 0 between
    // builds, whatever their layout was.
    small_.resize(FIELDS * F);
    totals_.resize(FIELDS * F);
    if (C > 0)
        for (int f = 0; f < FIELDS; ++f) totals_[static_cast<std::size_t>(f) * F] = 0;

    // Blocks of window columns, each a multiple of BLOCK_COLUMNS wide but
    // the last; each block tile by tile, a tile small enough for its rows
    // to stay in the cache from the counts to the corrections.
    parts = std::max(parts, 1);
    const int share = (C + parts - 1) / parts;
    const int width = parts == 1 ? C : (share + BLOCK_COLUMNS - 1) / BLOCK_COLUMNS * BLOCK_COLUMNS;
    if (parts > 1) parts = (C + width - 1) / width;
    if (blocks_.size() < static_cast<std::size_t>(parts)) blocks_.resize(static_cast<std::size_t>(parts));
    column_.resize(F + 1);
    for (int k = 0; k < parts; ++k) {
        Block& block = blocks_[static_cast<std::size_t>(k)];
        block.lo = k * width;
        block.hi = k + 1 == parts ? C : (k + 1) * width;
        if (k > 0) block.column.resize(static_cast<std::size_t>(block.hi - block.lo) + 2);
    }
    tile_ = std::max(TILE_BYTES / std::max(rows_, 1) / 64 * 64, 256);
    return parts;
}

void CompactGroup::finish(int parts, const BuildThreads& threads) {
    joinBlocks(parts);

    // Positions 1..L from the counters at their window columns, in as many
    // parts; position L + 1, the gap position, has nothing but the closes
    // of the gaps at L.
    const std::size_t F = static_cast<std::size_t>(columns());
    const int L = length_;
    positions_.reset(rows_, L);
    const int counted = positions_.counted();
    const int written = std::min(L, counted);
    // (A part of fewer positions would cost more to hand out than to write.)
    const int positionParts = std::max(1, std::min(parts, written / POSITION_PART));
    runParts(threads.pool, threads.threads, positionParts, [&](int k) {
        writePositions(static_cast<int>(static_cast<std::int64_t>(k) * written / positionParts) + 1,
                       static_cast<int>(static_cast<std::int64_t>(k + 1) * written / positionParts));
    });
    if (counted > L) {
        std::int32_t* const to = positions_.position(counted);
        for (int f = 0; f < PositionCounts::FIELDS; ++f) to[f] = 0;
        to[PositionCounts::CLOSES] = L >= 1 ? totals_[GAP_CLASS * F + static_cast<std::size_t>(column_[L])] : 0;
    }
}

// The counts, the kept columns and the corrections of one block. The first
// block starts at the window start; the others do not know the kept column
// before them.
void CompactGroup::countBlock(Block& block, bool first) {
    const int tile = tile_;
    constexpr int UNKNOWN = -2;
    const std::size_t F = static_cast<std::size_t>(columns());
    std::int32_t* extend = totals_.data() + FIELD_EXTEND * F;
    std::int32_t* closeOther = totals_.data() + FIELD_CLOSE_OTHER * F;
    const std::int32_t* gaps = totals_.data() + GAP_CLASS * F;
    block.length = 0;
    block.firstKept = -1;
    int lastKept = first ? -1 : UNKNOWN;
    block.starts.clear();
    for (int lo = block.lo; lo < block.hi; lo += tile) {
        const int hi = std::min(block.hi, lo + tile);
        const int from = std::max(lo, 1);
        if (from < hi) {
            countAllRows(from, hi, false, true);
            countOtherCloses(from, hi, block.rare);
        }
        // Window column 0 has the window start before it: no gap extends or
        // closes there. Counted once the first tile's rows are in the cache.
        if (lo == 0)
            for (int k = 0; k < rows_; ++k) {
                const int cls = charClass(windowRow(k)[0]);
                if (cls != OTHER_CLASS) ++totals_[static_cast<std::size_t>(cls) * F];
            }
        const std::size_t firstStart = block.starts.size();
        // In locals: the stores into kept_ could otherwise change them.
        char* const kept = kept_.data();
        int* const column = first ? column_.data() : block.column.data();
        const int rows = rows_;
        int length = block.length;
        for (int j = lo; j < hi; ++j) {
            // Eight kept columns after a kept column, the most frequent case,
            // in one step: no run starts among them.
            if (lastKept == j - 1 && j + 8 <= hi) {
                bool all = true;
                for (int q = 0; q < 8; ++q) all &= gaps[j + q] != rows;
                if (all) {
                    for (int q = 0; q < 8; ++q) {
                        kept[j + q] = 1;
                        column[length + 1 + q] = j + q;
                    }
                    length += 8;
                    j += 7;
                    lastKept = j;
                    continue;
                }
            }
            const bool keep = gaps[j] != rows;
            kept[j] = keep;
            column[length + 1] = j;
            length += keep;
            if (!keep) continue;
            if (j > 0 && lastKept != j - 1) {
                if (lastKept == UNKNOWN) {
                    block.firstKept = j;  // left to the join
                } else if (lastKept < 0) {
                    // The window start counts as a non-gap.
                    extend[j] = 0;
                    closeOther[j] = 0;
                } else {
                    block.starts.push_back(j);
                    block.starts.push_back(lastKept);
                }
            }
            lastKept = j;
        }
        block.length = length;
        correctRunStarts(block.starts, firstStart, block.corrections);
    }
    block.lastKept = lastKept;
}

// The blocks' kept columns in one numbering, and the run starts at the
// first kept column of each block after the first, now that the kept column
// before it is known.
void CompactGroup::joinBlocks(int blocks) {
    const std::size_t F = static_cast<std::size_t>(columns());
    std::int32_t* extend = totals_.data() + FIELD_EXTEND * F;
    std::int32_t* closeOther = totals_.data() + FIELD_CLOSE_OTHER * F;
    int length = blocks_[0].length, lastKept = blocks_[0].lastKept;
    joins_.clear();
    for (int k = 1; k < blocks; ++k) {
        const Block& block = blocks_[static_cast<std::size_t>(k)];
        std::copy(block.column.begin() + 1, block.column.begin() + 1 + block.length, column_.begin() + length + 1);
        const int j = block.firstKept;
        if (j >= 0 && lastKept != j - 1) {
            if (lastKept < 0) {
                extend[j] = 0;
                closeOther[j] = 0;
            } else {
                joins_.push_back(j);
                joins_.push_back(lastKept);
            }
        }
        length += block.length;
        if (block.lastKept >= 0) lastKept = block.lastKept;
    }
    length_ = length;
    correctRunStarts(joins_, 0, blocks_[0].corrections);
}

// Positions first..last (1 <= first) from the counters at their window
// columns.
void CompactGroup::writePositions(int first, int last) {
    const std::size_t F = static_cast<std::size_t>(columns());
    const std::int32_t* total = totals_.data();
    const int* const column = column_.data();
    // The gaps of the position before.
    std::int32_t gapsBefore = first > 1 ? total[GAP_CLASS * F + static_cast<std::size_t>(column[first - 1])] : 0;
    for (int p = first; p <= last; ++p) {
        std::int32_t* const to = positions_.position(p);
        const std::size_t i = static_cast<std::size_t>(column[p]);
        for (int f = 0; f <= GAP_CLASS; ++f) to[f] = total[static_cast<std::size_t>(f) * F + i];
        const std::int32_t extendHere = total[FIELD_EXTEND * F + i];
        // Every gap of the position before either continues here or
        // closes, by a residue or by another character.
        const std::int32_t close = p == 1 ? 0 : gapsBefore - extendHere;
        to[PositionCounts::EXTENDS] = extendHere;
        to[PositionCounts::CLOSES] = close;
        to[PositionCounts::RESIDUE_CLOSES] = close - total[FIELD_CLOSE_OTHER * F + i];
        gapsBefore = to[GAP_CLASS];
    }
}

}  // namespace trirefine
