#include "realign/profile.h"

#include <vector>

namespace {

// Appends (count, code) when the count is not 0.
struct RowWriter {
    ProfileRow& row;
    int entries = 0;
    void add(std::int32_t count, int code) {
        if (count == 0) return;
        row.count[entries] = count;
        row.code[entries] = static_cast<std::int8_t>(code);
        ++entries;
    }
    void finish(std::int32_t extra) {
        if (entries < NUM_CODES) row.count[entries] = 0;
        row.extra = extra;
    }
};

void writeEmpty(ProfileRow& row) { RowWriter{row}.finish(0); }

void writeSingle(ProfileRow& row, std::int32_t count, int code) {
    RowWriter w{row};
    w.add(count, code);
    w.finish(0);
}

// Counts of one block position over the rows of the group.
struct ColumnCounts {
    std::int32_t residue[5] = {0, 0, 0, 0, 0};
    std::int32_t open = 0, extend = 0, close = 0;
    std::int32_t residues() const {
        return residue[0] + residue[1] + residue[2] + residue[3] + residue[4];
    }
};

int residueCode(char c) {
    switch (c) {
    case 'A': return CODE_A;
    case 'C': return CODE_C;
    case 'G': return CODE_G;
    case 'T': return CODE_T;
    case 'N': return CODE_N;
    default: return -1;
    }
}

void writeRows(int j, const ColumnCounts& c, int n, ProfileTable& profile, ProfileTable& gapClose,
               ProfileTable& gapOpen) {
    const std::int32_t res = c.residues();
    const std::int32_t gap = c.open + c.extend;
    RowWriter p{profile[j]};
    RowWriter g{gapClose[j]};
    for (int k = CODE_A; k <= CODE_N; ++k) {
        p.add(c.residue[k], k);
        g.add(c.residue[k], k);
    }
    if (j == 1) {
        // The window start counts as a non-gap: every gap opens, none closes.
        p.add(gap, CODE_OPEN);
        p.finish(0);
    } else {
        p.add(c.open, CODE_OPEN);
        p.add(c.extend, CODE_EXTEND);
        p.add(c.close, CODE_CLOSE);
        p.finish(res - c.close);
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
    for (int s = 0; s < n; ++s) {
        const char* row = block[s].data();
        char prev = 0;
        for (int j = 1; j <= counted; ++j) {
            const char cur = row[j];
            ColumnCounts& c = counts[static_cast<std::size_t>(j)];
            if (j >= 2 && prev == '-' && cur != '-') ++c.close;
            const int code = residueCode(cur);
            if (code >= 0) {
                ++c.residue[code];
            } else if (cur == '-') {
                if (j == 1 || prev != '-') ++c.open;
                else ++c.extend;
            }
            prev = cur;
        }
    }
    for (int j = 1; j <= counted; ++j)
        writeRows(j, counts[static_cast<std::size_t>(j)], n, profile, gapClose, gapOpen);
    // Past the counted rows: empty Profile and GapClose rows whatever n is,
    // and GapOpen rows (n, 5).
    const int stale = tail.count < 0 ? WINDOW_SIZE : std::min(tail.from - 1, WINDOW_SIZE);
    for (int j = counted + 1; j <= stale; ++j) {
        writeEmpty(profile[j]);
        writeEmpty(gapClose[j]);
    }
    const int staleOpen = tail.count == n ? stale : WINDOW_SIZE;
    for (int j = counted + 1; j <= staleOpen; ++j) writeSingle(gapOpen[j], n, CODE_OPEN);
    tail.from = counted + 1;
    tail.count = n;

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
