#include "realign/profile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace trirefine {

ProfileTable::ProfileTable(std::size_t rows, const ProfileRow& value) : size_(rows) {
    if (rows == 0) return;
    rows_ = static_cast<ProfileRow*>(std::calloc(rows, sizeof(ProfileRow)));
    if (!rows_) throw std::bad_alloc();
    static const ProfileRow zero{};
    if (std::memcmp(&value, &zero, sizeof value) != 0) std::fill(rows_, rows_ + rows, value);
}

ProfileTable::ProfileTable(const ProfileTable& other) : ProfileTable(other.size_, ProfileRow{}) {
    if (size_) std::memcpy(rows_, other.rows_, size_ * sizeof(ProfileRow));
}

namespace {

// Appends (count, code) when the count is not 0. The slot is written either
// way (a later entry or the terminator overwrites it), which is safe as no
// row has more than eight candidate entries.
struct RowWriter {
    ProfileRow& row;
    int entries = 0;
    void add(std::int32_t count, int code) {
        row.count[entries] = count;
        row.code[entries] = static_cast<std::int8_t>(code);
        entries += count != 0;
    }
    void finish(std::int32_t extra, std::int32_t nonClosing = 0) {
        if (entries < NUM_CODES) row.count[entries] = 0;
        row.extra = extra;
        row.nonClosing = nonClosing;
    }
};

void writeEmpty(ProfileRow& row) { RowWriter{row}.finish(0); }

void writeSingle(ProfileRow& row, std::int32_t count, int code) {
    RowWriter w{row};
    w.add(count, code);
    w.finish(0);
}

struct CharClasses {
    std::uint8_t of[256];
    CharClasses() {
        for (int c = 0; c < 256; ++c) of[c] = OTHER_CLASS;
        of[static_cast<unsigned char>('A')] = CODE_A;
        of[static_cast<unsigned char>('C')] = CODE_C;
        of[static_cast<unsigned char>('G')] = CODE_G;
        of[static_cast<unsigned char>('T')] = CODE_T;
        of[static_cast<unsigned char>('N')] = CODE_N;
        of[static_cast<unsigned char>('-')] = GAP_CLASS;
    }
};
const CharClasses CHAR_CLASSES;

void writeRows(int j, const ColumnCounts& c, int n, ProfileTable& profile, ProfileTable& gapClose,
               ProfileTable& gapOpen) {
    const std::int32_t res = c.residues();
    const std::int32_t gap = c.byClass[GAP_CLASS];
    RowWriter p{profile[j]};
    RowWriter g{gapClose[j]};
    for (int k = CODE_A; k <= CODE_N; ++k) {
        p.add(c.byClass[k], k);
        g.add(c.byClass[k], k);
    }
    if (j == 1) {
        // The window start counts as a non-gap: every gap opens, none closes.
        p.add(gap, CODE_OPEN);
        p.finish(0, res);
    } else {
        p.add(gap - c.extend, CODE_OPEN);
        p.add(c.extend, CODE_EXTEND);
        p.add(c.close, CODE_CLOSE);
        p.finish(res - c.close, res - c.closeResidue);
    }
    g.add(gap, CODE_EXTEND);
    g.add(res, CODE_CLOSE);
    g.finish(0);
    RowWriter o{gapOpen[j]};
    o.add(gap, CODE_EXTEND);
    o.add(n - gap, CODE_OPEN);
    o.finish(0);
}

}  // namespace

void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length) {
    ProfileTail unknown;
    computeProfile(block, profile, gapClose, gapOpen, n, length, unknown);
}

void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length, ProfileTail& tail) {
    // Positions 1..length + 1 read the block; past that every row holds only
    // zero bytes, which count as neither residue nor gap.
    const int counted = std::min(length + 1, WINDOW_SIZE);
    std::vector<ColumnCounts> counts(static_cast<std::size_t>(counted) + 1);
    // A gap at j opens unless position j - 1 holds a gap too; the window
    // start counts as a non-gap.
    for (int s = 0; s < n; ++s) {
        const unsigned char* row = reinterpret_cast<const unsigned char*>(block[s].data());
        int prevGap = 0;
        for (int j = 1; j <= counted; ++j) {
            const int cls = CHAR_CLASSES.of[row[j]];
            const int gap = cls == GAP_CLASS;
            ColumnCounts& c = counts[static_cast<std::size_t>(j)];
            ++c.byClass[cls];
            c.extend += prevGap & gap;
            c.close += prevGap & (gap ^ 1);
            c.closeResidue += prevGap & (cls < GAP_CLASS);
            prevGap = gap;
        }
    }
    writeProfile(counts.data(), n, length, profile, gapClose, gapOpen, &tail);
}

int charClass(char c) { return CHAR_CLASSES.of[static_cast<unsigned char>(c)]; }

