#include "realign/pair_scorer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <limits>
#include <utility>

#include "realign/plane_filler.h"

namespace trirefine {

// The range kernel is built for the baseline and, on x86-64, for AVX2 and
// AVX-512, chosen like the row kernel (see plane_filler.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && defined(TRIREFINE_TARGET_CLONES)
#define TRIREFINE_X86_RANGE_KERNELS 1
#else
#define TRIREFINE_X86_RANGE_KERNELS 0
#endif
#define RANGE_INLINE inline __attribute__((always_inline))

struct PairScorer::RangeArgs {
    int count;
    // Row a's Profile, GapClose and GapOpen rows, reduced by the kernel as
    // left() does, with the pair scores widened (scores[8 * i + j]).
    const ProfileRow* rowA[3];
    const std::int64_t* scores;
    bool exactGaps;
    // B's Profile, GapClose and GapOpen counts by code, from the range's
    // first row on.
    const Counts* profile;
    const Counts* gapClose;
    const Counts* gapOpen;
    std::size_t from;
    // The tails of B's Profile and GapClose rows, and as doubles where the
    // sums are done in doubles (else null).
    const std::int64_t* tailProfile;
    const std::int64_t* tailGapClose;
    const double* tailProfileD;
    const double* tailGapCloseD;
    const std::int64_t* er;
    const std::int64_t* ec;
    const std::int64_t* eo;
    std::int64_t ce, oe, re, ee;
    void* out[13];
    std::int64_t least, most;  // set by the kernel
};

namespace {

// (The lane types are template parameters: GCC drops vector_size from a
// typedef of a fixed type with a size that depends on N.)
template <typename Score, int N, typename Wide = std::int64_t, typename Count = std::int32_t, typename Real = double>
struct RangeLanes {
    typedef Wide V __attribute__((vector_size(N * sizeof(Wide))));
    typedef Count H __attribute__((vector_size(N * sizeof(Count))));
    typedef Score S __attribute__((vector_size(N * sizeof(Score))));
    // A broadcast written as a shuffle, as in the row kernel.
    template <int... I>
    static RANGE_INLINE V broadcast(std::int64_t s, std::integer_sequence<int, I...>) {
        V v{};
        v[0] = s;
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static RANGE_INLINE V all(std::int64_t s) { return broadcast(s, std::make_integer_sequence<int, N>{}); }
    static RANGE_INLINE V wide(const std::int32_t* p) {
        H h;
        std::memcpy(&h, p, sizeof h);
        return __builtin_convertvector(h, V);
    }
    static RANGE_INLINE V load(const std::int64_t* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // Sums in doubles, where every sum of the window is an integer below
    // 2^51 (checked by the scorer): exact, and back to 64 bits by the bits of
    // d + 1.5 x 2^52.
    typedef Real D __attribute__((vector_size(N * sizeof(Real))));
    template <int... I>
    static RANGE_INLINE D broadcastD(double s, std::integer_sequence<int, I...>) {
        D v{};
        v[0] = s;
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static RANGE_INLINE D allD(double s) { return broadcastD(s, std::make_integer_sequence<int, N>{}); }
    static RANGE_INLINE D wideD(const std::int32_t* p) {
        H h;
        std::memcpy(&h, p, sizeof h);
        return __builtin_convertvector(h, D);
    }
    static RANGE_INLINE D loadD(const double* p) {
        D v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static RANGE_INLINE V exact(D d) {
        const V bits = (V)(d + allD(0x1.8p52));
        return bits - all(0x4338000000000000);
    }
    // Eight lanes whatever N is: a row's sums over the eight codes.
    typedef Wide W __attribute__((vector_size(NUM_CODES * sizeof(Wide))));
    template <int... I>
    static RANGE_INLINE W wideBroadcast(std::int64_t s, std::integer_sequence<int, I...>) {
        W v{};
        v[0] = s;
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static RANGE_INLINE W wideAll(std::int64_t s) { return wideBroadcast(s, std::make_integer_sequence<int, NUM_CODES>{}); }
    static RANGE_INLINE W wideLoad(const std::int64_t* p) {
        W v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static RANGE_INLINE void wideStore(std::int64_t* p, W v) { std::memcpy(p, &v, sizeof v); }
    static RANGE_INLINE void store(void* out, int i, V v) {
        const S s = __builtin_convertvector(v, S);
        std::memcpy(static_cast<Score*>(out) + i, &s, sizeof s);
    }
};

// N consecutive rows of B at a time, in 64-bit lanes; the terms are stored
// converted to Score.
template <typename Score, int N, bool Doubles>
RANGE_INLINE void rangeKernel(PairScorer::RangeArgs& args) {
    // A local copy: the stores into the term arrays cannot change it, so its
    // pointers and counts stay in registers.
    const PairScorer::RangeArgs r = args;
    using Lane = RangeLanes<Score, N>;
    using V = typename Lane::V;
    // Row a reduced (as left() does): per table the eight full and open
    // sums, the open one with what a close of b meets in place of code 7.
    alignas(64) std::int64_t full[3][NUM_CODES], open[3][NUM_CODES];
    std::int64_t close[3];
    for (int table = 0; table < 3; ++table) {
        const ProfileRow& row = *r.rowA[table];
        using W = typename Lane::W;
        W sum = Lane::wideAll(0), closing = Lane::wideAll(0);
        std::int64_t closeScores = 0, count7 = 0;
        for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
            const int code = row.code[k];
            const std::int64_t count = row.count[k];
            const W scored = Lane::wideLoad(r.scores + NUM_CODES * code) * Lane::wideAll(count);
            sum += scored;
            if (code == CODE_CLOSE) {
                closing += scored;
                count7 = count;
            } else if (!r.exactGaps) {
                closeScores += r.scores[NUM_CODES * code + CODE_CLOSE];
            } else if (code == CODE_OPEN || code == CODE_EXTEND) {
                closeScores += count * r.scores[NUM_CODES * code + CODE_CLOSE];
            }
        }
        Lane::wideStore(full[table], sum);
        Lane::wideStore(open[table], sum - closing);
        open[table][CODE_CLOSE] = r.exactGaps ? closeScores + std::int64_t{row.nonClosing} * r.scores[CODE_CLOSE] +
                                                    count7 * r.scores[NUM_CODES * CODE_CLOSE + CODE_CLOSE]
                                              : std::int64_t{row.extra} * closeScores;
        close[table] = count7;
    }
    enum { P, C, O };
    // The sums' lanes: 64-bit integers, or doubles where they are exact.
    using A = typename std::conditional<Doubles, typename Lane::D, V>::type;
    const auto splatA = [](std::int64_t v) {
        if constexpr (Doubles) return Lane::allD(static_cast<double>(v));
        else return Lane::all(v);
    };
    A rr[NUM_CODES], cr[NUM_CODES], or_[NUM_CODES], rc[NUM_CODES], ro[NUM_CODES], oo[NUM_CODES];
    // Each table's used codes, and the count column of its k-th code at
    // column[k] + b - from.
    struct Columns {
        int codes = 0;
        const int* code = nullptr;
        const std::int32_t* column[NUM_CODES];
    };
    const auto columns = [&r](const auto& counts) {
        Columns c;
        c.codes = counts.codes;
        c.code = counts.code;
        for (int k = 0; k < counts.codes; ++k) c.column[k] = counts.column.data() + k * counts.stride + r.from;
        return c;
    };
    const Columns bp = columns(*r.profile), bc = columns(*r.gapClose), bo = columns(*r.gapOpen);
    for (int k = 0; k < bp.codes; ++k) {
        const int code = bp.code[k];
        rr[k] = splatA(open[P][code]), cr[k] = splatA(open[C][code]), or_[k] = splatA(full[O][code]);
    }
    for (int k = 0; k < bc.codes; ++k) rc[k] = splatA(open[P][bc.code[k]]);
    for (int k = 0; k < bo.codes; ++k) {
        const int code = bo.code[k];
        ro[k] = splatA(full[P][code]), oo[k] = splatA(full[O][code]);
    }
    const A profileClose = splatA(close[P]), gapCloseClose = splatA(close[C]);
    const V ce = Lane::all(r.ce), oe = Lane::all(r.oe), re = Lane::all(r.re), ee = Lane::all(r.ee);
    const V top = Lane::all(std::numeric_limits<std::int64_t>::max()), bottom = Lane::all(std::numeric_limits<std::int64_t>::min());
    V least = top, most = bottom;
    alignas(64) static constexpr std::int64_t lane[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const V lanes = Lane::load(lane);
    const auto count = [](const std::int32_t* p) {
        if constexpr (Doubles) return Lane::wideD(p);
        else return Lane::wide(p);
    };
    for (int i = 0; i < r.count; i += N) {
        A tp, tc;
        if constexpr (Doubles) tp = Lane::loadD(r.tailProfileD + i), tc = Lane::loadD(r.tailGapCloseD + i);
        else tp = Lane::load(r.tailProfile + i), tc = Lane::load(r.tailGapClose + i);
        A sRR = tp * profileClose, sCR = tp * gapCloseClose, sOR = splatA(0);
        A sRC = tc * profileClose, sRO = splatA(0), sOO = splatA(0);
        for (int k = 0; k < bp.codes; ++k) {
            const A c = count(bp.column[k] + i);
            sRR += c * rr[k];
            sCR += c * cr[k];
            sOR += c * or_[k];
        }
        for (int k = 0; k < bc.codes; ++k) sRC += count(bc.column[k] + i) * rc[k];
        for (int k = 0; k < bo.codes; ++k) {
            const A c = count(bo.column[k] + i);
            sRO += c * ro[k];
            sOO += c * oo[k];
        }
        V RR, CR, OR, RC, RO, OO;
        if constexpr (Doubles) {
            RR = Lane::exact(sRR), CR = Lane::exact(sCR), OR = Lane::exact(sOR);
            RC = Lane::exact(sRC), RO = Lane::exact(sRO), OO = Lane::exact(sOO);
        } else {
            RR = sRR, CR = sCR, OR = sOR, RC = sRC, RO = sRO, OO = sOO;
        }
        const V ER = Lane::load(r.er + i), EC = Lane::load(r.ec + i), EO = Lane::load(r.eo + i);
        const V terms[13] = {RR, RC, CR, RO, OR, OO, ER, EC, EO, ce, oe, re, ee};
        for (int t = 0; t < 13; ++t) Lane::store(r.out[t], i, terms[t]);
        // Lanes past the range's end take no part in its least and largest
        // (merged by bitwise operations: see the row kernel).
        V low = terms[0], high = terms[0];
        for (int t = 1; t < 9; ++t) {
            low = low < terms[t] ? low : terms[t];
            high = high > terms[t] ? high : terms[t];
        }
        const V valid = lanes < Lane::all(r.count - i);
        low = (low & valid) | (top & ~valid);
        high = (high & valid) | (bottom & ~valid);
        least = least < low ? least : low;
        most = most > high ? most : high;
    }
    std::int64_t lo = std::min({r.ce, r.oe, r.re, r.ee}), hi = std::max({r.ce, r.oe, r.re, r.ee});
    for (int k = 0; k < N; ++k) lo = std::min(lo, least[k]), hi = std::max(hi, most[k]);
    args.least = lo;
    args.most = hi;
}

template <typename Score>
void baselineRange(PairScorer::RangeArgs& r) {
    if (r.tailProfileD) rangeKernel<Score, 2, true>(r);
    else rangeKernel<Score, 2, false>(r);
}
#if TRIREFINE_X86_RANGE_KERNELS
template <typename Score>
__attribute__((target("avx2"))) void avx2Range(PairScorer::RangeArgs& r) {
    if (r.tailProfileD) rangeKernel<Score, 4, true>(r);
    else rangeKernel<Score, 4, false>(r);
}
template <typename Score>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void avx512Range(PairScorer::RangeArgs& r) {
    if (r.tailProfileD) rangeKernel<Score, 8, true>(r);
    else rangeKernel<Score, 8, false>(r);
}
#endif

template <typename Score>
void (*rangeKernelFor(KernelIsa isa))(PairScorer::RangeArgs&) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
#if TRIREFINE_X86_RANGE_KERNELS
    if (isa == KernelIsa::Avx512) return avx512Range<Score>;
    if (isa == KernelIsa::Avx2) return avx2Range<Score>;
#endif
    return baselineRange<Score>;
}

// Lanes past the last row of a table read zeros.
constexpr std::size_t RANGE_PAD = 16;

}  // namespace

template <typename RowTail>
std::int64_t PairScorer::Counts::build(const ProfileTable& table, int length, const RowTail& rowTail) {
    // A first pass over the rows finds the codes used and the largest row
    // weight (and tells rowTail every row); the second counts each used
    // code into a column of its own. Columns for unused codes are never
    // allocated: a scorer lives for the whole window, beside its trace.
    unsigned used = 0;
    std::int64_t weight = 0;
    for (int b = 0; b <= length; ++b) {
        const ProfileRow& row = table[b];
        std::int64_t sum = std::abs(std::int64_t{row.extra}) + std::abs(std::int64_t{row.nonClosing});
        for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
            used |= 1u << row.code[k];
            sum += std::abs(std::int64_t{row.count[k]});
        }
        weight = std::max(weight, sum);
        rowTail(b, row);
    }
    codes = 0;
    std::size_t slot[NUM_CODES] = {};
    for (int c = 0; c < NUM_CODES; ++c) {
        code[c] = 0;
        if (!(used >> c & 1)) continue;
        slot[c] = static_cast<std::size_t>(codes);
        code[codes++] = c;
    }
    stride = static_cast<std::size_t>(length + 1) + RANGE_PAD;
    column.assign(static_cast<std::size_t>(codes) * stride, 0);
    std::int32_t* const byCode = column.data();
    for (int b = 0; b <= length; ++b) {
        const ProfileRow& row = table[b];
        for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k)
            byCode[slot[row.code[k]] * stride + static_cast<std::size_t>(b)] += row.count[k];
    }
    return weight;
}

PairScorer::Left PairScorer::left(const ProfileRow& row) const {
    Left l{};
    std::int64_t closeScores = 0;
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        const auto& scores = pairScores_[static_cast<std::size_t>(row.code[k])];
        const bool isClose = row.code[k] == CODE_CLOSE;
        for (int c = 0; c < NUM_CODES; ++c) {
            const std::int64_t s = std::int64_t{row.count[k]} * scores[static_cast<std::size_t>(c)];
            l.full[c] += s;
            if (!isClose) l.open[c] += s;
        }
        if (isClose) l.close = row.count[k];
        else if (!exactGaps_) closeScores += scores[CODE_CLOSE];
        else if (row.code[k] == CODE_OPEN || row.code[k] == CODE_EXTEND)
            closeScores += std::int64_t{row.count[k]} * scores[CODE_CLOSE];
    }
    l.closeExtra = exactGaps_ ? closeScores + std::int64_t{row.nonClosing} * pairScores_[CODE_A][CODE_CLOSE] +
                                    l.close * pairScores_[CODE_CLOSE][CODE_CLOSE]
                              : std::int64_t{row.extra} * closeScores;
    return l;
}

PairScorer::Right PairScorer::right(const ProfileRow& row) const {
    Right r{};
    const auto& fromClose = pairScores_[CODE_CLOSE];
    if (exactGaps_) {
        r.tail = std::int64_t{row.nonClosing} * fromClose[CODE_A];
        for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
            const int code = row.code[k];
            if (code == CODE_CLOSE) r.close = row.count[k];
            else if (code == CODE_OPEN || code == CODE_EXTEND)
                r.tail += std::int64_t{row.count[k]} * fromClose[static_cast<std::size_t>(code)];
        }
        return r;
    }
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        if (row.code[k] == CODE_CLOSE) {
            r.close = row.count[k];
            continue;
        }
        const std::int64_t count = k == 0 ? std::int64_t{row.extra} : row.count[k];
        r.tail += count * fromClose[static_cast<std::size_t>(row.code[k])];
    }
    if (row.extra == 0) r.tail = 0;
    return r;
}

std::int64_t PairScorer::bilinear(const std::int64_t* v, const ProfileRow& b) {
    std::int64_t sum = 0;
    for (int l = 0; l < NUM_CODES && b.count[l] != 0; ++l) sum += b.count[l] * v[b.code[l]];
    return sum;
}

std::int64_t PairScorer::closeCorrected(const Left& a, const ProfileRow& b, const Right& rb) {
    std::int64_t sum = 0;
    for (int l = 0; l < NUM_CODES && b.count[l] != 0; ++l)
        if (b.code[l] != CODE_CLOSE) sum += b.count[l] * a.open[b.code[l]];
    return sum + rb.close * a.closeExtra + a.close * rb.tail;
}

namespace {

// A row's weight: its counts with its extra and non-closing counts.
std::int64_t weightOf(const ProfileRow& row) {
    std::int64_t sum = std::abs(std::int64_t{row.extra}) + std::abs(std::int64_t{row.nonClosing});
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) sum += std::abs(std::int64_t{row.count[k]});
    return sum;
}

// bilinear(v, row), in the same pass raising `weight` to the row's weight
// where that is larger.
std::int64_t bilinearAndWeight(const std::int64_t* v, const ProfileRow& row, std::int64_t& weight) {
    std::int64_t sum = 0, w = std::abs(std::int64_t{row.extra}) + std::abs(std::int64_t{row.nonClosing});
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        sum += row.count[k] * v[row.code[k]];
        w += std::abs(std::int64_t{row.count[k]});
    }
    weight = std::max(weight, w);
    return sum;
}

}  // namespace

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
                       const PairScores& pairScores, bool exactGaps, KernelIsa isa, bool integerSums)
    : A_(A), B_(B), pairScores_(pairScores), exactGaps_(exactGaps), lengthB_(lengthB) {
    auto side = std::make_shared<BSide>();
    const std::size_t rowsB = static_cast<std::size_t>(lengthB) + 1;
    side->tailProfile.assign(rowsB + RANGE_PAD, 0);
    side->tailGapClose.assign(rowsB + RANGE_PAD, 0);
    std::int64_t* const tailProfile = side->tailProfile.data();
    std::int64_t* const tailGapClose = side->tailGapClose.data();
    const auto noTail = [](int, const ProfileRow&) {};
    side->weight = std::max(
        {side->profile.build(B.profile, lengthB,
                             [&](int b, const ProfileRow& row) { tailProfile[b] = right(row).tail; }),
         side->gapClose.build(B.gapClose, lengthB,
                              [&](int b, const ProfileRow& row) { tailGapClose[b] = right(row).tail; }),
         side->gapOpen.build(B.gapOpen, lengthB, noTail), weightOf(B.profile[GAP_PROFILE_ROW])});
    side->tailProfileD.assign(side->tailProfile.begin(), side->tailProfile.end());
    side->tailGapCloseD.assign(side->tailGapClose.begin(), side->tailGapClose.end());
    b_ = std::move(side);
    init(lengthA, isa, integerSums);
}

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const PairScorer& sameB, KernelIsa isa,
                       bool integerSums)
    : A_(A), B_(sameB.B_), pairScores_(sameB.pairScores_), exactGaps_(sameB.exactGaps_), lengthB_(sameB.lengthB_),
      b_(sameB.b_) {
    init(lengthA, isa, integerSums);
}

