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
// the position before less the extensions): rows[r][i] is position i + 1 of row
// r, rows[r][i - 1] position i. ROWS rows at a time, so that each counter
// is loaded and stored once for all of them. Written for the compiler to
// vectorise.
template <int ROWS>
inline __attribute__((always_inline)) void addRows(const unsigned char* const* rows, int length, std::uint8_t* __restrict a,
             std::uint8_t* __restrict c, std::uint8_t* __restrict g, std::uint8_t* __restrict t,
             std::uint8_t* __restrict n, std::uint8_t* __restrict gap, std::uint8_t* __restrict extend,
             std::uint8_t* __restrict closeResidue) {
    const unsigned char* __restrict r[ROWS];
    for (int k = 0; k < ROWS; ++k) r[k] = rows[k];
    for (int i = 0; i < length; ++i) {
        std::uint8_t sa = 0, sc = 0, sg = 0, st = 0, sn = 0, sgap = 0, sext = 0, sclose = 0;
        for (int k = 0; k < ROWS; ++k) {
            const unsigned char ch = r[k][i];
            const std::uint8_t isGap = ch == '-';
            const std::uint8_t prevGap = r[k][i - 1] == '-';
            const std::uint8_t isA = ch == 'A', isC = ch == 'C', isG = ch == 'G', isT = ch == 'T', isN = ch == 'N';
            sa = static_cast<std::uint8_t>(sa + isA);
            sc = static_cast<std::uint8_t>(sc + isC);
            sg = static_cast<std::uint8_t>(sg + isG);
            st = static_cast<std::uint8_t>(st + isT);
            sn = static_cast<std::uint8_t>(sn + isN);
            sgap = static_cast<std::uint8_t>(sgap + isGap);
            sext = static_cast<std::uint8_t>(sext + (isGap & prevGap));
            sclose = static_cast<std::uint8_t>(sclose + (prevGap & (isA | isC | isG | isT | isN)));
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

}  // namespace

void CompactGroup::findKeptColumns(const GroupWindow& window) {
    const int columns = std::max(0, std::min(window.columns, WINDOW_SIZE));
    kept_.assign(static_cast<std::size_t>(columns), 0);
    char* kept = kept_.data();
    for (int k = 0; k < window.count; ++k) {
        const char* row = window.rows[k];
        for (int j = 0; j < columns; ++j) kept[j] |= row[j] != '-';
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

COUNT_KERNEL void CompactGroup::countRows(int first, int count) {
    const std::size_t L = static_cast<std::size_t>(length_);
    std::uint8_t* s = small_.data();
    const unsigned char* rows[4];
    for (int k = 0; k < count; ++k) rows[k] = reinterpret_cast<const unsigned char*>(row(first + k)) + 1;
    if (count == 4)
        addRows<4>(rows, length_, s, s + L, s + 2 * L, s + 3 * L, s + 4 * L, s + 5 * L, s + 6 * L, s + 7 * L);
    else
        for (int k = 0; k < count; ++k)
            addRows<1>(rows + k, length_, s, s + L, s + 2 * L, s + 3 * L, s + 4 * L, s + 5 * L, s + 6 * L,
                       s + 7 * L);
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