void writeProfile(const ColumnCounts* counts, int n, int length, ProfileTable& profile,
                  ProfileTable& gapClose, ProfileTable& gapOpen, ProfileTail* tail) {
    const int counted = std::min(length + 1, WINDOW_SIZE);
    for (int j = 1; j <= counted; ++j) writeRows(j, counts[j], n, profile, gapClose, gapOpen);
    if (tail) {
        // Past the counted rows: empty Profile and GapClose rows whatever n
        // is, and GapOpen rows (n, 5).
        const int stale = tail->count < 0 ? WINDOW_SIZE : std::min(tail->from - 1, WINDOW_SIZE);
        for (int j = counted + 1; j <= stale; ++j) {
            writeEmpty(profile[j]);
            writeEmpty(gapClose[j]);
        }
        const int staleOpen = tail->count == n ? stale : WINDOW_SIZE;
        for (int j = counted + 1; j <= staleOpen; ++j) writeSingle(gapOpen[j], n, CODE_OPEN);
        tail->from = counted + 1;
        tail->count = n;
    }

    writeEmpty(profile[0]);
    writeEmpty(profile[GAP_COLUMN]);
    writeEmpty(profile[GAP_PROFILE_ROW + 1]);
    writeEmpty(gapClose[0]);
    writeSingle(gapOpen[0], n, CODE_OPEN);
    writeSingle(profile[GAP_PROFILE_ROW], n, CODE_EXTEND);
}

std::int64_t score2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                    const PairScores& pairScores) {
    const ProfileRow& ra = a[i];
    const ProfileRow& rb = b[j];
    std::int64_t sum = 0;
    for (int k = 0; k < NUM_CODES && ra.count[k] != 0; ++k) {
        const std::int32_t* scores = pairScores[static_cast<std::size_t>(ra.code[k])].data();
        for (int l = 0; l < NUM_CODES && rb.count[l] != 0; ++l)
            sum += std::int64_t{ra.count[k]} * rb.count[l] * scores[rb.code[l]];
    }
    return sum;
}

std::int64_t pscore2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                     const PairScores& pairScores) {
    const ProfileRow& ra = a[i];
    const ProfileRow& rb = b[j];
    std::int64_t sum = 0;
    for (int k = 0; k < NUM_CODES && ra.count[k] != 0; ++k) {
        const int codeA = ra.code[k];
        std::int64_t ca = ra.count[k];
        std::int64_t cb = codeA == CODE_CLOSE ? rb.extra : rb.count[0];
        for (int l = 0; cb != 0;) {
            const int codeB = rb.code[l];
            if (codeB == CODE_CLOSE) ca = ra.extra;
            sum += ca * cb * pairScores[static_cast<std::size_t>(codeA)][static_cast<std::size_t>(codeB)];
            if (++l == NUM_CODES) break;
            cb = rb.count[l];
        }
    }
    return sum;
}

std::int64_t pscore2Exact(int i, int j, const ProfileTable& a, const ProfileTable& b,
                          const PairScores& pairScores) {
    const ProfileRow& ra = a[i];
    const ProfileRow& rb = b[j];
    // closes: the close entry's count; gapScore: the row's gap entries
    // against a closer of the other row.
    std::int64_t sum = 0, closeA = 0, closeB = 0, gapScoreA = 0, gapScoreB = 0;
    for (int k = 0; k < NUM_CODES && ra.count[k] != 0; ++k) {
        const int codeA = ra.code[k];
        if (codeA == CODE_CLOSE) {
            closeA = ra.count[k];
            continue;
        }
        if (codeA == CODE_OPEN || codeA == CODE_EXTEND)
            gapScoreA += std::int64_t{ra.count[k]} * pairScores[static_cast<std::size_t>(codeA)][CODE_CLOSE];
        for (int l = 0; l < NUM_CODES && rb.count[l] != 0; ++l)
            if (rb.code[l] != CODE_CLOSE)
                sum += std::int64_t{ra.count[k]} * rb.count[l] *
                       pairScores[static_cast<std::size_t>(codeA)][static_cast<std::size_t>(rb.code[l])];
    }
    for (int l = 0; l < NUM_CODES && rb.count[l] != 0; ++l) {
        const int codeB = rb.code[l];
        if (codeB == CODE_CLOSE) closeB = rb.count[l];
        else if (codeB == CODE_OPEN || codeB == CODE_EXTEND)
            gapScoreB += std::int64_t{rb.count[l]} * pairScores[CODE_CLOSE][static_cast<std::size_t>(codeB)];
    }
    sum += closeA * (std::int64_t{rb.nonClosing} * pairScores[CODE_CLOSE][CODE_A] + gapScoreB);
    sum += closeB * (std::int64_t{ra.nonClosing} * pairScores[CODE_A][CODE_CLOSE] + gapScoreA);
    sum += closeA * closeB * pairScores[CODE_CLOSE][CODE_CLOSE];
    return sum;
}

}  // namespace trirefine
