// Column profiles of a group and the pairwise profile scores.
//
// A profile row lists up to eight (count, residue code) entries in a fixed
// order; the list ends at the first zero count or after eight entries. The
// extra count (`extra`) is read only by pscore2; `nonClosing`, the residues of the
// column that do not close a gap, only by the exact gap accounting. Counts are
// 32-bit, so groups of any size fit.
#pragma once

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "core/constants.h"
#include "core/safe_vector.h"

namespace trirefine {

struct ProfileRow {
    std::int32_t count[NUM_CODES];
    std::int8_t code[NUM_CODES];
    std::int32_t extra;
    std::int32_t nonClosing;
};

// A row's counts by code (0 for a code the row has no entry of), with its
// extra and non-closing counts: what the sums over its entries read, in
// code order.
struct CodeRow {
    std::int32_t count[NUM_CODES];
    std::int32_t extra;
    std::int32_t nonClosing;
};
inline CodeRow codeRowOf(const ProfileRow& row) {
    CodeRow r{};
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) r.count[row.code[k]] += row.count[k];
    r.extra = row.extra;
    r.nonClosing = row.nonClosing;
    return r;
}

// A fixed number of profile rows, base 0. Its storage comes zeroed from the
// allocator and is never filled by hand, so the system provides a page only
// when a row on it is first written: the tables are sized for windows of
// 50000 columns, but a run of short windows holds only the rows it writes.
class ProfileTable {
public:
    ProfileTable() = default;
    // `rows` copies of `value` (zero rows cost nothing until written).
    ProfileTable(std::size_t rows, const ProfileRow& value);
    ProfileTable(const ProfileTable& other);
    ProfileTable(ProfileTable&& other) noexcept { swap(other); }
    ProfileTable& operator=(ProfileTable other) noexcept {
        swap(other);
        return *this;
    }
    ~ProfileTable() { std::free(rows_); }

    std::size_t size() const { return size_; }
    ProfileRow& operator[](int i) {
        assert(i >= 0 && static_cast<std::size_t>(i) < size_);
        return rows_[i];
    }
    const ProfileRow& operator[](int i) const {
        assert(i >= 0 && static_cast<std::size_t>(i) < size_);
        return rows_[i];
    }

private:
    void swap(ProfileTable& other) noexcept {
        std::swap(rows_, other.rows_);
        std::swap(size_, other.size_);
    }
    ProfileRow* rows_ = nullptr;
    std::size_t size_ = 0;
};

// Rows 0..50003 (Profile), 0..50000 (GapClose and GapOpen).
constexpr int PROFILE_ROWS = GAP_PROFILE_ROW + 2;
constexpr int GAP_PROFILE_ROWS = WINDOW_SIZE + 1;

using CompactBlock = SafeVector<SafeVector<char>>;

// Builds the three tables of one group from its compacted block of n rows
// whose kept columns are positions 1..length. Every row 1..50000 is written;
// rows past length + 1 see only the block's zero bytes.
void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length);

// The rows from `from` to 50000 of a group's tables hold what zero bytes give
// for a group of `count` rows (count -1: unknown). A later window then
// rewrites only the rows its kept columns changed, and the GapOpen rows, whose
// content is (n, 5), when the group size changed.
struct ProfileTail {
    int from = WINDOW_SIZE + 1;
    int count = -1;
};
void computeProfile(const CompactBlock& block, ProfileTable& profile, ProfileTable& gapClose,
                    ProfileTable& gapOpen, int n, int length, ProfileTail& tail);

// What the rows of one block position hold over the group's rows: counts by
// character class (the five residue codes, then gap and anything else), and
// the gaps, the non-gaps and the residues that follow a gap in their row (the
// window start counts as a non-gap).
constexpr int GAP_CLASS = 5, OTHER_CLASS = 6;
struct ColumnCounts {
    std::int32_t byClass[7] = {0, 0, 0, 0, 0, 0, 0};
    std::int32_t extend = 0, close = 0, closeResidue = 0;  // closeResidue: the closes by a residue
    std::int32_t residues() const {
        return byClass[0] + byClass[1] + byClass[2] + byClass[3] + byClass[4];
    }
};
// The class of a byte: CODE_A..CODE_N, GAP_CLASS or OTHER_CLASS.
int charClass(char c);

