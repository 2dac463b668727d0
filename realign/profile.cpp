/*
 * Turns the columns of a block of n aligned rows into lists of (count, code) entries and scores
 * pairs of such lists. Characters are classed and tallied per position, and the tallies become one
 * row in each of three tables: Profile, GapClose and GapOpen. The scalar writers, the AVX2 gather
 * and PositionCounts each derive these rows from the same counts, so a change to a row's entries
 * has to be made in all of them, codeColumn included. The scoring functions read a list up to its
 * first zero count, which is why each writer packs the non-zero entries to the front.
 */
#include "realign/profile.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <cstddef>
#include <new>
#include <vector>

// The gathered profile writer is built for AVX2 on x86-64 with GCC or Clang,
// used where the processor has it; elsewhere writeProfile does its work.
#if defined(__x86_64__) && defined(__GNUC__)
#define TRIREFINE_GATHER_AVX2 1
#include <immintrin.h>
#else
#define TRIREFINE_GATHER_AVX2 0
#endif

namespace trirefine {

ProfileTable::ProfileTable(std::size_t rows, const ProfileRow& value) : size_(rows) {
    if (rows == 0) return;
    // calloc hands back zeroed rows, so an all-zero value needs no fill below. The memory has to
    // be released with free, not delete.
    rows_ = static_cast<ProfileRow*>(std::calloc(rows, sizeof(ProfileRow)));
    if (!rows_) throw std::bad_alloc();
    static const ProfileRow zero{};
    if (std::memcmp(&value, &zero, sizeof value) != 0) std::fill(rows_, rows_ + rows, value);
}

// Delegates the allocation, then copies the rows as bytes, which needs ProfileRow to stay
// trivially copyable. An empty table has no rows to copy from, hence the size test.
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
    // Ends the list with a zero count unless all eight slots are taken; readers stop at whichever
    // comes first. Codes past the terminator keep what they held and mean nothing.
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

// Maps each byte to its class. The classes of A, C, G, T and N double as their entry codes, which
// lets the writers index byClass by code. Lower-case letters and the zero byte fall into
// OTHER_CLASS.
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

// Builds the Profile row of position j. For four rows holding A, A, -, - after -, A, -, A, there
// is one extend and one close: the entries are (2, A), (1, open), (1, extend), (1, close), and
// extra and nonClosing are both 2 - 1 = 1. Characters of OTHER_CLASS get no entry, but one that
// follows a gap still counts in close.
void writeProfileRow(int j, const ColumnCounts& c, ProfileRow& row) {
    const std::int32_t res = c.residues();
    const std::int32_t gap = c.byClass[GAP_CLASS];
    RowWriter p{row};
    for (int k = CODE_A; k <= CODE_N; ++k) p.add(c.byClass[k], k);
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
}

// Treats each gap as an extension and each residue as a close, whatever the position before holds.
// That is seven candidates at most, so the list always has room for its terminator.
void writeGapCloseRow(const ColumnCounts& c, ProfileRow& row) {
    RowWriter g{row};
    for (int k = CODE_A; k <= CODE_N; ++k) g.add(c.byClass[k], k);
    g.add(c.byClass[GAP_CLASS], CODE_EXTEND);
    g.add(c.residues(), CODE_CLOSE);
    g.finish(0);
}

// Treats each gap as an extension and each other row as an opening. The openings are n - gap
// rather than the residue count, so characters of OTHER_CLASS are included.
void writeGapOpenRow(const ColumnCounts& c, int n, ProfileRow& row) {
    const std::int32_t gap = c.byClass[GAP_CLASS];
    RowWriter o{row};
    o.add(gap, CODE_EXTEND);
    o.add(n - gap, CODE_OPEN);
    o.finish(0);
}

void writeRows(int j, const ColumnCounts& c, int n, ProfileTable& profile, ProfileTable& gapClose,
               ProfileTable& gapOpen) {
    writeProfileRow(j, c, profile[j]);
    writeGapCloseRow(c, gapClose[j]);
    writeGapOpenRow(c, n, gapOpen[j]);
}

#if TRIREFINE_GATHER_AVX2
// The rows of writeRows with one store per field: the candidate entries of
// a row are gathered into eight lanes in list order, the non-zero ones
// first, by a permutation looked up by the mask of non-zero lanes. The lanes
// past the last entry take a zero lane, which ends the list (when fewer
// than eight), and the codes of the list come from a table by row kind and
// mask.
enum RowKind { PROFILE_START, PROFILE_ROW, GAP_CLOSE_ROW, GAP_OPEN_ROW, ROW_KINDS };
// The code of each candidate lane, by row kind (-1: the lane is always 0).
constexpr std::int8_t CANDIDATE_CODES[ROW_KINDS][NUM_CODES] = {
    {CODE_A, CODE_C, CODE_G, CODE_T, CODE_N, CODE_OPEN, -1, -1},
    {CODE_A, CODE_C, CODE_G, CODE_T, CODE_N, CODE_OPEN, CODE_EXTEND, CODE_CLOSE},
    {CODE_A, CODE_C, CODE_G, CODE_T, CODE_N, CODE_EXTEND, CODE_CLOSE, -1},
    {CODE_EXTEND, CODE_OPEN, -1, -1, -1, -1, -1, -1},
};

// Lookup tables that pack a row's non-zero lanes without branches. With only lanes 0 and 5
// non-zero the mask is 0x21: the order is 0, 5, then lane 1 six times, lane 1 being the lowest
// zero lane, and so the packed counts end in zeros.
struct EntryGather {
    alignas(32) std::int32_t order[256][NUM_CODES];  // the lanes to take, by mask
    std::int8_t code[ROW_KINDS][256][NUM_CODES];     // the codes they carry
    EntryGather() {
        for (unsigned mask = 0; mask < 256; ++mask) {
            int zero = 0;
            while (zero < NUM_CODES && (mask >> zero & 1)) ++zero;
            int entries = 0;
            for (int k = 0; k < NUM_CODES; ++k)
                if (mask >> k & 1) order[mask][entries++] = k;
            // With all eight lanes non-zero there is no zero lane to repeat, but then entries is 8
            // as well and this loop does not run.
            for (int k = entries; k < NUM_CODES; ++k) order[mask][k] = zero < NUM_CODES ? zero : 0;
            for (int kind = 0; kind < ROW_KINDS; ++kind)
                for (int k = 0; k < NUM_CODES; ++k) {
                    const std::int8_t c = CANDIDATE_CODES[kind][order[mask][k]];
                    // Slots past the last entry get code 0, as do lanes marked -1, so a negative
                    // code never reaches a row even for masks that the row kind cannot produce.
                    code[kind][mask][k] = static_cast<std::int8_t>(k < entries && c >= 0 ? c : 0);
                }
        }
    }
};
const EntryGather ENTRY_GATHER;

__attribute__((target("avx2"))) inline void gatherRow(ProfileRow& row, RowKind kind, __m256i candidates,
                                                     std::int32_t extra, std::int32_t nonClosing) {
    const __m256i zero = _mm256_setzero_si256();
    // The comparison sets a bit for each lane equal to zero; inverting it and keeping eight bits
    // gives the mask of non-zero lanes that indexes both tables.
    const unsigned mask =
        ~static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(candidates, zero)))) & 0xffu;
    // The aligned load relies on the alignas(32) of order and on each mask's entry being exactly
    // 32 bytes long.
    const __m256i order = _mm256_load_si256(reinterpret_cast<const __m256i*>(ENTRY_GATHER.order[mask]));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(row.count), _mm256_permutevar8x32_epi32(candidates, order));
    std::memcpy(row.code, ENTRY_GATHER.code[kind][mask], sizeof row.code);
    row.extra = extra;
    row.nonClosing = nonClosing;
}