void PairScorer::init(int lengthA, KernelIsa isa, bool integerSums) {
    const GroupProfiles& A = A_;
    const GroupProfiles& B = B_;
    const PairScores& pairScores = pairScores_;
    const int lengthB = lengthB_;
    rangeKernel32_ = rangeKernelFor<std::int32_t>(isa);
    rangeKernel64_ = rangeKernelFor<std::int64_t>(isa);
    // The scoring reader fixes the score of two closes at 0 whatever the file
    // says, and the reduced form of pscore2 relies on it (see the header);
    // the exact accounting's form counts it.
    assert(exactGaps_ || pairScores[CODE_CLOSE][CODE_CLOSE] == 0);
    // score2 against a gap row, as a bilinear form: A's gap row reduced once
    // (left), B's gap row reduced once the other way round.
    const int E = GAP_PROFILE_ROW;
    const Left gapA = left(A.profile[E]);
    std::int64_t gapB[NUM_CODES] = {};
    const ProfileRow& rowE = B.profile[E];
    for (int l = 0; l < NUM_CODES && rowE.count[l] != 0; ++l)
        for (int c = 0; c < NUM_CODES; ++c)
            gapB[c] += std::int64_t{rowE.count[l]} * pairScores[static_cast<std::size_t>(c)][static_cast<std::size_t>(rowE.code[l])];
    const std::size_t rowsA = static_cast<std::size_t>(lengthA) + 1, rowsB = static_cast<std::size_t>(lengthB) + 1;
    CE_.resize(rowsA);
    OE_.resize(rowsA);
    RE_.resize(rowsA);
    std::int64_t weightA = weightOf(A.profile[E]);
    for (int a = 0; a <= lengthA; ++a) {
        const std::size_t i = static_cast<std::size_t>(a);
        CE_[i] = bilinearAndWeight(gapB, A.gapClose[a], weightA);
        OE_[i] = bilinearAndWeight(gapB, A.gapOpen[a], weightA);
        RE_[i] = bilinearAndWeight(gapB, A.profile[a], weightA);
    }
    // A's gap row against every row of B, from B's counts code by code.
    const auto againstGapA = [&](std::vector<std::int64_t>& out, const Counts& counts) {
        out.assign(rowsB + RANGE_PAD, 0);
        std::int64_t* const to = out.data();
        for (int k = 0; k < counts.codes; ++k) {
            const std::int64_t v = gapA.full[counts.code[k]];
            const std::int32_t* const count = counts.column.data() + static_cast<std::size_t>(k) * counts.stride;
            for (std::size_t b = 0; b < rowsB; ++b) to[b] += count[b] * v;
        }
    };
    againstGapA(ER_, b_->profile);
    againstGapA(EC_, b_->gapClose);
    againstGapA(EO_, b_->gapOpen);
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j) scores_[i][j] = pairScores[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    EE_ = score2(E, E, A.profile, B.profile, pairScores);

    // Sums in doubles are exact when every partial sum of a term is an
    // integer below 2^51. A term's partial sums are bounded by 9 x (A's
    // largest row weight) x (B's) x the largest score; a margin of 64.
    double score = 1;
    for (const auto& row : pairScores)
        for (const std::int32_t v : row) score = std::max(score, std::abs(static_cast<double>(v)));
    doubles_ = !integerSums &&
               64 * static_cast<double>(weightA) * static_cast<double>(b_->weight) * score < 0x1p51;
}