// The counts of a group's positions 1..counted (counted = min(length + 1,
// WINDOW_SIZE)), position by position: the rows of the group's three tables
// follow from them (row()), so a reader can take the rows the recurrence
// reads without the tables being written.
enum class ProfileKind { Profile, GapClose, GapOpen };
class PositionCounts {
public:
    // The residue codes' counts (CODE_A..CODE_N), then these.
    enum Field { GAPS = 5, EXTENDS = 6, CLOSES = 7, RESIDUE_CLOSES = 8, FIELDS = 9 };
    // For a group of n rows and `length` kept columns; the counts are then
    // to be set through position() for positions 1..counted().
    void reset(int n, int length);
    int rows() const { return rows_; }
    int length() const { return length_; }
    int counted() const { return counted_; }
    // The FIELDS counts of position p, together: a reader of a row reads
    // one place.
    std::int32_t* position(int p) { return data_.data() + static_cast<std::size_t>(p) * FIELDS; }
    const std::int32_t* position(int p) const { return data_.data() + static_cast<std::size_t>(p) * FIELDS; }
    // Position p's counts (1 <= p <= counted()).
    ColumnCounts at(int p) const;
    // What computeProfile writes in row j of the table of `kind`, for the
    // rows 0..counted(), GAP_COLUMN, GAP_PROFILE_ROW and the one after (the
    // list slots past its end are 0); past counted() what zero bytes give.
    ProfileRow row(ProfileKind kind, int j) const;
    // Column `code` of rows 0..length (length <= counted()) of the table of
    // `kind`: out[j] = codeRow(kind, j).count[code]. With `code` -1, the
    // extra counts; -2, the non-closing counts.
    void codeColumn(ProfileKind kind, int code, int length, std::int32_t* out) const;
    // The three codeRow(kind, j), for 0 <= j <= counted().
    void codeRows(int j, CodeRow (&rows)[3]) const {
        rows[0] = rows[1] = rows[2] = CodeRow{};
        if (j < 1 || j > counted_) {
            rows[2].count[CODE_OPEN] = rows_;
            return;
        }
        const std::int32_t* const f = position(j);
        const std::int32_t gap = f[GAPS], extend = f[EXTENDS], close = f[CLOSES];
        std::int32_t residues = 0;
        for (int c = CODE_A; c <= CODE_N; ++c) residues += rows[0].count[c] = rows[1].count[c] = f[c];
        // (At position 1, where the window start counts as a non-gap, the
        // counts hold no extend and no close.)
        rows[0].count[CODE_OPEN] = gap - extend;
        rows[0].count[CODE_EXTEND] = extend;
        rows[0].count[CODE_CLOSE] = close;
        rows[0].extra = j == 1 ? 0 : residues - close;
        rows[0].nonClosing = residues - f[RESIDUE_CLOSES];
        rows[1].count[CODE_EXTEND] = gap;
        rows[1].count[CODE_CLOSE] = residues;
        rows[2].count[CODE_EXTEND] = gap;
        rows[2].count[CODE_OPEN] = rows_ - gap;
    }
    // codeRowOf(row(kind, j)), straight from the counts.
    CodeRow codeRow(ProfileKind kind, int j) const {
        CodeRow r{};
        if (j < 1 || j > counted_) {
            if (kind == ProfileKind::GapOpen && j <= WINDOW_SIZE) r.count[CODE_OPEN] = rows_;
            else if (kind == ProfileKind::Profile && j == GAP_PROFILE_ROW) r.count[CODE_EXTEND] = rows_;
            return r;
        }
        const std::int32_t* const f = position(j);
        const std::int32_t gap = f[GAPS];
        if (kind == ProfileKind::GapOpen) {
            r.count[CODE_EXTEND] = gap;
            r.count[CODE_OPEN] = rows_ - gap;
            return r;
        }
        std::int32_t residues = 0;
        for (int c = CODE_A; c <= CODE_N; ++c) residues += r.count[c] = f[c];
        if (kind == ProfileKind::GapClose) {
            r.count[CODE_EXTEND] = gap;
            r.count[CODE_CLOSE] = residues;
        } else if (j == 1) {
            // The window start counts as a non-gap: every gap opens, none
            // closes.
            r.count[CODE_OPEN] = gap;
            r.nonClosing = residues;
        } else {
            const std::int32_t extend = f[EXTENDS], close = f[CLOSES];
            r.count[CODE_OPEN] = gap - extend;
            r.count[CODE_EXTEND] = extend;
            r.count[CODE_CLOSE] = close;
            r.extra = residues - close;
            r.nonClosing = residues - f[RESIDUE_CLOSES];
        }
        return r;
    }

private:
    int rows_ = 0, length_ = 0, counted_ = 0;
    std::vector<std::int32_t> data_;
};