// Here counts[0] belongs to position first, not to position 0. The function may run only where the
// processor has AVX2, so callers go through gatherAvailable.
__attribute__((target("avx2"))) void gatherRows(const ColumnCounts* counts, int first, int last, int n,
                                               ProfileTable& profile, ProfileTable& gapClose, ProfileTable& gapOpen) {
    static_assert(offsetof(ColumnCounts, byClass) == 0 && offsetof(ColumnCounts, extend) == 28 &&
                      offsetof(ColumnCounts, close) == 32 && sizeof(ColumnCounts) == 40,
                  "the lanes below follow the layout of ColumnCounts");
    for (int j = first; j <= last; ++j) {
        const ColumnCounts& c = counts[j - first];
        // A C G T N gap other extend, and G T N gap other extend close closeResidue.
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c.byClass[0]));
        // Starting two counts later makes this load end exactly at the struct's 40th byte. It also
        // puts extend in lane 5, opposite the gap count in low, so one subtraction gives the
        // openings.
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(&c.byClass[2]));
        const std::int32_t res = c.residues(), gap = c.byClass[GAP_CLASS];
        if (j == 1) {
            // The window start counts as a non-gap: every gap opens, none closes.
            gatherRow(profile[j], PROFILE_START, _mm256_blend_epi32(low, _mm256_setzero_si256(), 0xc0), 0, res);
        } else {
            // Lane 5 gap - extend, lanes 6 and 7 extend and close.
            const __m256i opens = _mm256_sub_epi32(low, high);
            // Only lanes 6 and 7 of this permutation are used: the 0xc0 blend below takes those
            // two and drops the rest, so the first six indices are fillers.
            const __m256i shifted = _mm256_permutevar8x32_epi32(high, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, 5, 6));
            gatherRow(profile[j], PROFILE_ROW,
                      _mm256_blend_epi32(_mm256_blend_epi32(low, opens, 0x20), shifted, 0xc0), res - c.close,
                      res - c.closeResidue);
        }
        // Lanes 0 to 5 already hold the residue and gap counts. The blend replaces other and
        // extend in lanes 6 and 7, which are no candidates here, with the residue count and zero.
        gatherRow(gapClose[j], GAP_CLOSE_ROW,
                  _mm256_blend_epi32(low, _mm256_setr_epi32(0, 0, 0, 0, 0, 0, res, 0), 0xc0), 0, 0);
        gatherRow(gapOpen[j], GAP_OPEN_ROW, _mm256_setr_epi32(gap, n - gap, 0, 0, 0, 0, 0, 0), 0, 0);
    }
}

