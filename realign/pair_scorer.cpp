#include "realign/pair_scorer.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <limits>
#include <utility>

#include "core/thread_pool.h"
#include "realign/plane_filler.h"

#if defined(__x86_64__) && defined(__GNUC__) && defined(TRIREFINE_TARGET_CLONES)
#include <immintrin.h>
#endif

namespace trirefine {

// The range kernel is built for the baseline and, on x86-64, for AVX2 and
// AVX-512, chosen like the row kernel (see plane_filler.cpp).
#if defined(__x86_64__) && defined(__GNUC__) && defined(TRIREFINE_TARGET_CLONES)
#define TRIREFINE_X86_RANGE_KERNELS 1
#else
#define TRIREFINE_X86_RANGE_KERNELS 0
#endif
#define RANGE_INLINE inline __attribute__((always_inline))

// The set-up's scaled sums are built for AVX2 and for the baseline, chosen at
// run time (not under ThreadSanitizer, which cannot run the clones' resolver
// before it has started).
#if defined(__x86_64__) && !defined(__AVX2__) && !defined(__SANITIZE_THREAD__)
#define COUNT_SCALE_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define COUNT_SCALE_KERNEL
#endif

// What the range kernels read: the scorer's fixed part (B's counts and
// tails, the tables of A's gap row against B, the scores), set once, and a
// call's row of A and range of B.
struct PairScorer::RangeArgs {
    // The pair scores widened, scores[8 * i + j], and as doubles.
    const std::int64_t* scores;
    const double* scoresD;
    const float* scoresF;
    bool exactGaps;
    bool doubles;  // sums in doubles are exact
    bool floats;   // and in floats
    // B's Profile, GapClose and GapOpen counts: the k-th used code of a
    // table and its counts, the count of row b at column + k x stride + b.
    struct Table {
        int codes;
        const int* code;
        const std::int32_t* column;
        std::size_t stride;
    } table[3];
    // The tails of B's Profile and GapClose rows, as integers and (where the
    // sums are done in doubles) as doubles.
    const std::int64_t* tailProfile;
    const std::int64_t* tailGapClose;
    const double* tailProfileD;
    const double* tailGapCloseD;
    const std::int64_t* er;
    const std::int64_t* ec;
    const std::int64_t* eo;
    std::int64_t ee;
    // Where the sums are done in floats: the tails as floats, and ER, EC
    // and EO in 32 bits.
    const float* tailProfileF;
    const float* tailGapCloseF;
    const std::int32_t* er32;
    const std::int32_t* ec32;
    const std::int32_t* eo32;
};

struct PairScorer::RangeCall {
    int count;
    std::size_t from;
    // Row a's Profile, GapClose and GapOpen rows, reduced by the kernel as
    // left() does, and its gap-row terms.
    const CodeRow* rowA[3];
    std::int64_t ce, oe, re;
    void* out[13];
    std::int64_t least, most;  // set by the kernel
    // A second range with the same row a, or none.
    const RangeArgs* secondArgs;
    RangeCall* second;
};

namespace {

// (The lane types are template parameters: GCC drops vector_size from a
// typedef of a fixed type with a size that depends on N.)
template <typename Score, int N, typename Wide = std::int64_t, typename Count = std::int32_t, typename Real = double>
struct RangeLanes {
    typedef Wide V __attribute__((vector_size(N * sizeof(Wide))));
    typedef Count H __attribute__((vector_size(N * sizeof(Count))));
    typedef Score S __attribute__((vector_size(N * sizeof(Score))));
    typedef Real D __attribute__((vector_size(N * sizeof(Real))));
    // A broadcast written as a shuffle, as in the row kernel (it also lets
    // the compiler take the value straight from memory).
    template <typename X, typename E, int... I>
    static RANGE_INLINE X broadcast(E s, std::integer_sequence<int, I...>) {
        X v{};
        v[0] = s;
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static RANGE_INLINE V all(std::int64_t s) { return broadcast<V>(s, std::make_integer_sequence<int, N>{}); }
    static RANGE_INLINE D allD(double s) { return broadcast<D>(s, std::make_integer_sequence<int, N>{}); }
    template <typename X, typename E>
    static RANGE_INLINE X load(const E* p) {
        X v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    // N counts, widened to 64-bit integers or to doubles.
    static RANGE_INLINE V wide(const std::int32_t* p) { return __builtin_convertvector(load<H>(p), V); }
    static RANGE_INLINE D wideD(const std::int32_t* p) { return __builtin_convertvector(load<H>(p), D); }
    // Sums in doubles, where every sum of the window is an integer below
    // 2^51 (checked by the scorer): exact, and back to 64 bits by the bits of
    // d + 1.5 x 2^52.
    static RANGE_INLINE V exact(D d) {
        const V bits = (V)(d + allD(0x1.8p52));
        return bits - all(0x4338000000000000);
    }
    static RANGE_INLINE void store(void* out, int i, V v) {
        const S s = __builtin_convertvector(v, S);
        std::memcpy(static_cast<Score*>(out) + i, &s, sizeof s);
    }
};

// Sums in floats, M rows of B at a time (sixteen to a 512-bit vector), where
// every partial sum of the window is an integer below 2^24 (checked by the
// scorer): each sum is then exact, and so is its conversion to 32 bits.
template <typename Score, int M>
struct FloatLanes : RangeLanes<Score, M, std::int32_t, std::int32_t, float> {
    using Base = RangeLanes<Score, M, std::int32_t, std::int32_t, float>;
    using F = typename Base::D;
    using I = typename Base::V;
    static RANGE_INLINE F allF(float s) { return Base::allD(s); }
    static RANGE_INLINE F count(const std::int32_t* p) { return Base::wideD(p); }
    static RANGE_INLINE I exact(F f) { return __builtin_convertvector(f, I); }
};

#if TRIREFINE_X86_RANGE_KERNELS
// GCC 12 widens eight 32-bit integers to 64-bit lanes or doubles in two
// halves, and builds a broadcast of a value in memory in two steps rather
// than reading it as the operand of the multiply: the AVX-512 kernel does
// each in one instruction. (Not always inlined: the kernel that calls them
// is built for every target, and the AVX-512 entry point, which is, inlines
// everything it calls.)
#define AVX512_TARGET __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))
#if defined(__clang__)
// Clang refuses calls of AVX-512 helpers that return 512-bit vectors from
// the kernel template, which is built without that target: there the
// AVX-512 kernel takes the generic lanes, which give the same values.
template <typename Score>
using Avx512RangeLanes = RangeLanes<Score, 8>;
template <typename Score>
using Avx512FloatLanes = FloatLanes<Score, 16>;
#else
template <typename Score>
struct Avx512RangeLanes : RangeLanes<Score, 8> {
    using Base = RangeLanes<Score, 8>;
    using typename Base::D;
    using typename Base::V;
    AVX512_TARGET static inline V all(std::int64_t s) { return (V)_mm512_set1_epi64(s); }
    AVX512_TARGET static inline D allD(double s) { return (D)_mm512_set1_pd(s); }
    AVX512_TARGET static inline V wide(const std::int32_t* p) {
        return (V)_mm512_maskz_cvtepi32_epi64(static_cast<__mmask8>(-1),
                                               _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
    AVX512_TARGET static inline D wideD(const std::int32_t* p) {
        return (D)_mm512_maskz_cvtepi32_pd(static_cast<__mmask8>(-1),
                                            _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)));
    }
};
// The float lanes likewise.
template <typename Score>
struct Avx512FloatLanes : FloatLanes<Score, 16> {
    using Base = FloatLanes<Score, 16>;
    using typename Base::F;
    AVX512_TARGET static inline F allF(float s) { return (F)_mm512_set1_ps(s); }
    AVX512_TARGET static inline F count(const std::int32_t* p) {
        return (F)_mm512_maskz_cvtepi32_ps(static_cast<__mmask16>(-1), _mm512_loadu_si512(static_cast<const void*>(p)));
    }
};
#endif
#endif

// Row a of one of A's tables reduced, as left() does: the eight full sums
// (V) and open sums (W, with what a close of b meets in place of code 7),
// and the count of its close entry. E is the type of the sums: 64-bit
// integers, or doubles where they are exact.
template <typename E>
struct Reduced {
    alignas(64) E full[NUM_CODES];
    alignas(64) E open[NUM_CODES];
    E close;
};

template <typename E>
RANGE_INLINE void reduce(const CodeRow& row, const E* scores, const std::int64_t* widened, bool exactGaps,
                         Reduced<E>& out) {
    // Without a branch on the counts: a code without an entry has count 0,
    // which adds nothing but, without the exact accounting, must not add its
    // score against a close either.
    typedef E W __attribute__((vector_size(NUM_CODES * sizeof(E))));
    W sum{};
    std::int64_t closeScores = 0;
    for (int code = 0; code < CODE_CLOSE; ++code) {
        const std::int64_t count = row.count[code];
        W line;
        std::memcpy(&line, scores + NUM_CODES * code, sizeof line);
        sum += line * static_cast<E>(count);
        const std::int64_t againstClose = widened[NUM_CODES * code + CODE_CLOSE];
        if (!exactGaps) closeScores += count != 0 ? againstClose : 0;
        else if (code == CODE_OPEN || code == CODE_EXTEND) closeScores += count * againstClose;
    }
    const std::int64_t count7 = row.count[CODE_CLOSE];
    W line7;
    std::memcpy(&line7, scores + NUM_CODES * CODE_CLOSE, sizeof line7);
    std::memcpy(out.open, &sum, sizeof sum);
    sum += line7 * static_cast<E>(count7);
    std::memcpy(out.full, &sum, sizeof sum);
    out.open[CODE_CLOSE] = static_cast<E>(
        exactGaps ? closeScores + std::int64_t{row.nonClosing} * widened[CODE_CLOSE] +
                        count7 * widened[NUM_CODES * CODE_CLOSE + CODE_CLOSE]
                  : std::int64_t{row.extra} * closeScores);
    out.close = static_cast<E>(count7);
}

// A call's own values, in locals: the stores into the term arrays cannot
// change them. (A table with no code has no column: its pointer is read by
// no loop.)
struct CallValues {
    int n;
    std::size_t from;
    void* out[13];
    PairScorer::RangeArgs::Table bp, bc, bo;
    const std::int32_t *pColumn, *cColumn, *oColumn;
    RANGE_INLINE CallValues(const PairScorer::RangeArgs& r, const PairScorer::RangeCall& call)
        : n(call.count), from(call.from), bp(r.table[0]), bc(r.table[1]), bo(r.table[2]),
          pColumn(bp.codes ? bp.column + from : nullptr), cColumn(bc.codes ? bc.column + from : nullptr),
          oColumn(bo.codes ? bo.column + from : nullptr) {
        for (int t = 0; t < 13; ++t) out[t] = call.out[t];
    }
    // The calls go up along B, a row or so a call, through some twenty
    // arrays at once (B's columns, its tails and the tables of A's gap row
    // against it), more streams than the processor follows by itself: each
    // array's line AHEAD rows past this range is fetched now, for the calls
    // to come. A hint only (it may lie past an array's end). A line holds
    // eight rows or more of every array, so only the calls whose range ends
    // in the first two rows of eight fetch: calls that go up a row or two at
    // a time still fetch each line, and a quarter as often.
    static constexpr int AHEAD = 32;
    template <typename... Arrays>
    RANGE_INLINE void fetchAhead(const Arrays*... arrays) const {
        const std::size_t at = from + static_cast<std::size_t>(n) + AHEAD;
        if (at % 8 >= 2) return;
        for (int k = 0; k < bp.codes; ++k) __builtin_prefetch(pColumn + k * bp.stride + n + AHEAD);
        for (int k = 0; k < bc.codes; ++k) __builtin_prefetch(cColumn + k * bc.stride + n + AHEAD);
        for (int k = 0; k < bo.codes; ++k) __builtin_prefetch(oColumn + k * bo.stride + n + AHEAD);
        (__builtin_prefetch(arrays + at), ...);
    }
};

// What the range kernels do alike with a vector X of terms, lane type E:
// - fold() takes the least and largest of terms RR..EO of the lanes below
//   `count` into least and most (lanes past the range's end take no part,
//   merged by bitwise operations: see the row kernel);
// - finish() writes the zeros after the range's last entry (over what the
//   last vector wrote past it) and sets the call's least and largest.
template <typename X, typename E, int N>
struct RangeEnds {
    static RANGE_INLINE void fold(const X* terms, X lanes, X count, X& least, X& most) {
        const X top = lanes - lanes + std::numeric_limits<E>::max(), bottom = lanes - lanes + std::numeric_limits<E>::min();
        X low = terms[0], high = terms[0];
        for (int t = 1; t < 9; ++t) {
            low = low < terms[t] ? low : terms[t];
            high = high > terms[t] ? high : terms[t];
        }
        const X valid = lanes < count;
        low = (low & valid) | (top & ~valid);
        high = (high & valid) | (bottom & ~valid);
        least = least < low ? least : low;
        most = most > high ? most : high;
    }
    template <typename Score>
    static RANGE_INLINE void finish(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call, void* const* out,
                                    X least, X most) {
        const X zero = least - least;
        static_assert(PairScorer::ZEROED * sizeof(Score) % sizeof(X) == 0, "whole vectors of zeros");
        for (int t = 0; t < 13; ++t) {
            char* const tail = reinterpret_cast<char*>(static_cast<Score*>(out[t]) + call.count);
            for (std::size_t j = 0; j < PairScorer::ZEROED * sizeof(Score); j += sizeof(X)) std::memcpy(tail + j, &zero, sizeof zero);
        }
        std::int64_t lo = std::min({call.ce, call.oe, call.re, r.ee}), hi = std::max({call.ce, call.oe, call.re, r.ee});
        for (int k = 0; k < N; ++k) lo = std::min<std::int64_t>(lo, least[k]), hi = std::max<std::int64_t>(hi, most[k]);
        // One 16-byte store for both: the callers copy them as one pair,
        // which a load from two 8-byte stores waits for (no forwarding).
        typedef std::int64_t Pair __attribute__((vector_size(16)));
        static_assert(offsetof(PairScorer::RangeCall, most) == offsetof(PairScorer::RangeCall, least) + 8,
                      "least and most side by side");
        const Pair both = {lo, hi};
        std::memcpy(&call.least, &both, sizeof both);
    }
};

// N consecutive rows of B at a time, in 64-bit lanes or in doubles; the
// terms are stored converted to Score. Each reduced value of row a is read
// from memory where a count meets it, so that none needs a register of its
// own.
template <typename Score, int N, bool Doubles, typename Lane, typename E>
RANGE_INLINE void rangeTerms(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call, const Reduced<E>& P,
                             const Reduced<E>& C, const Reduced<E>& O) {
    using V = typename Lane::V;
    using A = typename std::conditional<Doubles, typename Lane::D, V>::type;
    const auto splat = [](E v) {
        if constexpr (Doubles) return Lane::allD(v);
        else return Lane::all(v);
    };
    const auto count = [](const std::int32_t* p) {
        if constexpr (Doubles) return Lane::wideD(p);
        else return Lane::wide(p);
    };
    const CallValues v(r, call);
    if constexpr (Doubles) v.fetchAhead(r.tailProfileD, r.tailGapCloseD, r.er, r.ec, r.eo);
    else v.fetchAhead(r.tailProfile, r.tailGapClose, r.er, r.ec, r.eo);
    const V ce = Lane::all(call.ce), oe = Lane::all(call.oe), re = Lane::all(call.re), ee = Lane::all(r.ee);
    const V top = Lane::all(std::numeric_limits<std::int64_t>::max()), bottom = Lane::all(std::numeric_limits<std::int64_t>::min());
    V least = top, most = bottom;
    alignas(64) static constexpr std::int64_t lane[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    const V lanes = Lane::template load<V>(lane);
    for (int i = 0; i < v.n; i += N) {
        A tp, tc;
        if constexpr (Doubles)
            tp = Lane::template load<A>(r.tailProfileD + v.from + i), tc = Lane::template load<A>(r.tailGapCloseD + v.from + i);
        else
            tp = Lane::template load<A>(r.tailProfile + v.from + i), tc = Lane::template load<A>(r.tailGapClose + v.from + i);
        A sRR = tp * splat(P.close), sCR = tp * splat(C.close), sOR = splat(0);
        A sRC = tc * splat(P.close), sRO = splat(0), sOO = splat(0);
        for (int k = 0; k < v.bp.codes; ++k) {
            const A c = count(v.pColumn + k * v.bp.stride + i);
            const int code = v.bp.code[k];
            sRR += c * splat(P.open[code]);
            sCR += c * splat(C.open[code]);
            sOR += c * splat(O.full[code]);
        }
        for (int k = 0; k < v.bc.codes; ++k) sRC += count(v.cColumn + k * v.bc.stride + i) * splat(P.open[v.bc.code[k]]);
        for (int k = 0; k < v.bo.codes; ++k) {
            const A c = count(v.oColumn + k * v.bo.stride + i);
            const int code = v.bo.code[k];
            sRO += c * splat(P.full[code]);
            sOO += c * splat(O.full[code]);
        }
        V RR, CR, OR, RC, RO, OO;
        if constexpr (Doubles) {
            RR = Lane::exact(sRR), CR = Lane::exact(sCR), OR = Lane::exact(sOR);
            RC = Lane::exact(sRC), RO = Lane::exact(sRO), OO = Lane::exact(sOO);
        } else {
            RR = sRR, CR = sCR, OR = sOR, RC = sRC, RO = sRO, OO = sOO;
        }
        const V ER = Lane::template load<V>(r.er + v.from + i), EC = Lane::template load<V>(r.ec + v.from + i),
                EO = Lane::template load<V>(r.eo + v.from + i);
        const V terms[13] = {RR, RC, CR, RO, OR, OO, ER, EC, EO, ce, oe, re, ee};
        for (int t = 0; t < 13; ++t) Lane::store(v.out[t], i, terms[t]);
        RangeEnds<V, std::int64_t, N>::fold(terms, lanes, Lane::all(v.n - i), least, most);
    }
    RangeEnds<V, std::int64_t, N>::template finish<Score>(r, call, v.out, least, most);
}

// Row a reduced, then its terms against the call's range of B and, where
// the call has one, against a second scorer's range (same A, scores,
// accounting and kind of sums).
template <typename Score, int N, bool Doubles, typename Lane = RangeLanes<Score, N>>
RANGE_INLINE void rangeKernel(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call) {
    using E = typename std::conditional<Doubles, double, std::int64_t>::type;
    const E* const scores = [&r] {
        if constexpr (Doubles) return r.scoresD;
        else return r.scores;
    }();
    Reduced<E> P, C, O;
    reduce(*call.rowA[0], scores, r.scores, r.exactGaps, P);
    reduce(*call.rowA[1], scores, r.scores, r.exactGaps, C);
    reduce(*call.rowA[2], scores, r.scores, r.exactGaps, O);
    rangeTerms<Score, N, Doubles, Lane>(r, call, P, C, O);
    if (call.second) rangeTerms<Score, N, Doubles, Lane>(*call.secondArgs, *call.second, P, C, O);
}

// rangeTerms() with sums in floats; the terms (which fit in 32 bits there)
// are compared for the least and the largest in 32-bit lanes.
template <typename Score, int M, typename L>
RANGE_INLINE void rangeTermsF(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call, const Reduced<float>& P,
                              const Reduced<float>& C, const Reduced<float>& O) {
    using F = typename L::F;
    using I = typename L::I;
    const CallValues v(r, call);
    v.fetchAhead(r.tailProfileF, r.tailGapCloseF, r.er32, r.ec32, r.eo32);
    const I ce = L::all(static_cast<std::int32_t>(call.ce)), oe = L::all(static_cast<std::int32_t>(call.oe)),
            re = L::all(static_cast<std::int32_t>(call.re)), ee = L::all(static_cast<std::int32_t>(r.ee));
    const I top = L::all(std::numeric_limits<std::int32_t>::max()), bottom = L::all(std::numeric_limits<std::int32_t>::min());
    I least = top, most = bottom;
    alignas(64) static constexpr std::int32_t lane[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    static_assert(M <= 16, "sixteen lanes at most");
    const I lanes = L::template load<I>(lane);
    for (int i = 0; i < v.n; i += M) {
        const F tp = L::template load<F>(r.tailProfileF + v.from + i), tc = L::template load<F>(r.tailGapCloseF + v.from + i);
        F sRR = tp * L::allF(P.close), sCR = tp * L::allF(C.close), sOR = L::allF(0);
        F sRC = tc * L::allF(P.close), sRO = L::allF(0), sOO = L::allF(0);
        for (int k = 0; k < v.bp.codes; ++k) {
            const F c = L::count(v.pColumn + k * v.bp.stride + i);
            const int code = v.bp.code[k];
            sRR += c * L::allF(P.open[code]);
            sCR += c * L::allF(C.open[code]);
            sOR += c * L::allF(O.full[code]);
        }
        for (int k = 0; k < v.bc.codes; ++k) sRC += L::count(v.cColumn + k * v.bc.stride + i) * L::allF(P.open[v.bc.code[k]]);
        for (int k = 0; k < v.bo.codes; ++k) {
            const F c = L::count(v.oColumn + k * v.bo.stride + i);
            const int code = v.bo.code[k];
            sRO += c * L::allF(P.full[code]);
            sOO += c * L::allF(O.full[code]);
        }
        const I ER = L::template load<I>(r.er32 + v.from + i), EC = L::template load<I>(r.ec32 + v.from + i),
                EO = L::template load<I>(r.eo32 + v.from + i);
        const I terms[13] = {L::exact(sRR), L::exact(sRC), L::exact(sCR), L::exact(sRO), L::exact(sOR), L::exact(sOO),
                             ER, EC, EO, ce, oe, re, ee};
        for (int t = 0; t < 13; ++t) L::store(v.out[t], i, terms[t]);
        RangeEnds<I, std::int32_t, M>::fold(terms, lanes, L::all(v.n - i), least, most);
    }
    RangeEnds<I, std::int32_t, M>::template finish<Score>(r, call, v.out, least, most);
}

// rangeKernel() with sums in floats.
template <typename Score, int M, typename Lane = FloatLanes<Score, M>>
RANGE_INLINE void rangeKernelF(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call) {
    Reduced<float> P, C, O;
    reduce(*call.rowA[0], r.scoresF, r.scores, r.exactGaps, P);
    reduce(*call.rowA[1], r.scoresF, r.scores, r.exactGaps, C);
    reduce(*call.rowA[2], r.scoresF, r.scores, r.exactGaps, O);
    rangeTermsF<Score, M, Lane>(r, call, P, C, O);
    if (call.second) rangeTermsF<Score, M, Lane>(*call.secondArgs, *call.second, P, C, O);
}

template <typename Score>
void baselineRange(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call) {
    if (r.floats) rangeKernelF<Score, 4>(r, call);
    else if (r.doubles) rangeKernel<Score, 2, true>(r, call);
    else rangeKernel<Score, 2, false>(r, call);
}
#if TRIREFINE_X86_RANGE_KERNELS
template <typename Score>
__attribute__((target("avx2"))) void avx2Range(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call) {
    if (r.floats) rangeKernelF<Score, 8>(r, call);
    else if (r.doubles) rangeKernel<Score, 4, true>(r, call);
    else rangeKernel<Score, 4, false>(r, call);
}
template <typename Score>
AVX512_TARGET __attribute__((flatten)) void avx512Range(const PairScorer::RangeArgs& r, PairScorer::RangeCall& call) {
    if (r.floats) rangeKernelF<Score, 16, Avx512FloatLanes<Score>>(r, call);
    else if (r.doubles) rangeKernel<Score, 8, true, Avx512RangeLanes<Score>>(r, call);
    else rangeKernel<Score, 8, false, Avx512RangeLanes<Score>>(r, call);
}
#endif

template <typename Score>
void (*rangeKernelFor(KernelIsa isa))(const PairScorer::RangeArgs&, PairScorer::RangeCall&) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
#if TRIREFINE_X86_RANGE_KERNELS
    if (isa == KernelIsa::Avx512) return avx512Range<Score>;
    if (isa == KernelIsa::Avx2) return avx2Range<Score>;
#endif
    return baselineRange<Score>;
}

// Lanes past the last row of a table read zeros.
constexpr std::size_t RANGE_PAD = 16;

// to[b] += count[b] x v for b < rows; with 32-bit multiplies where v fits
// in 32 bits (the same sums), which vectorise without 64-bit multiplies.
COUNT_SCALE_KERNEL void addScaled(std::int64_t* __restrict to, const std::int32_t* __restrict count, std::size_t rows,
                                  std::int64_t v) {
    if (v == static_cast<std::int32_t>(v)) {
        const std::int32_t v32 = static_cast<std::int32_t>(v);
        for (std::size_t b = 0; b < rows; ++b) to[b] += std::int64_t{count[b]} * v32;
        return;
    }
    for (std::size_t b = 0; b < rows; ++b) to[b] += count[b] * v;
}

}  // namespace

template <typename RowTail>
std::int64_t PairScorer::Counts::build(const GroupProfiles& group, ProfileKind kind, int length,
                                      const RowTail& rowTail) {
    // A first pass over the rows finds the codes used and the largest row
    // weight (and tells rowTail every row); the second counts each used
    // code into a column of its own. Columns for unused codes are never
    // allocated: a scorer lives for the whole window, beside its trace.
    unsigned used = 0;
    std::int64_t weight = 0;
    for (int b = 0; b <= length; ++b) {
        const CodeRow row = group.codeRow(kind, b);
        std::int64_t sum = std::abs(std::int64_t{row.extra}) + std::abs(std::int64_t{row.nonClosing});
        for (int c = 0; c < NUM_CODES; ++c) {
            used |= static_cast<unsigned>(row.count[c] != 0) << c;
            sum += std::abs(std::int64_t{row.count[c]});
        }
        weight = std::max(weight, sum);
        rowTail(b, row);
    }
    codes = 0;
    for (int c = 0; c < NUM_CODES; ++c) {
        code[c] = 0;
        if (used >> c & 1) code[codes++] = c;
    }
    stride = static_cast<std::size_t>(length + 1) + RANGE_PAD;
    column.assign(static_cast<std::size_t>(codes) * stride, 0);
    std::int32_t* const byCode = column.data();
    if (group.counts) {
        for (int k = 0; k < codes; ++k)
            group.counts->codeColumn(kind, code[k], length, byCode + static_cast<std::size_t>(k) * stride);
        return weight;
    }
    for (int b = 0; b <= length; ++b) {
        const CodeRow row = group.codeRow(kind, b);
        for (int k = 0; k < codes; ++k)
            byCode[static_cast<std::size_t>(k) * stride + static_cast<std::size_t>(b)] = row.count[code[k]];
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

PairScorer::Right PairScorer::right(const CodeRow& row) const {
    // As right() of the row's list, whose entries are in code order: the
    // first is the lowest code with a count.
    Right r{};
    const auto& fromClose = pairScores_[CODE_CLOSE];
    r.close = row.count[CODE_CLOSE];
    if (exactGaps_) {
        r.tail = std::int64_t{row.nonClosing} * fromClose[CODE_A] +
                 std::int64_t{row.count[CODE_OPEN]} * fromClose[CODE_OPEN] +
                 std::int64_t{row.count[CODE_EXTEND]} * fromClose[CODE_EXTEND];
        return r;
    }
    if (row.extra == 0) return r;
    bool first = true;
    for (int c = 0; c < CODE_CLOSE; ++c) {
        if (row.count[c] == 0) continue;
        r.tail += (first ? std::int64_t{row.extra} : std::int64_t{row.count[c]}) * fromClose[static_cast<std::size_t>(c)];
        first = false;
    }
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
std::int64_t bilinearAndWeight(const std::int64_t* v, const CodeRow& row, std::int64_t& weight) {
    std::int64_t sum = 0, w = std::abs(std::int64_t{row.extra}) + std::abs(std::int64_t{row.nonClosing});
    for (int code = 0; code < NUM_CODES; ++code) {
        sum += row.count[code] * v[code];
        w += std::abs(std::int64_t{row.count[code]});
    }
    weight = std::max(weight, w);
    return sum;
}

}  // namespace

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
                       const PairScores& pairScores, bool exactGaps, KernelIsa isa, Sums sums, ThreadPool* pool,
                       int threads)
    : PairScorer(A, lengthA, B, lengthB, pairScores, exactGaps, InParts{}) {
    // B's three tables, each with its tails, apart from the others.
    runParts(pool, threads, B_PARTS, [&](int table) { buildPart(1 + table); });
    buildPart(0);
    finish(isa, sums);
}

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const PairScorer& sameB, KernelIsa isa,
                       Sums sums)
    : PairScorer(A, lengthA, sameB, InParts{}) {
    buildPart(0);
    finish(isa, sums);
}

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const GroupProfiles& B, int lengthB,
                       const PairScores& pairScores, bool exactGaps, InParts)
    : A_(A), B_(B), pairScores_(pairScores), exactGaps_(exactGaps), lengthA_(lengthA), lengthB_(lengthB) {
    auto side = std::make_shared<BSide>();
    const std::size_t rowsB = static_cast<std::size_t>(lengthB) + 1;
    side->tailProfile.assign(rowsB + RANGE_PAD, 0);
    side->tailGapClose.assign(rowsB + RANGE_PAD, 0);
    ownSide_ = side.get();
    b_ = std::move(side);
}

PairScorer::PairScorer(const GroupProfiles& A, int lengthA, const PairScorer& sameB, InParts)
    : A_(A), B_(sameB.B_), pairScores_(sameB.pairScores_), exactGaps_(sameB.exactGaps_), lengthA_(lengthA),
      lengthB_(sameB.lengthB_), b_(sameB.b_) {}

void PairScorer::buildPart(int part) {
    if (part == 0) {
        gapRowTerms();
        return;
    }
    const GroupProfiles& B = B_;
    const int lengthB = lengthB_;
    BSide& side = *ownSide_;
    std::int64_t* const tailProfile = side.tailProfile.data();
    std::int64_t* const tailGapClose = side.tailGapClose.data();
    if (part == 1) {
        side.weights[0] = side.profile.build(B, ProfileKind::Profile, lengthB, [](int, const CodeRow&) {});
    } else if (part == 4) {
        for (int b = 0; b <= lengthB; ++b)
            tailProfile[b] = B.counts ? right(B.codeRow(ProfileKind::Profile, b)).tail : right(B.profile[b]).tail;
        side.tailProfileD.assign(side.tailProfile.begin(), side.tailProfile.end());
    } else if (part == 2) {
        side.weights[1] = side.gapClose.build(B, ProfileKind::GapClose, lengthB, [&](int b, const CodeRow& row) {
            tailGapClose[b] = B.counts ? right(row).tail : right(B.gapClose[b]).tail;
        });
        side.tailGapCloseD.assign(side.tailGapClose.begin(), side.tailGapClose.end());
    } else {
        side.weights[2] = side.gapOpen.build(B, ProfileKind::GapOpen, lengthB, [](int, const CodeRow&) {});
    }
}

void PairScorer::gapRowTerms() {
    const GroupProfiles& A = A_;
    const GroupProfiles& B = B_;
    const PairScores& pairScores = pairScores_;
    const int lengthA = lengthA_;
    // score2 against a gap row, as a bilinear form: B's gap row reduced
    // the other way round.
    const int E = GAP_PROFILE_ROW;
    std::int64_t gapB[NUM_CODES] = {};
    const ProfileRow rowE = B.row(ProfileKind::Profile, E);
    for (int l = 0; l < NUM_CODES && rowE.count[l] != 0; ++l)
        for (int c = 0; c < NUM_CODES; ++c)
            gapB[c] += std::int64_t{rowE.count[l]} * pairScores[static_cast<std::size_t>(c)][static_cast<std::size_t>(rowE.code[l])];
    const std::size_t rowsA = static_cast<std::size_t>(lengthA) + 1;
    CE_.resize(rowsA);
    OE_.resize(rowsA);
    RE_.resize(rowsA);
    std::int64_t weightA = weightOf(A.row(ProfileKind::Profile, E));
    for (int a = 0; a <= lengthA; ++a) {
        const std::size_t i = static_cast<std::size_t>(a);
        CodeRow rows[3];
        A.codeRows(a, rows);
        CE_[i] = bilinearAndWeight(gapB, rows[1], weightA);
        OE_[i] = bilinearAndWeight(gapB, rows[2], weightA);
        RE_[i] = bilinearAndWeight(gapB, rows[0], weightA);
    }
    weightA_ = weightA;
}

void PairScorer::finish(KernelIsa isa, Sums sums) {
    ownSide_ = nullptr;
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
    // A's gap row reduced once (left).
    const int E = GAP_PROFILE_ROW;
    const ProfileRow gapRowA = A.row(ProfileKind::Profile, E);
    const Left gapA = left(gapRowA);
    const ProfileRow rowE = B.row(ProfileKind::Profile, E);
    const std::size_t rowsB = static_cast<std::size_t>(lengthB) + 1;
    const std::int64_t weightB = std::max({b_->weights[0], b_->weights[1], b_->weights[2], weightOf(rowE)});
    const std::int64_t weightA = weightA_;
    // A's gap row against every row of B, from B's counts code by code.
    const auto againstGapA = [&](std::vector<std::int64_t>& out, const Counts& counts) {
        out.assign(rowsB + RANGE_PAD, 0);
        std::int64_t* const to = out.data();
        for (int k = 0; k < counts.codes; ++k)
            addScaled(to, counts.column.data() + static_cast<std::size_t>(k) * counts.stride, rowsB,
                      gapA.full[counts.code[k]]);
    };
    againstGapA(ER_, b_->profile);
    againstGapA(EC_, b_->gapClose);
    againstGapA(EO_, b_->gapOpen);
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j) scores_[i][j] = pairScores[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)];
    EE_ = score2(gapRowA, rowE, pairScores);

