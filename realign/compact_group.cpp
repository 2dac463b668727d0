#include "realign/compact_group.h"

#include <algorithm>
#include <cstring>

namespace trirefine {

// The counting loops are built for AVX2 and for the baseline, chosen at run
// time (not under ThreadSanitizer, which cannot run the clones' resolver
// before it has started).
#if defined(__x86_64__) && !defined(__AVX2__) && !defined(__SANITIZE_THREAD__)
#define COUNT_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COUNT_KERNEL
#endif

namespace {

constexpr int FIELDS = 8;  // A, C, G, T, N, gap, extend, close by a residue
constexpr int BATCH_ROWS = 8;
constexpr int FLUSH_ROWS = 248;  // batches of rows that fit the 8-bit counters
constexpr int TILE_BYTES = 1 << 19;  // the rows' bytes of a tile of window columns

// Adds compacted rows' characters at positions 1..length to the eight
// counter arrays (each `length` long; the closes by anything are the gaps of
// the position before less the extensions): r0[i] is position i + 1 of a
// row, r0[i - 1] position i. Four rows at a time, so that each counter is
// loaded and stored once for all of them; r1..r3 may be r0 with `rows` < 4.
// Written for the compiler to vectorise.
COUNT_KERNEL void addRows(int rows, const unsigned char* __restrict r0, const unsigned char* __restrict r1,
                          const unsigned char* __restrict r2, const unsigned char* __restrict r3, int length,
                          std::uint8_t* __restrict a, std::uint8_t* __restrict c, std::uint8_t* __restrict g,
                          std::uint8_t* __restrict t, std::uint8_t* __restrict n, std::uint8_t* __restrict gap,
                          std::uint8_t* __restrict extend, std::uint8_t* __restrict closeResidue) {
    if (rows == 4) {
        for (int i = 0; i < length; ++i) {
            const unsigned char c0 = r0[i], c1 = r1[i], c2 = r2[i], c3 = r3[i];
            const std::uint8_t g0 = c0 == '-', g1 = c1 == '-', g2 = c2 == '-', g3 = c3 == '-';
            const std::uint8_t p0 = r0[i - 1] == '-', p1 = r1[i - 1] == '-', p2 = r2[i - 1] == '-',
                               p3 = r3[i - 1] == '-';
            a[i] = static_cast<std::uint8_t>(a[i] + (c0 == 'A') + (c1 == 'A') + (c2 == 'A') + (c3 == 'A'));
            c[i] = static_cast<std::uint8_t>(c[i] + (c0 == 'C') + (c1 == 'C') + (c2 == 'C') + (c3 == 'C'));
            g[i] = static_cast<std::uint8_t>(g[i] + (c0 == 'G') + (c1 == 'G') + (c2 == 'G') + (c3 == 'G'));
            t[i] = static_cast<std::uint8_t>(t[i] + (c0 == 'T') + (c1 == 'T') + (c2 == 'T') + (c3 == 'T'));
            n[i] = static_cast<std::uint8_t>(n[i] + (c0 == 'N') + (c1 == 'N') + (c2 == 'N') + (c3 == 'N'));
            gap[i] = static_cast<std::uint8_t>(gap[i] + g0 + g1 + g2 + g3);
            extend[i] = static_cast<std::uint8_t>(extend[i] + (g0 & p0) + (g1 & p1) + (g2 & p2) + (g3 & p3));
            // Summed, not or-ed: the compiler turns an or of compares into a
            // 64-bit bit test, which does not vectorise.
            const auto residue = [](unsigned char ch) {
                return static_cast<std::uint8_t>((ch == 'A') + (ch == 'C') + (ch == 'G') + (ch == 'T') + (ch == 'N'));
            };
            closeResidue[i] = static_cast<std::uint8_t>(closeResidue[i] + (p0 & residue(c0)) + (p1 & residue(c1)) +
                                                         (p2 & residue(c2)) + (p3 & residue(c3)));
        }
        return;
    }
    for (int i = 0; i < length; ++i) {
        const unsigned char ch = r0[i];
        const std::uint8_t isGap = ch == '-', prevGap = r0[i - 1] == '-';
        const std::uint8_t isA = ch == 'A', isC = ch == 'C', isG = ch == 'G', isT = ch == 'T', isN = ch == 'N';
        a[i] = static_cast<std::uint8_t>(a[i] + isA);
        c[i] = static_cast<std::uint8_t>(c[i] + isC);
        g[i] = static_cast<std::uint8_t>(g[i] + isG);
        t[i] = static_cast<std::uint8_t>(t[i] + isT);
        n[i] = static_cast<std::uint8_t>(n[i] + isN);
        gap[i] = static_cast<std::uint8_t>(gap[i] + isGap);
        extend[i] = static_cast<std::uint8_t>(extend[i] + (isGap & prevGap));
        closeResidue[i] = static_cast<std::uint8_t>(closeResidue[i] + (prevGap & (isA + isC + isG + isT + isN)));
    }
}

// As addRows, eight rows at a time: r[0..7].
COUNT_KERNEL void addEightRows(const unsigned char* const* r, int length, std::uint8_t* __restrict a,
                               std::uint8_t* __restrict c, std::uint8_t* __restrict g, std::uint8_t* __restrict t,
                               std::uint8_t* __restrict n, std::uint8_t* __restrict gap,
                               std::uint8_t* __restrict extend, std::uint8_t* __restrict closeResidue) {
    const unsigned char *__restrict r0 = r[0], *__restrict r1 = r[1], *__restrict r2 = r[2], *__restrict r3 = r[3],
                        *__restrict r4 = r[4], *__restrict r5 = r[5], *__restrict r6 = r[6], *__restrict r7 = r[7];
    for (int i = 0; i < length; ++i) {
        const unsigned char ch[8] = {r0[i], r1[i], r2[i], r3[i], r4[i], r5[i], r6[i], r7[i]};
        const unsigned char before[8] = {r0[i - 1], r1[i - 1], r2[i - 1], r3[i - 1],
                                         r4[i - 1], r5[i - 1], r6[i - 1], r7[i - 1]};
        std::uint8_t sa = 0, sc = 0, sg = 0, st = 0, sn = 0, sgap = 0, sext = 0, sclose = 0;
        for (int k = 0; k < 8; ++k) {
            const std::uint8_t isA = ch[k] == 'A', isC = ch[k] == 'C', isG = ch[k] == 'G', isT = ch[k] == 'T',
                               isN = ch[k] == 'N', isGap = ch[k] == '-', prevGap = before[k] == '-';
            sa = static_cast<std::uint8_t>(sa + isA);
            sc = static_cast<std::uint8_t>(sc + isC);
            sg = static_cast<std::uint8_t>(sg + isG);
            st = static_cast<std::uint8_t>(st + isT);
            sn = static_cast<std::uint8_t>(sn + isN);
            sgap = static_cast<std::uint8_t>(sgap + isGap);
            sext = static_cast<std::uint8_t>(sext + (isGap & prevGap));
            sclose = static_cast<std::uint8_t>(sclose + (prevGap & (isA + isC + isG + isT + isN)));
        }
        a[i] = static_cast<std::uint8_t>(a[i] + sa);
        c[i] = static_cast<std::uint8_t>(c[i] + sc);
        g[i] = static_cast<std::uint8_t>(g[i] + sg);
        t[i] = static_cast<std::uint8_t>(t[i] + st);
        n[i] = static_cast<std::uint8_t>(n[i] + sn);
        gap[i] = static_cast<std::uint8_t>(gap[i] + sgap);
        extend[i] = static_cast<std::uint8_t>(extend[i] + sext);
        closeResidue[i] = static_cast<std::uint8_t>(closeResidue[i] + sclose);
    }
}

std::uint8_t isResidue(unsigned char ch) {
    return static_cast<std::uint8_t>((ch == 'A') + (ch == 'C') + (ch == 'G') + (ch == 'T') + (ch == 'N'));
}

}  // namespace

// Window columns from..to - 1 (from >= 1, each with the row's column
// before it) of rows first..first + count - 1.
void CompactGroup::countRows(int first, int count, int from, int to) {
    const std::size_t F = static_cast<std::size_t>(columns());
    std::uint8_t* s = small_.data() + from;
    const auto at = [&](int k) { return reinterpret_cast<const unsigned char*>(windowRow(first + k)) + from; };
    const int length = to - from;
    if (count == BATCH_ROWS) {
        const unsigned char* const rows[BATCH_ROWS] = {at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7)};
        addEightRows(rows, length, s, s + F, s + 2 * F, s + 3 * F, s + 4 * F, s + 5 * F, s + 6 * F, s + 7 * F);
        return;
    }
    if (count >= 4) {
        addRows(4, at(0), at(1), at(2), at(3), length, s, s + F, s + 2 * F, s + 3 * F, s + 4 * F, s + 5 * F,
                s + 6 * F, s + 7 * F);
        first += 4;
        count -= 4;
    }
    for (int k = 0; k < count; ++k)
        addRows(1, at(k), at(k), at(k), at(k), length, s, s + F, s + 2 * F, s + 3 * F, s + 4 * F, s + 5 * F,
                s + 6 * F, s + 7 * F);
}