// The processor is asked once; later calls reuse the stored answer.
bool gatherAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}
#endif

}  // namespace

void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length) {
    // The tail is local, so what it records about the rows past the counted ones is lost on return
    // and cannot shorten a later call.
    ProfileTail unknown;
    computeProfile(block, profile, gapClose, gapOpen, n, length, unknown);
}

void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length, ProfileTail& tail) {
    // Positions 1..length + 1 read the block; past that every row holds only
    // zero bytes, which count as neither residue nor gap.
    const int counted = std::min(length + 1, WINDOW_SIZE);
    // Index 0 stays unused so that counts are indexed by position, as writeProfile expects.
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
            // A row reading A--C from position 1 adds an extend at 3, and a close and a residue
            // close at 4; its gap at 2 adds neither and later shows up as gap - extend. A zero
            // byte after a gap adds to close but not to closeResidue.
            c.extend += prevGap & gap;
            c.close += prevGap & (gap ^ 1);
            c.closeResidue += prevGap & (cls < GAP_CLASS);
            prevGap = gap;
        }
    }
    writeProfile(counts.data(), n, length, profile, gapClose, gapOpen, &tail);
}

// Sizes the store only: counts kept from an earlier use are not cleared, so each position has to
// be written before it is read. A length of -1 or less leaves no counted positions.
void PositionCounts::reset(int n, int length) {
    rows_ = n;
    length_ = length;
    counted_ = std::max(0, std::min(length + 1, WINDOW_SIZE));
    data_.resize(FIELDS * (static_cast<std::size_t>(counted_) + 1));
}

ColumnCounts PositionCounts::at(int p) const {
    assert(p >= 1 && p <= counted_);
    const std::int32_t* const f = position(p);
    ColumnCounts c;
    for (int k = 0; k <= GAP_CLASS; ++k) c.byClass[k] = f[k];
    // The other class is not stored but is what remains of the rows: 10 rows with 6 residues and 3
    // gaps leave 1. The loop above must run first, as residues() reads the classes it sets.
    c.byClass[OTHER_CLASS] = rows_ - c.residues() - c.byClass[GAP_CLASS];
    c.extend = f[EXTENDS];
    c.close = f[CLOSES];
    c.closeResidue = f[RESIDUE_CLOSES];
    return c;
}

