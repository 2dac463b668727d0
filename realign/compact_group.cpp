#include "realign/compact_group.h"

#include <algorithm>
#include <cstring>

namespace trirefine {

// The counting loops are built for AVX2 and for the baseline, chosen at run
// time.
#if defined(__x86_64__) && !defined(__AVX2__)
#define COUNT_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COUNT_KERNEL
#endif

namespace {

constexpr int FIELDS = 8;  // A, C, G, T, N, gap, extend, close by a residue
constexpr int BATCH_ROWS = 4;
constexpr int FLUSH_ROWS = 252;  // batches of rows that fit the 8-bit counters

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

}  // namespace

void CompactGroup::findKeptColumns(const GroupWindow& window) {
    const int columns = std::max(0, std::min(window.columns, WINDOW_SIZE));
    kept_.assign(static_cast<std::size_t>(columns), 0);
    char* kept = kept_.data();
    // The first rows are scanned whole; after them most columns are known
    // to be kept, and the later rows are read only at the columns still
    // open, a list that shrinks as it goes.
    const int whole = std::min(window.count, 8);
    for (int k = 0; k < whole; ++k) {
        const char* row = window.rows[k];
        for (int j = 0; j < columns; ++j) kept[j] |= row[j] != '-';
    }
    open_.clear();
    for (int j = 0; j < columns; ++j)
        if (!kept[j]) open_.push_back(j);
    for (int k = whole; k < window.count && !open_.empty(); ++k) {
        const char* row = window.rows[k];
        std::size_t still = 0;
        for (int j : open_) {
            if (row[j] != '-') kept[j] = 1;
            else open_[still++] = j;
        }
        open_.resize(still);
    }
    runs_.clear();
    length_ = 0;
    for (int j = 0; j < columns;) {
        if (!kept[j]) {
            ++j;
            continue;
        }
        const int first = j;
        while (j < columns && kept[j]) ++j;
        runs_.push_back(first);
        runs_.push_back(j - first);
        length_ += j - first;
    }
}

void CompactGroup::countRows(int first, int count) {
    const std::size_t L = static_cast<std::size_t>(length_);
    std::uint8_t* s = small_.data();
    const auto at = [&](int k) { return reinterpret_cast<const unsigned char*>(row(first + k)) + 1; };
    if (count == BATCH_ROWS) {
        addRows(4, at(0), at(1), at(2), at(3), length_, s, s + L, s + 2 * L, s + 3 * L, s + 4 * L, s + 5 * L,
                s + 6 * L, s + 7 * L);
        return;
    }
    for (int k = 0; k < count; ++k)
        addRows(1, at(k), at(k), at(k), at(k), length_, s, s + L, s + 2 * L, s + 3 * L, s + 4 * L, s + 5 * L,
                s + 6 * L, s + 7 * L);
}

void CompactGroup::flushCounts() {
    const std::size_t size = small_.size();
    for (std::size_t i = 0; i < size; ++i) totals_[i] += small_[i];
    std::fill(small_.begin(), small_.end(), std::uint8_t{0});
}

void CompactGroup::build(const GroupWindow& window, ProfileTable& profile, ProfileTable& gapClose,
                         ProfileTable& gapOpen) {
    rows_ = std::max(window.count, 0);
    findKeptColumns(window);
    const int L = length_;
    const std::size_t fieldSize = static_cast<std::size_t>(L);
    stride_ = (static_cast<std::size_t>(L) + 2 + 15) & ~std::size_t{15};
    buffer_.resize(stride_ * static_cast<std::size_t>(rows_));
    small_.assign(FIELDS * fieldSize, 0);
    totals_.assign(FIELDS * fieldSize, 0);

    for (int k = 0; k < rows_; ++k) {
        char* out = buffer_.data() + static_cast<std::size_t>(k) * stride_;
        const char* in = window.rows[k];
        out[0] = '\0';
        char* to = out + 1;
        for (std::size_t r = 0; r < runs_.size(); r += 2) {
            std::memcpy(to, in + runs_[r], static_cast<std::size_t>(runs_[r + 1]));
            to += runs_[r + 1];
        }
        out[L + 1] = '-';
        const int counted = k + 1;
        if (counted % BATCH_ROWS == 0 || counted == rows_)
            countRows(counted - 1 - (counted - 1) % BATCH_ROWS, (counted - 1) % BATCH_ROWS + 1);
        if (counted % FLUSH_ROWS == 0) flushCounts();
    }
    flushCounts();

    // Positions 1..L from the counters; position L + 1 holds a zero byte in
    // every row of the compacted block, so it has nothing but the closes of
    // the gaps at L.
    const int counted = std::min(L + 1, WINDOW_SIZE);
    counts_.assign(static_cast<std::size_t>(counted) + 1, ColumnCounts{});
    const std::int32_t* total = totals_.data();
    for (int p = 1; p <= std::min(L, counted); ++p) {
        ColumnCounts& c = counts_[static_cast<std::size_t>(p)];
        const std::size_t i = static_cast<std::size_t>(p - 1);
        for (int f = 0; f < 6; ++f) c.byClass[f] = total[static_cast<std::size_t>(f) * fieldSize + i];
        c.extend = total[6 * fieldSize + i];
        c.closeResidue = total[7 * fieldSize + i];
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