PairScorer::LeftRows PairScorer::left(int a) const {
    return {left(A_.profile[a]), left(A_.gapClose[a]), left(A_.gapOpen[a])};
}

PairTerms PairScorer::terms(const LeftRows& rowA, int a, int b) const {
    const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    const ProfileRow& bp = B_.profile[b];
    const ProfileRow& bc = B_.gapClose[b];
    const ProfileRow& bo = B_.gapOpen[b];
    const Right rp = right(bp), rc = right(bc);
    PairTerms t;
    t.RR = closeCorrected(rowA.profile, bp, rp);
    t.RC = closeCorrected(rowA.profile, bc, rc);
    t.CR = closeCorrected(rowA.gapClose, bp, rp);
    t.RO = bilinear(rowA.profile.full, bo);
    t.OR = bilinear(rowA.gapOpen.full, bp);
    t.OO = bilinear(rowA.gapOpen.full, bo);
    t.ER = ER_[ib];
    t.EC = EC_[ib];
    t.EO = EO_[ib];
    t.CE = CE_[ia];
    t.OE = OE_[ia];
    t.RE = RE_[ia];
    t.EE = EE_;
    return t;
}

template <typename Score>
PairScorer::Range PairScorer::terms(int a, int lo, int hi, Score* const out[13]) const {
    assert(0 <= lo && lo <= hi && hi <= lengthB_);
    const std::size_t from = static_cast<std::size_t>(lo);
    RangeArgs r{};
    r.count = hi - lo + 1;
    r.rowA[0] = &A_.profile[a];
    r.rowA[1] = &A_.gapClose[a];
    r.rowA[2] = &A_.gapOpen[a];
    r.scores = scores_[0];
    r.exactGaps = exactGaps_;
    r.profile = &b_->profile;
    r.gapClose = &b_->gapClose;
    r.gapOpen = &b_->gapOpen;
    r.from = from;
    r.tailProfile = b_->tailProfile.data() + from;
    r.tailGapClose = b_->tailGapClose.data() + from;
    r.tailProfileD = doubles_ ? b_->tailProfileD.data() + from : nullptr;
    r.tailGapCloseD = doubles_ ? b_->tailGapCloseD.data() + from : nullptr;
    r.er = ER_.data() + from;
    r.ec = EC_.data() + from;
    r.eo = EO_.data() + from;
    const std::size_t ia = static_cast<std::size_t>(a);
    r.ce = CE_[ia];
    r.oe = OE_[ia];
    r.re = RE_[ia];
    r.ee = EE_;
    for (int t = 0; t < 13; ++t) r.out[t] = out[t];
    (sizeof(Score) == 4 ? rangeKernel32_ : rangeKernel64_)(r);
    return {r.least, r.most};
}

template PairScorer::Range PairScorer::terms<std::int32_t>(int, int, int, std::int32_t* const[13]) const;
template PairScorer::Range PairScorer::terms<std::int64_t>(int, int, int, std::int64_t* const[13]) const;

}  // namespace trirefine