// Rebuilds a single table row from the counts with the same writers as the full tables. Positions
// with no counts give an all-zero, hence empty, row except for the two fixed cases at the end.
ProfileRow PositionCounts::row(ProfileKind kind, int j) const {
    ProfileRow row{};
    if (j >= 1 && j <= counted_) {
        const ColumnCounts c = at(j);
        if (kind == ProfileKind::Profile) writeProfileRow(j, c, row);
        else if (kind == ProfileKind::GapClose) writeGapCloseRow(c, row);
        else writeGapOpenRow(c, rows_, row);
        return row;
    }
    // Row 0, the gap rows and the rows past the counted ones.
    if (kind == ProfileKind::GapOpen && j <= WINDOW_SIZE) writeSingle(row, rows_, CODE_OPEN);
    else if (kind == ProfileKind::Profile && j == GAP_PROFILE_ROW) writeSingle(row, rows_, CODE_EXTEND);
    return row;
}

// Writes to out[0..length] the count that one code has in each row, without building the rows. For
// Profile, -1 selects the extra count and the remaining values nonClosing; for the other two kinds
// both are 0, so such codes give zeros from position 1 on.
void PositionCounts::codeColumn(ProfileKind kind, int code, int length, std::int32_t* out) const {
    assert(length <= counted_);
    out[0] = code >= 0 ? codeRow(kind, 0).count[code] : 0;
    const std::int32_t rows = rows_;
    const auto fill = [&](auto value) {
        for (int j = 1; j <= length; ++j) out[j] = value(position(j));
    };
    const auto residues = [](const std::int32_t* f) { return f[CODE_A] + f[CODE_C] + f[CODE_G] + f[CODE_T] + f[CODE_N]; };
    const auto zero = [](const std::int32_t*) { return 0; };
    const auto one = [](int k) { return [k](const std::int32_t* f) { return f[k]; }; };
    // GapOpen goes first because its rows have no residue entries, while the residue test below
    // serves Profile and GapClose alike.
    if (kind == ProfileKind::GapOpen) {
        if (code == CODE_EXTEND) fill(one(GAPS));
        else if (code == CODE_OPEN) fill([rows](const std::int32_t* f) { return rows - f[GAPS]; });
        else fill(zero);
        return;
    }
    if (code >= CODE_A && code <= CODE_N) return fill(one(code));
    if (kind == ProfileKind::GapClose) {
        if (code == CODE_EXTEND) fill(one(GAPS));
        else if (code == CODE_CLOSE) fill(residues);
        else fill(zero);
        return;
    }
    // The extends and closes at position 1, where the window start counts
    // as a non-gap, are 0; so is its extra count.
    switch (code) {
    case CODE_OPEN: fill([](const std::int32_t* f) { return f[GAPS] - f[EXTENDS]; }); break;
    case CODE_EXTEND: fill(one(EXTENDS)); break;
    case CODE_CLOSE: fill(one(CLOSES)); break;
    case -1:
        fill([&](const std::int32_t* f) { return residues(f) - f[CLOSES]; });
        // The formula would give the full residue count at position 1, where writeProfileRow sets
        // extra to 0. nonClosing needs no such correction, since it equals the residue count
        // there.
        if (length >= 1) out[1] = 0;
        break;
    default: fill([&](const std::int32_t* f) { return residues(f) - f[RESIDUE_CLOSES]; }); break;
    }
}

int charClass(char c) { return CHAR_CLASSES.of[static_cast<unsigned char>(c)]; }

// Writes the counted rows, then the fixed ones. Without a tail, rows past the counted ones are
// left as they are. A tail must stay with the same three tables between calls, as it records which
// of their rows already hold the filler.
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
        // GapOpen filler rows carry n, so a changed n forces a rewrite up to WINDOW_SIZE. If
        // length 40 left from at 42 and length 20 follows, rows 22 to 41 are rewritten when n is
        // the same, and none when the new length is greater.
        const int staleOpen = tail->count == n ? stale : WINDOW_SIZE;
        for (int j = counted + 1; j <= staleOpen; ++j) writeSingle(gapOpen[j], n, CODE_OPEN);
        tail->from = counted + 1;
        tail->count = n;
    }
    writeFixedRows(n, profile, gapClose, gapOpen);
}