// Writes a group's three tables from counts[1..counted] of its n rows
// (counted = min(length + 1, WINDOW_SIZE)), as computeProfile does. Without
// a tail only the rows the recurrence reads are written: rows 0..counted and
// the all-gap row; the rows past counted are left as they are.
void writeProfile(const ColumnCounts* counts, int n, int length, ProfileTable& profile,
                  ProfileTable& gapClose, ProfileTable& gapOpen, ProfileTail* tail);

// As writeProfile without a tail, with the entries of each row gathered by
// vector permutations where the processor has AVX2: what a reader sees is
// the same (the slots past the end of a list may differ).
void writeGatheredProfile(const ColumnCounts* counts, int n, int length, ProfileTable& profile,
                          ProfileTable& gapClose, ProfileTable& gapOpen);
// Its two parts: rows first..last (1 <= first, last <= 50000) from
// counts[0 .. last - first], the counts of positions first..last, so a
// window's rows can be written a block of positions at a time; and the rows
// that do not depend on the counts (row 0, the gap column's and the all-gap
// row).
void writeGatheredRows(const ColumnCounts* counts, int first, int last, int n, ProfileTable& profile,
                       ProfileTable& gapClose, ProfileTable& gapOpen);
void writeFixedRows(int n, ProfileTable& profile, ProfileTable& gapClose, ProfileTable& gapOpen);

// Row i of a against row j of b: the sum of count x count x pair score over
// all pairs of entries.
std::int64_t score2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                    const PairScores& pairScores);
std::int64_t score2(const ProfileRow& ra, const ProfileRow& rb, const PairScores& pairScores);

// As score2, but a close entry (code 7) of b meets every entry of a with a's
// extra count in place of the entry's count, and a's close entry meets the
// first entry of b with b's extra count in place of that entry's count (and
// adds nothing when b's extra count is 0).
std::int64_t pscore2(int i, int j, const ProfileTable& a, const ProfileTable& b,
                     const PairScores& pairScores);

// The pscore2 of the exact gap accounting (--exact-gaps): the sum, over every
// pair of sequences (one from each row's group), of that pair's own score.
// Entries other than close entries meet as in score2; a sequence that closes
// a gap (code 7) scores pairScores[7][0] against each residue of the other row
// that does not close one (its `nonClosing` count), pairScores[7][5] or [7][6]
// against each gap that opens or continues, and pairScores[7][7] against each
// other closer. Defined for Profile and GapClose rows.
std::int64_t pscore2Exact(int i, int j, const ProfileTable& a, const ProfileTable& b,
                          const PairScores& pairScores);

}  // namespace trirefine