    // Sums in doubles (floats) are exact when every partial sum of a term is
    // an integer below 2^51 (2^24). A term's partial sums are bounded by 9 x
    // (A's largest row weight) x (B's) x the largest score; a margin of 64.
    double score = 1;
    for (const auto& row : pairScores)
        for (const std::int32_t v : row) score = std::max(score, std::abs(static_cast<double>(v)));
    const double bound = 64 * static_cast<double>(weightA) * static_cast<double>(weightB) * score;
    sums_ = sums == Sums::Floats && bound < 0x1p24    ? Sums::Floats
            : sums != Sums::Integers && bound < 0x1p51 ? Sums::Doubles
                                                       : Sums::Integers;
    if (sums_ == Sums::Floats) {
        tailProfileF_.assign(b_->tailProfile.begin(), b_->tailProfile.end());
        tailGapCloseF_.assign(b_->tailGapClose.begin(), b_->tailGapClose.end());
        ER32_.assign(ER_.begin(), ER_.end());
        EC32_.assign(EC_.begin(), EC_.end());
        EO32_.assign(EO_.begin(), EO_.end());
    }
    setRange();
}

PairScorer::~PairScorer() = default;

void PairScorer::setRange() {
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j) scoresD_[i][j] = static_cast<double>(scores_[i][j]);
    for (int i = 0; i < NUM_CODES; ++i)
        for (int j = 0; j < NUM_CODES; ++j) scoresF_[i][j] = static_cast<float>(scores_[i][j]);
    auto r = std::make_unique<RangeArgs>();
    r->scores = scores_[0];
    r->scoresD = scoresD_[0];
    r->scoresF = scoresF_[0];
    r->exactGaps = exactGaps_;
    r->doubles = sums_ == Sums::Doubles;
    r->floats = sums_ == Sums::Floats;
    const Counts* const tables[3] = {&b_->profile, &b_->gapClose, &b_->gapOpen};
    for (int t = 0; t < 3; ++t)
        r->table[t] = {tables[t]->codes, tables[t]->code, tables[t]->column.data(), tables[t]->stride};
    r->tailProfile = b_->tailProfile.data();
    r->tailGapClose = b_->tailGapClose.data();
    r->tailProfileD = b_->tailProfileD.data();
    r->tailGapCloseD = b_->tailGapCloseD.data();
    r->er = ER_.data();
    r->ec = EC_.data();
    r->eo = EO_.data();
    r->ee = EE_;
    r->tailProfileF = tailProfileF_.data();
    r->tailGapCloseF = tailGapCloseF_.data();
    r->er32 = ER32_.data();
    r->ec32 = EC32_.data();
    r->eo32 = EO32_.data();
    range_ = std::move(r);
}