// These rows depend on n alone, never on the counts or the length.
void writeFixedRows(int n, ProfileTable& profile, ProfileTable& gapClose, ProfileTable& gapOpen) {
    writeEmpty(profile[0]);
    writeEmpty(profile[GAP_COLUMN]);
    writeEmpty(profile[GAP_PROFILE_ROW + 1]);
    writeEmpty(gapClose[0]);
    writeSingle(gapOpen[0], n, CODE_OPEN);
    writeSingle(profile[GAP_PROFILE_ROW], n, CODE_EXTEND);
}

void writeGatheredRows(const ColumnCounts* counts, int first, int last, int n, ProfileTable& profile,
                       ProfileTable& gapClose, ProfileTable& gapOpen) {
#if TRIREFINE_GATHER_AVX2
    if (gatherAvailable()) {
        gatherRows(counts, first, last, n, profile, gapClose, gapOpen);
        return;
    }
#endif
    for (int j = first; j <= last; ++j) writeRows(j, counts[j - first], n, profile, gapClose, gapOpen);
}

// Skips the unused counts[0]. It takes no tail, so the rows past the counted ones keep their
// contents and remain the caller's concern.
void writeGatheredProfile(const ColumnCounts* counts, int n, int length, ProfileTable& profile,
                          ProfileTable& gapClose, ProfileTable& gapOpen) {
    writeGatheredRows(counts + 1, 1, std::min(length + 1, WINDOW_SIZE), n, profile, gapClose, gapOpen);
    writeFixedRows(n, profile, gapClose, gapOpen);
}

std::int64_t score2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                    const PairScores& pairScores) {
    return score2(a[i], b[j], pairScores);
}

// Adds count times count times pair score over the two lists: (2, A), (1, C) against (3, A) gives
// 6 times A with A plus 3 times C with A. Widening the first factor keeps the products in 64 bits.
std::int64_t score2(const ProfileRow& ra, const ProfileRow& rb, const PairScores& pairScores) {
    std::int64_t sum = 0;
    for (int k = 0; k < NUM_CODES && ra.count[k] != 0; ++k) {
        const std::int32_t* scores = pairScores[static_cast<std::size_t>(ra.code[k])].data();
        for (int l = 0; l < NUM_CODES && rb.count[l] != 0; ++l)
            sum += std::int64_t{ra.count[k]} * rb.count[l] * scores[rb.code[l]];
    }
    return sum;
}

// Scores two rows with extra standing in for a count beside a close entry. With (2, A) and extra 1
// in a, against (3, C), (1, close) in b, the A entry adds 6 times A with C and 1 times A with
// close.
std::int64_t pscore2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                     const PairScores& pairScores) {
    const ProfileRow& ra = a[i];
    const ProfileRow& rb = b[j];
    std::int64_t sum = 0;
    for (int k = 0; k < NUM_CODES && ra.count[k] != 0; ++k) {
        const int codeA = ra.code[k];
        std::int64_t ca = ra.count[k];
        // For a's close entry, extra replaces the count of b's first entry only; later entries use
        // their own counts. If extra is 0 the inner loop ends at once and the entry adds nothing.
        std::int64_t cb = codeA == CODE_CLOSE ? rb.extra : rb.count[0];
        for (int l = 0; cb != 0;) {
            const int codeB = rb.code[l];
            if (codeB == CODE_CLOSE) ca = ra.extra;
            sum += ca * cb * pairScores[static_cast<std::size_t>(codeA)][static_cast<std::size_t>(codeB)];
            // A full list has no terminator, so the scan must stop before reading a ninth count.
            if (++l == NUM_CODES) break;
            cb = rb.count[l];
        }
    }
    return sum;
}

// Keeps close entries out of the pairwise sum and adds their share at the end from nonClosing, the
// gap entries and the other row's closes.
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
            // Skipping here keeps a's closes out of the pair loop, so they are counted only in the
            // closing terms.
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
    // A's column stands for every residue against a close, which holds only while those scores are
    // equal. Two closes in a against nonClosing 3 and one opening in b add 2 * (3 * close with A +
    // close with open). Closes meeting closes are left to the last term, so they are counted once.
    sum += closeA * (std::int64_t{rb.nonClosing} * pairScores[CODE_CLOSE][CODE_A] + gapScoreB);
    sum += closeB * (std::int64_t{ra.nonClosing} * pairScores[CODE_A][CODE_CLOSE] + gapScoreA);
    sum += closeA * closeB * pairScores[CODE_CLOSE][CODE_CLOSE];
    return sum;
}

}  // namespace trirefine
