// The thirteen pair terms of one pair of groups, from reduced profile rows:
// B's rows are reduced once per window, a row of A by the caller that scores
// it against many rows of B (left()).
//
// score2(a, b) is a bilinear form: sum over b's entries of count x V_a[code],
// with V_a[c] = sum over a's entries of count x pairScores[code][c]. pscore2
// differs only where a close entry (code 7) is involved; with
// pairScores[7][7] = 0, which the scoring reader always sets, it is
//   sum over b's entries with code != 7 of count x W_a[code]
//   + close(b) x extra(a) x sum over a's entries with code != 7 of pairScores[code][7]
//   + close(a) x T_b,
// where W_a leaves out a's close entry and T_b (0 when extra(b) is 0) is b's
// first entry with extra(b) in place of its count plus its later entries
// other than code 7, each against pairScores[7][·]. The exact gap accounting
// (pscore2Exact) has the same form, with
//   closeExtra(a) = nonClosing(a) x pairScores[0][7] + a's gap entries, each
//                   count x pairScores[code][7], + close(a) x pairScores[7][7]
//   T_b = nonClosing(b) x pairScores[7][0] + b's gap entries, each count x
//         pairScores[7][code],
// so both cost the same per term. Seven of the terms read a gap row on one
// side and depend on one coordinate only; they are tabulated. Every term
// equals what pairTerms computes in the same accounting.
//
// In this form each of the six other terms is a dot product of a vector of
// row a (from left()) with b's counts by code and, for RR, RC and CR, b's
// tail: terms() over a range of b keeps B's counts code by code across b
// (only the codes that B's table uses at all) and computes a vector of
// consecutive b at once, in 64-bit integers or, where the window's counts
// and scores bound every partial sum below 2^51 (2^24), exactly in doubles
// (in floats, twice as many b to a vector).
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "realign/kernel_choice.h"
#include "realign/recurrence.h"

namespace trirefine {

class ThreadPool;

class PairScorer {
public:
    // The kinds of sums of the range kernel, fastest first: 32-bit floats
    // (sixteen rows of B to a 512-bit vector), doubles, 64-bit integers.
    // Floats and doubles are taken only where the window's counts and
    // scores bound every partial sum to integers that they hold exactly.
    enum class Sums { Floats, Doubles, Integers };

    // Rows 0..lengthA of A's tables and 0..lengthB of B's are used. `isa`
    // picks the build of the range kernel, `sums` the first kind of sums it
    // may take (the first exact one from there on is taken; every choice
    // gives the same terms). B's three tables are laid out at once on up to
    // `threads` threads of `pool`, where it is given.
    PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
               const PairScores& pairScores, bool exactGaps = false, KernelIsa isa = KernelIsa::Auto,
               Sums sums = Sums::Floats, ThreadPool* pool = nullptr, int threads = 1);
    // A against the B of `sameB`, with its scores and accounting: what depends
    // on B alone is shared, not built again.
    PairScorer(const GroupProfiles& A, int lengthA, const PairScorer& sameB, KernelIsa isa = KernelIsa::Auto,
               Sums sums = Sums::Floats);
    // A scorer built in parts, for a caller that runs the parts of several
    // scorers in one loop: construct it so, run buildPart(0 .. parts() - 1)
    // in any order and on any threads (they share nothing), then finish()
    // once they all have returned: the scorer is then the one the
    // constructors above build. A scorer on the B of `sameB` takes part 0
    // only, and its finish() waits for sameB's parts, not for its finish().
    struct InParts {};
    static constexpr int B_PARTS = 4;  // B's three tables, and the tails of its Profile rows
    PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
               const PairScores& pairScores, bool exactGaps, InParts);
    PairScorer(const GroupProfiles& A, int lengthA, const PairScorer& sameB, InParts);
    int parts() const { return ownSide_ ? 1 + B_PARTS : 1; }
    // Part 0: A's rows against B's gap row; parts 1 .. 3: B's tables (the
    // second with its tails); part 4: the tails of B's Profile rows, kept
    // apart from their table, which would otherwise be the longest part by
    // far where B has many rows.
    void buildPart(int part);
    void finish(KernelIsa isa = KernelIsa::Auto, Sums sums = Sums::Floats);
    // The kind of sums taken.
    Sums sums() const { return sums_; }
    // The range kernel's arguments point into the scorer itself.
    PairScorer(const PairScorer&) = delete;
    PairScorer& operator=(const PairScorer&) = delete;
    ~PairScorer();

    struct Left {
        std::int64_t full[NUM_CODES];  // V
        std::int64_t open[NUM_CODES];  // W
        std::int64_t closeExtra;       // what b's close entry meets per count (see above)
        std::int64_t close;            // count of the close entry, 0 if none
    };
    // Row a of A's three tables, reduced; a caller that scores row a against
    // many rows of B reduces it once.
    struct LeftRows {
        Left profile, gapClose, gapOpen;
    };
    LeftRows left(int a) const;

    PairTerms terms(const LeftRows& rowA, int a, int b) const;
    PairTerms terms(int a, int b) const { return terms(left(a), a, b); }

    // The terms of row a against rows lo..hi of B: term t (in the order of
    // PairTerms' fields) of row b goes to out[t][b - lo], converted to Score,
    // and the ZEROED slots after the last, out[t][hi - lo + 1] on, are set to
    // 0. Returns the least and the largest term as computed (before the
    // conversion).
    static constexpr int ZEROED = 16;
    struct Range {
        std::int64_t least, most;
    };
    template <typename Score>
    Range terms(int a, int lo, int hi, Score* const out[13]) const;
    // The same for row a against rows lo..hi of this scorer's B and rows
    // lo2..hi2 of other's, a scorer of the same A, scores and accounting:
    // row a is reduced once for both.
    template <typename Score>
    std::pair<Range, Range> terms(int a, int lo, int hi, Score* const out[13], const PairScorer& other, int lo2,
                                  int hi2, Score* const out2[13]) const;

    // What the range kernels read (the layout of B's counts is private):
    // the scorer's fixed part and one call's.
    struct RangeArgs;
    struct RangeCall;