void PairScorer::prefetchRowsAfter(int a) const {
    // The fillers ask for A's rows in order, each after a while of other
    // work that evicts them: the counts of a row a few on are asked for now.
    constexpr int AHEAD = 4;
    if (A_.counts && a + AHEAD <= A_.counts->counted()) __builtin_prefetch(A_.counts->position(a + AHEAD));
}

PairScorer::LeftRows PairScorer::left(int a) const {
    return {left(A_.row(ProfileKind::Profile, a)), left(A_.row(ProfileKind::GapClose, a)),
            left(A_.row(ProfileKind::GapOpen, a))};
}

PairTerms PairScorer::terms(const LeftRows& rowA, int a, int b) const {
    const std::size_t ia = static_cast<std::size_t>(a), ib = static_cast<std::size_t>(b);
    const ProfileRow bp = B_.row(ProfileKind::Profile, b);
    const ProfileRow bc = B_.row(ProfileKind::GapClose, b);
    const ProfileRow bo = B_.row(ProfileKind::GapOpen, b);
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
    const std::size_t ia = static_cast<std::size_t>(a);
    RangeCall call;
    call.count = hi - lo + 1;
    call.from = static_cast<std::size_t>(lo);
    CodeRow rowsA[3];
    A_.codeRows(a, rowsA);
    prefetchRowsAfter(a);
    for (int t = 0; t < 3; ++t) call.rowA[t] = &rowsA[t];
    call.ce = CE_[ia];
    call.oe = OE_[ia];
    call.re = RE_[ia];
    fetchGapTermsAhead(ia);
    for (int t = 0; t < 13; ++t) call.out[t] = out[t];
    call.secondArgs = nullptr;
    call.second = nullptr;
    (sizeof(Score) == 4 ? rangeKernel32_ : rangeKernel64_)(*range_, call);
    return {call.least, call.most};
}