// The first flush of a tile sets the totals, which are not cleared before.
void CompactGroup::flushCounts(int from, int to, bool first) {
    const std::size_t F = static_cast<std::size_t>(columns());
    for (int f = 0; f < FIELDS; ++f) {
        std::int32_t* total = totals_.data() + static_cast<std::size_t>(f) * F;
        std::uint8_t* small = small_.data() + static_cast<std::size_t>(f) * F;
        if (first) {
            for (int j = from; j < to; ++j) total[j] = small[j];
        } else {
            for (int j = from; j < to; ++j) total[j] += small[j];
        }
        std::fill(small + from, small + to, std::uint8_t{0});
    }
}

// The counts took the window column before as each row's character before
// a kept column. At the first kept column of a run after dropped columns
// (all '-' in every row) the one before is the run's predecessor instead,
// the last kept column before it: rows whose predecessor is not a gap
// neither extend nor close a gap there. starts_ from `first` on holds pairs
// (first kept column of a run, its predecessor).
void CompactGroup::correctRunStarts(std::size_t first) {
    const std::size_t count = (starts_.size() - first) / 2;
    if (count == 0) return;
    const std::size_t F = static_cast<std::size_t>(columns());
    std::int32_t* extend = totals_.data() + 6 * F;
    std::int32_t* closeResidue = totals_.data() + 7 * F;
    corrections_.assign(2 * count, 0);
    const int* start = starts_.data() + first;
    std::int32_t* fix = corrections_.data();
    for (int k = 0; k < rows_; ++k) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(windowRow(k));
        for (std::size_t i = 0; i < count; ++i) {
            const std::int32_t notGap = row[start[2 * i + 1]] != '-';
            const unsigned char ch = row[start[2 * i]];
            fix[2 * i] += notGap & (ch == '-');
            fix[2 * i + 1] += notGap & isResidue(ch);
        }
    }
    for (std::size_t i = 0; i < count; ++i) {
        extend[start[2 * i]] -= fix[2 * i];
        closeResidue[start[2 * i]] -= fix[2 * i + 1];
    }
}