private:
    struct Right {
        std::int64_t tail;   // T
        std::int64_t close;  // count of the close entry, 0 if none
    };
    // One of B's tables, code by code: for each code that some row 0..lengthB
    // uses, the count of every row (zeros past lengthB for the lanes past a
    // range's end).
    struct Counts {
        int codes = 0;
        int code[NUM_CODES] = {};
        std::vector<std::int32_t> column;  // the k-th code's count of row b at k x stride + b
        std::size_t stride = 0;
        // Returns the largest row weight (see the constructor); rowTail(b,
        // row) is told every row 0..length on the way.
        template <typename RowTail>
        std::int64_t build(const GroupProfiles& group, ProfileKind kind, int length, const RowTail& rowTail);
    };
    // What depends on B alone.
    struct BSide {
        Counts profile, gapClose, gapOpen;
        std::vector<std::int64_t> tailProfile, tailGapClose;  // T of b's Profile and GapClose rows
        std::vector<double> tailProfileD, tailGapCloseD;      // the same, where they may be summed in doubles
        std::int64_t weights[3] = {};  // each table's largest row weight
    };
    // CE, OE and RE, and A's largest row weight.
    void gapRowTerms();
    // The calls go up along A, a row a plane: the lines of CE, OE and RE
    // that the calls a cache line further on read are fetched now (a hint
    // only, which may lie past the tables' ends).
    void fetchGapTermsAhead(std::size_t a) const {
        constexpr std::size_t AHEAD = 64 / sizeof(std::int64_t);
        for (const std::vector<std::int64_t>* table : {&CE_, &OE_, &RE_}) __builtin_prefetch(table->data() + a + AHEAD);
    }
    void setRange();  // range_, once the tables are built

    Left left(const ProfileRow& row) const;
    void prefetchRowsAfter(int a) const;
    Right right(const ProfileRow& row) const;
    Right right(const CodeRow& row) const;  // a row of B's counts, whose entries are in code order
    static std::int64_t bilinear(const std::int64_t* v, const ProfileRow& b);
    static std::int64_t closeCorrected(const Left& a, const ProfileRow& b, const Right& rb);

    const GroupProfiles A_, B_;
    const PairScores& pairScores_;
    bool exactGaps_;
    int lengthA_, lengthB_;
    std::shared_ptr<const BSide> b_;
    BSide* ownSide_ = nullptr;  // b_, while its parts are built
    std::int64_t weightA_ = 0;
    Sums sums_ = Sums::Integers;
    std::vector<std::int64_t> ER_, EC_, EO_, CE_, OE_, RE_;
    std::int64_t EE_;
    std::int64_t scores_[NUM_CODES][NUM_CODES];  // pairScores, widened
    double scoresD_[NUM_CODES][NUM_CODES];       // and as doubles
    float scoresF_[NUM_CODES][NUM_CODES];        // and as floats
    // With sums in floats: B's tails as floats, and ER, EC and EO narrowed
    // to 32 bits (where floats are exact, every term fits).
    std::vector<float> tailProfileF_, tailGapCloseF_;
    std::vector<std::int32_t> ER32_, EC32_, EO32_;
    std::unique_ptr<const RangeArgs> range_;
    void (*rangeKernel32_)(const RangeArgs&, RangeCall&);
    void (*rangeKernel64_)(const RangeArgs&, RangeCall&);
};

}  // namespace trirefine