template <typename Score>
std::pair<PairScorer::Range, PairScorer::Range> PairScorer::terms(int a, int lo, int hi, Score* const out[13],
                                                                  const PairScorer& other, int lo2, int hi2,
                                                                  Score* const out2[13]) const {
    assert(&A_.profile == &other.A_.profile && A_.counts == other.A_.counts && &pairScores_ == &other.pairScores_ && exactGaps_ == other.exactGaps_);
    if (sums_ != other.sums_ || rangeKernel32_ != other.rangeKernel32_)
        return {terms(a, lo, hi, out), other.terms(a, lo2, hi2, out2)};
    assert(0 <= lo && lo <= hi && hi <= lengthB_ && 0 <= lo2 && lo2 <= hi2 && hi2 <= other.lengthB_);
    const std::size_t ia = static_cast<std::size_t>(a);
    RangeCall call, second;
    CodeRow rowsA[3];
    A_.codeRows(a, rowsA);
    prefetchRowsAfter(a);
    for (RangeCall* c : {&call, &second}) {
        for (int t = 0; t < 3; ++t) c->rowA[t] = &rowsA[t];
        c->secondArgs = nullptr;
        c->second = nullptr;
    }
    call.count = hi - lo + 1;
    call.from = static_cast<std::size_t>(lo);
    call.ce = CE_[ia];
    call.oe = OE_[ia];
    call.re = RE_[ia];
    fetchGapTermsAhead(ia);
    other.fetchGapTermsAhead(ia);
    second.count = hi2 - lo2 + 1;
    second.from = static_cast<std::size_t>(lo2);
    second.ce = other.CE_[ia];
    second.oe = other.OE_[ia];
    second.re = other.RE_[ia];
    for (int t = 0; t < 13; ++t) call.out[t] = out[t], second.out[t] = out2[t];
    call.secondArgs = other.range_.get();
    call.second = &second;
    (sizeof(Score) == 4 ? rangeKernel32_ : rangeKernel64_)(*range_, call);
    return {Range{call.least, call.most}, Range{second.least, second.most}};
}

template PairScorer::Range PairScorer::terms<std::int32_t>(int, int, int, std::int32_t* const[13]) const;
template PairScorer::Range PairScorer::terms<std::int64_t>(int, int, int, std::int64_t* const[13]) const;
template std::pair<PairScorer::Range, PairScorer::Range> PairScorer::terms<std::int32_t>(
    int, int, int, std::int32_t* const[13], const PairScorer&, int, int, std::int32_t* const[13]) const;
template std::pair<PairScorer::Range, PairScorer::Range> PairScorer::terms<std::int64_t>(
    int, int, int, std::int64_t* const[13], const PairScorer&, int, int, std::int64_t* const[13]) const;

}  // namespace trirefine