void CompactGroup::build(const GroupWindow& window, ProfileTable& profile, ProfileTable& gapClose,
                         ProfileTable& gapOpen) {
    rows_ = std::max(window.count, 0);
    const int C = std::max(0, std::min(window.columns, WINDOW_SIZE));
    windowRows_.assign(window.rows, window.rows + rows_);
    kept_.resize(static_cast<std::size_t>(C));
    const std::size_t F = static_cast<std::size_t>(C);
    // Every flush clears the counters it adds, so they are all 0 between
    // builds, whatever their layout was.
    small_.resize(FIELDS * F);
    totals_.resize(FIELDS * F);
    if (C > 0)
        for (int f = 0; f < FIELDS; ++f) totals_[static_cast<std::size_t>(f) * F] = 0;
    std::int32_t* extend = totals_.data() + 6 * F;
    std::int32_t* closeResidue = totals_.data() + 7 * F;
    const std::int32_t* gaps = totals_.data() + GAP_CLASS * F;

    // Window column 0 has the window start before it: no gap extends or
    // closes there.
    if (C > 0)
        for (int k = 0; k < rows_; ++k) {
            const int cls = charClass(windowRow(k)[0]);
            if (cls != OTHER_CLASS) ++totals_[static_cast<std::size_t>(cls) * F];
        }

    // Tile by tile of window columns, each small enough for its rows to stay
    // in the cache from the counts to the corrections: the counts, then the
    // kept columns (those where some row holds anything but '-'), then the
    // corrections at the runs that start in the tile.
    const int tile = std::max(TILE_BYTES / std::max(rows_, 1) / 64 * 64, 256);
    column_.resize(F + 1);
    length_ = 0;
    int lastKept = -1;
    starts_.clear();
    for (int lo = 0; lo < C; lo += tile) {
        const int hi = std::min(C, lo + tile);
        const int from = std::max(lo, 1);
        if (from < hi) {
            for (int k = 0; k < rows_; ++k) {
                const int counted = k + 1;
                if (counted % BATCH_ROWS == 0 || counted == rows_)
                    countRows(counted - 1 - (counted - 1) % BATCH_ROWS, (counted - 1) % BATCH_ROWS + 1, from, hi);
                if (counted % FLUSH_ROWS == 0) flushCounts(from, hi, counted == FLUSH_ROWS);
            }
            flushCounts(from, hi, rows_ < FLUSH_ROWS);
        }
        const std::size_t firstStart = starts_.size();
        for (int j = lo; j < hi; ++j) {
            const bool keep = gaps[j] != rows_;
            kept_[static_cast<std::size_t>(j)] = keep;
            column_[static_cast<std::size_t>(length_) + 1] = j;
            length_ += keep;
            if (!keep) continue;
            if (j > 0 && lastKept != j - 1) {
                if (lastKept < 0) {
                    // The window start counts as a non-gap.
                    extend[j] = 0;
                    closeResidue[j] = 0;
                } else {
                    starts_.push_back(j);
                    starts_.push_back(lastKept);
                }
            }
            lastKept = j;
        }
        correctRunStarts(firstStart);
    }

    // Positions 1..L from the counters at their window columns; position
    // L + 1, the gap position, has nothing but the closes of the gaps at L.
    const int L = length_;
    const int counted = std::min(L + 1, WINDOW_SIZE);
    // Every field of positions 1..L is set below.
    counts_.resize(static_cast<std::size_t>(counted) + 1);
    counts_[0] = ColumnCounts{};
    counts_[static_cast<std::size_t>(counted)] = ColumnCounts{};
    const std::int32_t* total = totals_.data();
    for (int p = 1; p <= std::min(L, counted); ++p) {
        ColumnCounts& c = counts_[static_cast<std::size_t>(p)];
        const std::size_t i = static_cast<std::size_t>(column_[static_cast<std::size_t>(p)]);
        for (int f = 0; f < 6; ++f) c.byClass[f] = total[static_cast<std::size_t>(f) * F + i];
        c.extend = total[6 * F + i];
        c.closeResidue = total[7 * F + i];
        // Every gap of the position before either continues here or closes.
        c.close = p == 1 ? 0 : counts_[static_cast<std::size_t>(p - 1)].byClass[GAP_CLASS] - c.extend;
        c.byClass[OTHER_CLASS] = rows_ - c.residues() - c.byClass[GAP_CLASS];
    }
    if (counted == L + 1) {
        ColumnCounts& c = counts_[static_cast<std::size_t>(counted)];
        c.byClass[OTHER_CLASS] = rows_;
        c.close = L >= 1 ? counts_[static_cast<std::size_t>(L)].byClass[GAP_CLASS] : 0;
    }
    writeProfile(counts_.data(), rows_, L, profile, gapClose, gapOpen, nullptr);
}

}  // namespace trirefine
