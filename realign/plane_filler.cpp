#include "realign/plane_filler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>

#include "realign/score_bound.h"

namespace trirefine {

// The kernel is built for the baseline and, on x86-64, for AVX2 and AVX-512
// (chosen at run time by the processor's features, no ifunc needed) where
// the build allows run-time dispatch (TRIREFINE_TARGET_CLONES; off, the
// baseline alone). Its lane helpers are always inlined into the per-target
// functions, so none of them is an ABI boundary (the build passes -Wno-psabi
// for this file).
#if defined(__x86_64__) && defined(__GNUC__) && defined(TRIREFINE_TARGET_CLONES)
#define TRIREFINE_X86_KERNELS 1
#else
#define TRIREFINE_X86_KERNELS 0
#endif
#define LANE_INLINE inline __attribute__((always_inline))

template <typename Score>
struct PlaneFiller<Score>::RowArgs {
    int count;
    // Each state's score of the plane and of the plane before, and where the
    // row's first cell and the cells it reads lie in them.
    Score* const* cur;
    const Score* const* prev;
    std::int64_t here, up;          // (x, y, z), (x, y-1, z)
    std::int64_t prevUp, prevHere;  // (x-1, y-1, z), (x-1, y, z)
    // The XZ and YZ terms of the row's first cell: xz[t] + xzAt, yz[t] + yzAt.
    const Score* const* xz;
    const Score* const* yz;
    std::int64_t xzAt, yzAt;
    // The row's XY terms: term t at xy[t x xyStride] (one base in place of
    // thirteen pointers, which the kernel would keep in registers).
    const Score* xy;
    std::size_t xyStride;
    TraceCode* codes;  // the row's trace codes
    std::int64_t room;  // the plane's codes from the row's first on
    bool origin;        // the row starts at the origin
    Score ceiling;      // 32-bit: the plane's
};

// Rows from..to - 1 of plane x (row k is y = ylo + k), each with its
// RowArgs set up, the row kernel and its codes into the trace.
template <typename Score>
struct PlaneFiller<Score>::RowsArgs {
    int x, ylo, from, to;
    const int* zlo;
    const int* zhi;
    const Plane* cur;
    const Plane* prev;
    Score* const* curAt;  // each state's scores of the two planes
    const Score* const* prevAt;
    const TermRow* xy;
    const TermRow* xz;
    const TermRow* const* yz;
    TraceCode* planeCodes;         // the plane's trace codes
    const std::int64_t* rowCodes;  // where each row's codes start in them
    std::int64_t planeCells;       // the plane's shell cells
    // 32-bit: the least value above the ceiling and the greatest value that
    // the rows store, folded into low and high.
    Score ceiling;
    Score* low;
    Score* high;
};

namespace {

enum Term { RR, RC, CR, RO, OR, OO, ER, EC, EO, CE, OE, RE, EE };

// 32-bit scores: the value below which the fill raises every value, and the
// range kept free for sums on either side of the values.
constexpr std::int32_t UNREACHABLE_32 = -(1 << 30);
constexpr std::int64_t ROOM = std::int64_t{1} << 29;

template <typename T>
constexpr T unreachableOf() {
    return sizeof(T) == 4 ? static_cast<T>(UNREACHABLE_32) : static_cast<T>(UNREACHABLE_SCORE);
}
// Shifted into the lanes below a row's first cell by the prefix scan of
// state Z: any value no greater than the stored cell before the row.
template <typename T>
constexpr T noneOf() {
    return sizeof(T) == 4 ? static_cast<T>(UNREACHABLE_32) : static_cast<T>(ScoreRule<std::int64_t>::NEUTRAL);
}

template <typename T, int N>
struct Lanes {
    typedef T V __attribute__((vector_size(N * sizeof(T))));

    static LANE_INLINE V load(const T* p) {
        V v;
        std::memcpy(&v, p, sizeof v);
        return v;
    }
    static LANE_INLINE void store(T* p, V v) { std::memcpy(p, &v, sizeof v); }
    // The lanes of v narrowed to trace codes, N of them.
    static LANE_INLINE void storeCodes(TraceCode* p, V v) {
        typedef TraceCode C __attribute__((vector_size(N * sizeof(TraceCode))));
        const C c = __builtin_convertvector(v, C);
        std::memcpy(p, &c, sizeof c);
    }
    // The last lane of `before`, then the lanes of v but its last.
    template <int... I>
    static LANE_INLINE V lastThen(V before, V v, std::integer_sequence<int, I...>) {
        return __builtin_shufflevector(before, v, N - 1, (N + I)...);
    }
    static LANE_INLINE V lastIn(V before, V v) { return lastThen(before, v, std::make_integer_sequence<int, N - 1>{}); }
    template <int... I>
    static LANE_INLINE V lastBroadcast(V v, std::integer_sequence<int, I...>) {
        return __builtin_shufflevector(v, v, ((void)I, N - 1)...);
    }
    static LANE_INLINE V lastOf(V v) { return lastBroadcast(v, std::make_integer_sequence<int, N>{}); }
    // A broadcast written as a shuffle: `V{} + s` in a loop is built lane by
    // lane by some compilers.
    template <int... I>
    static LANE_INLINE V broadcast(T s, std::integer_sequence<int, I...>) {
        V v{};
        v[0] = s;
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static LANE_INLINE V splat(T s) { return broadcast(s, std::make_integer_sequence<int, N>{}); }
    // *p in every lane, from a vector load at p (one broadcast from memory,
    // where a value taken to a register first costs several instructions):
    // p[0..N - 1] must be readable, as in a term row, zeros past its end.
    template <int... I>
    static LANE_INLINE V firstOf(V v, std::integer_sequence<int, I...>) {
        return __builtin_shufflevector(v, v, ((void)I, 0)...);
    }
    static LANE_INLINE V splatAt(const T* p) { return firstOf(load(p), std::make_integer_sequence<int, N>{}); }
    static LANE_INLINE V maxv(V a, V b) { return a > b ? a : b; }
    static LANE_INLINE V minv(V a, V b) { return a < b ? a : b; }
    // Folds v into low (the least lane value above ceiling) and high.
    static LANE_INLINE void fold(V v, V ceiling, V& low, V& high) {
        low = v > ceiling ? minv(low, v) : low;
        high = maxv(high, v);
    }
    // The lanes below `count` all ones, the others zero. Partial vectors are
    // merged with these by bitwise operations: a comparison kept in a vector
    // for several selections is split into single lanes by some compilers.
    static LANE_INLINE V first(int count) {
        alignas(64) static constexpr T ramp[32] = {T(-1), T(-1), T(-1), T(-1), T(-1), T(-1), T(-1), T(-1),
                                                     T(-1), T(-1), T(-1), T(-1), T(-1), T(-1), T(-1), T(-1)};
        static_assert(N <= 16, "sixteen lanes at most");
        return load(ramp + 16 - count);
    }
    static LANE_INLINE V merge(V fresh, V v, V old) { return (v & fresh) | (old & ~fresh); }
    // fold() for the lanes in `fresh` only.
    static LANE_INLINE void fold(V v, V fresh, V ceiling, V& low, V& high) {
        fold(merge(fresh, v, splat(std::numeric_limits<T>::min())), ceiling, low, high);
    }
    // The lanes of v moved up by K, lanes of `fill` entering at the bottom.
    template <int K, int... I>
    static LANE_INLINE V shifted(V v, V fill, std::integer_sequence<int, I...>) {
        return __builtin_shufflevector(v, fill, (I < K ? N + I : I - K)...);
    }
    template <int K>
    static LANE_INLINE V shiftIn(V v, V fill) {
        return shifted<K>(v, fill, std::make_integer_sequence<int, N>{});
    }

    // The vector forms of max4 and max7, lane by lane; the winner's number
    // is shifted into code. The scan's best is the largest candidate, and its
    // winner the last of c, d, ... equal to it, or else b where b > a, or
    // else a: the largest is taken by a tree of maxima, and the comparisons
    // with it do not wait on one another.
    static LANE_INLINE V max4v(V a, V b, V c, V d, V& code) {
        const V best = maxv(maxv(a, b), maxv(c, d));
        V winner = b > a ? splat(1) : splat(0);
        winner = c == best ? splat(2) : winner;
        winner = d == best ? splat(3) : winner;
        code = (code << 2) | winner;
        return best;
    }
    static LANE_INLINE V max7v(V a, V b, V c, V d, V e, V f, V g, V& code) {
        const V best = maxv(maxv(maxv(a, b), maxv(c, d)), maxv(maxv(e, f), g));
        V winner = b > a ? splat(2) : splat(1);
        winner = c == best ? splat(3) : winner;
        winner = d == best ? splat(4) : winner;
        winner = e == best ? splat(5) : winner;
        winner = f == best ? splat(6) : winner;
        winner = g == best ? splat(7) : winner;
        code = winner;
        return best;
    }
    // One step of the max-plus prefix scan over lanes (below), distance K.
    template <int K>
    static LANE_INLINE void scanStep(V& m, V& sum) {
        if constexpr (K < N) {
            m = maxv(m, shiftIn<K>(m, splat(noneOf<T>())) + sum);
            sum = sum + shiftIn<K>(sum, splat(0));
        }
    }
};

// One row, N cells at a time: states XYZ, YZ, Y, XY, X and XZ, then Z, each
// vector of cells finished before the next. Each candidate is the stored
// score of state From at the state's predecessor cell plus its pair terms
// (the tables in fillPlane). The row's 32-bit values are folded into low
// and high, which the caller reduces.
template <typename T, int N>
LANE_INLINE void rowKernel(const typename PlaneFiller<T>::RowArgs& r, typename Lanes<T, N>::V& low,
                           typename Lanes<T, N>::V& high) {
    using L = Lanes<T, N>;
    using V = typename L::V;
    constexpr int TERMS = PlaneFiller<T>::TERMS;
    constexpr bool track = sizeof(T) == 4;
    const V ceiling = L::splat(r.ceiling);
    V xy[TERMS];
    // The rows' two kernels (inlined side by side) each take their terms
    // from their own copy of the bases: the compiler would otherwise compute
    // the terms' addresses once, before the choice of kernel, and keep all
    // of them in vector registers until the kernel reads them.
    const T* xyTerms = r.xy;
    const T* const* xzTerms = r.xz;
    const T* const* yzTerms = r.yz;
    asm("" : "+r"(xyTerms), "+r"(xzTerms), "+r"(yzTerms));
    for (int t = 0; t < TERMS; ++t) xy[t] = L::splatAt(xyTerms + t * r.xyStride);

    // State Z reads states XYZ, YZ, XZ and Z of the cell before it: for the
    // row's first vector the cell before the row, outside the shell and so
    // unreachable, then the last lane of the vector before.
    const V unreachable = L::splat(unreachableOf<T>());
    V before[NUM_STATES + 1];
    for (const int s : {XYZ, YZ, XZ, Z}) before[s] = unreachable;

    // XZ's and YZ's terms CE, OE, RE and EE read A's row against B's gap
    // row: one value over the row, read at its first entry. Seven
    // candidates have only such terms and XY's, which their sums take once
    // per row.
    V xz[TERMS], yz[TERMS];
    for (const int t : {CE, OE, RE, EE}) xz[t] = L::splatAt(xzTerms[t]), yz[t] = L::splatAt(yzTerms[t]);
    const V yFromY = xy[ER] + xz[EE] + yz[RE], yFromXY = xy[OR] + xz[OE] + yz[RE];
    const V xyFromXY = xy[RR] + xz[RE] + yz[RE], xyFromY = xy[CR] + xz[CE] + yz[RE], xyFromX = xy[RC] + xz[RE] + yz[CE];
    const V xFromX = xy[RE] + xz[RE] + yz[EE], xFromXY = xy[RO] + xz[RE] + yz[OE];

    for (int i = 0; i < r.count; i += N) {
        for (int t = RR; t <= EO; ++t) {
            xz[t] = L::load(xzTerms[t] + r.xzAt + i);
            yz[t] = L::load(yzTerms[t] + r.yzAt + i);
        }
        V p[NUM_STATES + 1];
        V result[NUM_STATES + 1];
        V code;

        for (int s = XYZ; s <= Z; ++s) p[s] = L::load(r.prev[s] + r.prevUp + i - 1);
        result[XYZ] = L::max7v(p[XYZ] + xy[RR] + xz[RR] + yz[RR], p[YZ] + xy[CR] + xz[CR] + yz[RR],
                               p[Y] + xy[CR] + xz[RR] + yz[RC], p[XY] + xy[RR] + xz[RC] + yz[RC],
                               p[X] + xy[RC] + xz[RC] + yz[RR], p[XZ] + xy[RC] + xz[RR] + yz[CR],
                               p[Z] + xy[RR] + xz[CR] + yz[CR], code);

        const V upLeft[4] = {L::load(r.cur[XYZ] + r.up + i - 1), L::load(r.cur[YZ] + r.up + i - 1),
                             L::load(r.cur[Z] + r.up + i - 1), L::load(r.cur[Y] + r.up + i - 1)};
        result[YZ] = L::max4v(upLeft[0] + xy[OR] + xz[OR] + yz[RR], upLeft[1] + xy[ER] + xz[ER] + yz[RR],
                              upLeft[2] + xy[EC] + xz[ER] + yz[CR], upLeft[3] + xy[ER] + xz[EC] + yz[RC], code);

        result[Y] = L::max4v(L::load(r.cur[XYZ] + r.up + i) + xy[OR] + xz[OO] + yz[RO],
                             L::load(r.cur[Y] + r.up + i) + yFromY,
                             L::load(r.cur[YZ] + r.up + i) + xy[ER] + xz[EO] + yz[RO],
                             L::load(r.cur[XY] + r.up + i) + yFromXY, code);

        result[XY] = L::max4v(L::load(r.prev[XYZ] + r.prevUp + i) + xy[RR] + xz[RO] + yz[RO],
                              L::load(r.prev[XY] + r.prevUp + i) + xyFromXY,
                              L::load(r.prev[Y] + r.prevUp + i) + xyFromY,
                              L::load(r.prev[X] + r.prevUp + i) + xyFromX, code);

        result[X] = L::max4v(L::load(r.prev[XYZ] + r.prevHere + i) + xy[RO] + xz[RO] + yz[OO],
                             L::load(r.prev[X] + r.prevHere + i) + xFromX,
                             L::load(r.prev[XY] + r.prevHere + i) + xFromXY,
                             L::load(r.prev[XZ] + r.prevHere + i) + xy[RE] + xz[RO] + yz[EO], code);

        result[XZ] = L::max4v(L::load(r.prev[XYZ] + r.prevHere + i - 1) + xy[RO] + xz[RR] + yz[OR],
                              L::load(r.prev[XZ] + r.prevHere + i - 1) + xy[RE] + xz[RR] + yz[ER],
                              L::load(r.prev[X] + r.prevHere + i - 1) + xy[RE] + xz[RC] + yz[EC],
                              L::load(r.prev[Z] + r.prevHere + i - 1) + xy[CE] + xz[CR] + yz[ER], code);

        if constexpr (track)
            for (int s = XYZ; s <= XZ; ++s) result[s] = L::maxv(result[s], L::splat(UNREACHABLE_32));

        // The origin's cell scores 0 in every state, with code 0. State Z's
        // scan then starts from it: its lane gets m = 0 and t = 0 after a
        // carry that loses to it.
        const bool origin = r.origin && i == 0;
        const V one = L::first(1), zero = L::splat(0);
        if (origin) {
            for (int s = XYZ; s <= XZ; ++s) result[s] = L::merge(one, zero, result[s]);
            before[Z] = L::splat(noneOf<T>());
        }

        // State Z. With its other three candidates folded into m,
        // Z(i) = max(m(i), Z(i-1) + t(i)): a max-plus recurrence that a
        // prefix scan over the lanes solves exactly, the pair (m, t) of a run
        // of cells composing as (max(m2, m1 + t2), t1 + t2). Knowing Z(i-1),
        // max4v then makes the same choice as cell by cell.
        const V a = L::lastIn(before[XYZ], result[XYZ]) + xy[OO] + xz[OR] + yz[OR];
        const V c = L::lastIn(before[YZ], result[YZ]) + xy[EO] + xz[ER] + yz[OR];
        const V d = L::lastIn(before[XZ], result[XZ]) + xy[OE] + xz[OR] + yz[ER];
        const V t = xy[EE] + xz[ER] + yz[ER];
        V m = L::maxv(a, L::maxv(c, d)), sum = t;
        if constexpr (track) m = L::maxv(m, L::splat(UNREACHABLE_32));
        if (origin) m = L::merge(one, zero, m), sum = L::merge(one, zero, sum);
        L::template scanStep<1>(m, sum);
        L::template scanStep<2>(m, sum);
        L::template scanStep<4>(m, sum);
        L::template scanStep<8>(m, sum);
        const V carried = L::lastOf(before[Z]);  // the cell before the vector, in every lane
        const V z = L::maxv(m, carried + sum);
        result[Z] = L::max4v(a, L::template shiftIn<1>(z, carried) + t, c, d, code);
        if constexpr (track) result[Z] = L::maxv(result[Z], L::splat(UNREACHABLE_32));
        if (origin) result[Z] = L::merge(one, zero, result[Z]), code = L::merge(one, zero, code);

        // Lanes past the row's last cell land on cells outside the shell
        // (which hold the unreachable value), on cells of later rows (which
        // those write afterwards) or on the plane's padding: they store the
        // unreachable value. Folded, it changes neither low (it lies below
        // the ceiling) nor high (which the rows' unreachable cells reach).
        const int valid = r.count - i;
        if (valid < N) {
            const V fresh = L::first(valid);
            for (int s = XYZ; s <= Z; ++s) result[s] = L::merge(fresh, result[s], unreachable);
        }
        for (int s = XYZ; s <= Z; ++s) {
            L::store(r.cur[s] + r.here + i, result[s]);
            if constexpr (track) L::fold(result[s], ceiling, low, high);
        }
        // The codes of lanes past the row's end land on the next rows', which
        // those write afterwards; they stop at the plane's end.
        if (r.room - i >= N) L::storeCodes(r.codes + i, code);
        else
            for (int k = 0; k < valid; ++k) r.codes[i + k] = static_cast<TraceCode>(code[k]);
        for (const int s : {XYZ, YZ, XZ, Z}) before[s] = result[s];
    }
}

// The rows of a call: the row kernel inlined for each row, with N lanes, or
// SHORT for rows that SHORT lanes hold.
template <typename T, int N, int SHORT>
LANE_INLINE void rowsKernel(const typename PlaneFiller<T>::RowsArgs& rows) {
    using Args = typename PlaneFiller<T>::RowArgs;
    using Wide = Lanes<T, N>;
    using Short = Lanes<T, SHORT>;
    const auto& cur = *rows.cur;
    const auto& prev = *rows.prev;
    typename Wide::V low = Wide::splat(std::numeric_limits<T>::max()), high = Wide::splat(std::numeric_limits<T>::min());
    typename Short::V shortLow = Short::splat(std::numeric_limits<T>::max()),
                      shortHigh = Short::splat(std::numeric_limits<T>::min());
    for (int k = rows.from; k < rows.to; ++k) {
        const int y = rows.ylo + k, zlo = rows.zlo[k];
        Args r;
        r.count = rows.zhi[k] - zlo + 1;
        r.cur = rows.curAt;
        r.prev = rows.prevAt;
        r.here = cur.base(y) + zlo;
        r.up = cur.base(y - 1) + zlo;
        r.prevUp = prev.base(y - 1) + zlo;
        r.prevHere = prev.base(y) + zlo;
        const auto& yz = *rows.yz[k];
        r.xz = rows.xz->at;
        r.xzAt = zlo - rows.xz->low;
        r.yz = yz.at;
        r.yzAt = zlo - yz.low;
        r.xy = rows.xy->at[0] + (y - rows.xy->low);
        r.xyStride = rows.xy->stride();
        r.codes = rows.planeCodes + rows.rowCodes[k];
        r.room = rows.planeCells - rows.rowCodes[k];
        r.origin = rows.x == 0 && y == 0 && zlo == 0;
        r.ceiling = rows.ceiling;
        if (SHORT < N && r.count <= SHORT) rowKernel<T, SHORT>(r, shortLow, shortHigh);
        else rowKernel<T, N>(r, low, high);
    }
    if constexpr (sizeof(T) == 4) {
        T least = *rows.low, most = *rows.high;
        for (int k = 0; k < N; ++k) least = std::min(least, low[k]), most = std::max(most, high[k]);
        for (int k = 0; k < SHORT; ++k) least = std::min(least, shortLow[k]), most = std::max(most, shortHigh[k]);
        *rows.low = least;
        *rows.high = most;
    }
}

// The lanes of the row kernels: 256 bits, and 512 bits for the AVX-512
// kernel's rows longer than 256 bits hold.
template <typename T>
constexpr int LANES_256 = static_cast<int>(32 / sizeof(T));
template <typename T>
constexpr int LANES_512 = static_cast<int>(64 / sizeof(T));

template <typename T>
void baselineRows(const typename PlaneFiller<T>::RowsArgs& r) {
    rowsKernel<T, LANES_256<T>, LANES_256<T>>(r);
}
#if TRIREFINE_X86_KERNELS
template <typename T>
__attribute__((target("avx2"))) void avx2Rows(const typename PlaneFiller<T>::RowsArgs& r) {
    rowsKernel<T, LANES_256<T>, LANES_256<T>>(r);
}
template <typename T>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void avx512Rows(
    const typename PlaneFiller<T>::RowsArgs& r) {
    rowsKernel<T, LANES_512<T>, LANES_256<T>>(r);
}
#endif

// Cells from..to of each state's plane set to `value`, for each of `count`
// ranges (pairs from, to), a vector at a time: the lanes past a range's end
// land on cells of the plane that are halo too, on shell cells that the fill
// writes afterwards, or on the planes' padding.
template <typename T, int N>
LANE_INLINE void setKernel(T* const* planes, const std::int64_t* ranges, int count, T value) {
    using L = Lanes<T, N>;
    const typename L::V v = L::splat(value);
    for (int s = XYZ; s <= Z; ++s) {
        T* const plane = planes[s];
        for (int k = 0; k < count; ++k)
            for (std::int64_t i = ranges[2 * k], to = ranges[2 * k + 1]; i <= to; i += N) L::store(plane + i, v);
    }
}
template <typename T>
void baselineSet(T* const* planes, const std::int64_t* ranges, int count, T value) {
    setKernel<T, static_cast<int>(16 / sizeof(T))>(planes, ranges, count, value);
}
#if TRIREFINE_X86_KERNELS
template <typename T>
__attribute__((target("avx2"))) void avx2Set(T* const* planes, const std::int64_t* ranges, int count, T value) {
    setKernel<T, static_cast<int>(32 / sizeof(T))>(planes, ranges, count, value);
}
template <typename T>
__attribute__((target("avx512f,avx512bw,avx512dq,avx512vl"))) void avx512Set(T* const* planes,
                                                                               const std::int64_t* ranges, int count,
                                                                               T value) {
    setKernel<T, static_cast<int>(64 / sizeof(T))>(planes, ranges, count, value);
}
#endif

template <typename T>
void (*setKernelFor(KernelIsa isa))(T* const*, const std::int64_t*, int, T) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
#if TRIREFINE_X86_KERNELS
    if (isa == KernelIsa::Avx512) return avx512Set<T>;
    if (isa == KernelIsa::Avx2) return avx2Set<T>;
#endif
    return baselineSet<T>;
}

template <typename T>
void (*rowsKernelFor(KernelIsa isa))(const typename PlaneFiller<T>::RowsArgs&) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
#if TRIREFINE_X86_KERNELS
    if (isa == KernelIsa::Avx512) return avx512Rows<T>;
    if (isa == KernelIsa::Avx2) return avx2Rows<T>;
#endif
    return baselineRows<T>;
}

// The cells a row of `count` cells stores from its first on, lanes past its
// end included, with the row kernel of rowsKernelFor(isa).
template <typename T>
typename PlaneFiller<T>::RowStores rowStoresFor(KernelIsa isa) {
    if (isa == KernelIsa::Auto || !kernelAvailable(isa)) isa = bestKernel();
    if (isa == KernelIsa::Avx512) return {LANES_512<T>, LANES_256<T>};
    return {LANES_256<T>, LANES_256<T>};
}

// The range of a set of terms.
struct TermRange {
    std::int64_t low = INT64_MAX, high = INT64_MIN;
    void add(const PairTerms& t) {
        const std::int64_t* v = &t.RR;
        for (int k = 0; k < 13; ++k) {
            low = std::min(low, v[k]);
            high = std::max(high, v[k]);
        }
    }
    void add(const TermRange& o) {
        low = std::min(low, o.low);
        high = std::max(high, o.high);
    }
};

}  // namespace

bool kernelAvailable(KernelIsa isa) {
    switch (isa) {
    case KernelIsa::Auto:
    case KernelIsa::Baseline: return true;
#if TRIREFINE_X86_KERNELS
    case KernelIsa::Avx2: return __builtin_cpu_supports("avx2");
    case KernelIsa::Avx512:
        return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
#endif
    default: return false;
    }
}

KernelIsa bestKernel() {
    static const KernelIsa best = kernelAvailable(KernelIsa::Avx512) ? KernelIsa::Avx512
                                  : kernelAvailable(KernelIsa::Avx2) ? KernelIsa::Avx2
                                                                     : KernelIsa::Baseline;
    return best;
}

template <typename Score>
void PlaneFiller<Score>::TermRow::reserve(int zlow, int zhigh) {
    // The scorer sets the slots after the last entry to 0: the lanes past a
    // row's end read them. Each term's slots start on a cache line.
    static_assert(PairScorer::ZEROED >= MAX_LANES, "the zeros cover a vector's lanes past a row's end");
    low = zlow;
    const std::size_t count = static_cast<std::size_t>(zhigh - zlow + 1);
    if (count + PairScorer::ZEROED > stride_) {
        constexpr std::size_t LINE = 64 / sizeof(Score);
        stride_ = (count + PairScorer::ZEROED + LINE - 1) / LINE * LINE;
        terms_.resize(TERMS * stride_);
        for (int t = 0; t < TERMS; ++t) at[t] = terms_.data() + static_cast<std::size_t>(t) * stride_;
    }
}

template <typename Score>
void PlaneFiller<Score>::TermRow::assign(const PairScorer& scorer, int a, int zlow, int zhigh) {
    reserve(zlow, zhigh);
    range = scorer.terms(a, zlow, zhigh, at);
}

template <typename Score>
void PlaneFiller<Score>::TermRow::assign(int a, const PairScorer& scorer, int zlow, int zhigh, TermRow& second,
                                         const PairScorer& secondScorer, int low2, int high2) {
    reserve(zlow, zhigh);
    second.reserve(low2, high2);
    const auto ranges = scorer.terms(a, zlow, zhigh, at, secondScorer, low2, high2, second.at);
    range = ranges.first;
    second.range = ranges.second;
}

template <typename Score>
PlaneFiller<Score>::Window::Window(const Workspace& ws, KernelIsa isa)
    : own(new WindowScorers(ws, isa)), scorers(*own), planes(2) {}

template <typename Score>
PlaneFiller<Score>::Window::Window(const WindowScorers& windowScorers) : scorers(windowScorers), planes(2) {}

template <typename Score>
PlaneFiller<Score>::PlaneFiller(const Workspace& ws, const ShellRuns& shell, const ShellRuns& virtualShell,
                                KernelIsa isa)
    : PlaneFiller(std::make_shared<Window>(ws, isa), shell, virtualShell, isa) {}

template <typename Score>
PlaneFiller<Score>::PlaneFiller(const WindowScorers& scorers, const ShellRuns& shell, const ShellRuns& virtualShell,
                                KernelIsa isa)
    : PlaneFiller(std::make_shared<Window>(scorers), shell, virtualShell, isa) {}

template <typename Score>
PlaneFiller<Score>::PlaneFiller(std::shared_ptr<Window> window, const ShellRuns& shell,
                                const ShellRuns& virtualShell, KernelIsa isa)
    : shell_(shell), virtualShell_(virtualShell), rowsKernel_(rowsKernelFor<Score>(isa)),
      rowStores_(rowStoresFor<Score>(isa)), setKernel_(setKernelFor<Score>(isa)), window_(std::move(window)),
      xyScorer_(window_->scorers.xy()), xzScorer_(window_->scorers.xz()), yzScorer_(window_->scorers.yz()),
      planes_(window_->planes), ring_(window_->ring), ringRow_(window_->ringRow) {
    sizeRing(1);
    allocate(-1);
}

template <typename Score>
PlaneFiller<Score>::PlaneFiller(const PlaneFiller& other)
    : shell_(other.shell_), virtualShell_(other.virtualShell_), rowsKernel_(other.rowsKernel_),
      rowStores_(other.rowStores_), setKernel_(other.setKernel_),
      window_(other.window_), xyScorer_(window_->scorers.xy()), xzScorer_(window_->scorers.xz()),
      yzScorer_(window_->scorers.yz()),
      planes_(window_->planes), ring_(window_->ring), ringRow_(window_->ringRow) {}

// A plane reads the YZ rows of its own y range; the planes filled at once,
// at most `tasks` consecutive ones, read those of plane x's first row up to
// plane x + tasks - 1's last.
template <typename Score>
void PlaneFiller<Score>::sizeRing(int tasks) {
    const int last = shell_.lastPlane();
    int ringSize = 1;
    for (int x = 0; x <= last; ++x)
        ringSize = std::max(ringSize, shell_.yhigh(std::min(last, x + tasks - 1)) - shell_.ylow(x) + 1);
    ring_ = std::vector<TermRow>(static_cast<std::size_t>(ringSize));
    slotY_ = 0;
    slot_ = 0;
    ringRow_.assign(static_cast<std::size_t>(ringSize), -1);
}

template <typename Score>
void PlaneFiller<Score>::allocate(int x) {
    constexpr Score unreachable = unreachableOf<Score>();
    Plane& plane = this->plane(x);
    if (x < 0) plane.offset = 0, plane.ceiling = UNREACHABLE_32, plane.low = 1, plane.high = 0;
    // Where the path runs straight, a plane has the rows of the plane its
    // slot held before, moved: the layout is moved with them, and the cells
    // outside the shell hold the unreachable value already (the plane's fill
    // stores only shell cells, lanes past a row's end the unreachable value,
    // and a rebase keeps that value).
    int dy = 0, dz = 0;
    if (x >= 0 && plane.laidOut >= 0 && virtualShell_.sameRows(x, plane.laidOut, dy, dz)) {
        plane.ylow += dy;
        std::int64_t* const rowBase = plane.rowBase.data();
        for (int k = 0, rows = virtualShell_.yhigh(x) - plane.ylow + 1; k < rows; ++k) rowBase[k] -= dz;
        plane.laidOut = x;
        layOutShellRows(x);
        return;
    }
    plane.laidOut = x;
    const int vylo = virtualShell_.ylow(x), vyhi = virtualShell_.yhigh(x);
    const std::size_t vrows = static_cast<std::size_t>(vyhi - vylo + 1);
    plane.ylow = vylo;
    // The per-row tables only grow (the planes' row counts go up and down
    // by one or two, and each growth would be a call).
    if (plane.rowBase.size() < vrows) plane.rowBase.resize(vrows);
    std::int64_t next = 0;
    std::int64_t* const rowBase = plane.rowBase.data();
    virtualShell_.forEachRow(x, [&next, rowBase](int k, int zlow, int zhigh) {
        rowBase[k] = next - zlow;
        next += zhigh - zlow + 1;
    });
    plane.cells = next;
    // Storage grows to the largest plane and stays; what lies past this
    // plane's cells is only read by lanes whose results are dropped.
    const std::size_t size = static_cast<std::size_t>(next) + MAX_LANES;
    for (int s = XYZ; s <= Z; ++s)
        if (plane.score[s].size() < size) plane.score[s].resize(size, unreachable);

    int ylo = vyhi + 1, yhi = vyhi;
    if (x >= 0) {
        ylo = shell_.ylow(x);
        yhi = shell_.yhigh(x);
        layOutShellRows(x);
    }
    // A small plane (a few cells a row) is set whole: that costs less than
    // finding its halo. Otherwise only the halo: the cells between one shell
    // row's last cell and the next one's first (the rows outside the shell's
    // y range whole), before the first and after the last, one range each,
    // less what the row before stores past its end (the unreachable value,
    // there too): nothing reads those cells before that row is filled.
    Score* v[NUM_STATES + 1];
    for (int s = XYZ; s <= Z; ++s) v[s] = plane.score[s].data();
    constexpr int HALO = 8;
    if (next < 2 * HALO * static_cast<std::int64_t>(vrows)) {
        const std::int64_t whole[2] = {0, next - 1};
        setKernel_(v, whole, 1, unreachable);
        return;
    }
    if (halo_.size() < 2 * vrows + 2) halo_.resize(2 * vrows + 2);
    std::int64_t* range = halo_.data();
    std::int64_t from = 0;  // the first cell of the open range
    for (int y = std::max(ylo, vylo); y <= yhi; ++y) {
        const std::size_t j = static_cast<std::size_t>(y - ylo);
        const std::int64_t base = plane.base(y);
        if (base + zlo_[j] > from) *range++ = from, *range++ = base + zlo_[j] - 1;
        from = base + zlo_[j] + rowStores_.cells(zhi_[j] - zlo_[j] + 1);
    }
    if (next > from) *range++ = from, *range++ = next - 1;
    setKernel_(v, halo_.data(), static_cast<int>((range - halo_.data()) / 2), unreachable);
}

// The shell's rows of plane x (x >= 0), where each row's codes start in the
// plane's trace codes, and their z hull: those of the plane the filler laid
// out last, moved, where plane x has the same rows.
template <typename Score>
void PlaneFiller<Score>::layOutShellRows(int x) {
    int dy = 0, dz = 0;
    if (shellX_ >= 0 && shell_.sameRows(x, shellX_, dy, dz)) {
        for (std::size_t k = 0; k < shellRows_; ++k) zlo_[k] += dz, zhi_[k] += dz;
        zmin_ += dz;
        zmax_ += dz;
        shellX_ = x;
        return;
    }
    shellX_ = x;
    const std::size_t rows = static_cast<std::size_t>(shell_.yhigh(x) - shell_.ylow(x) + 1);
    shellRows_ = rows;
    if (zlo_.size() < rows) zlo_.resize(rows), zhi_.resize(rows), rowCodes_.resize(rows);
    int* const zlo = zlo_.data();
    int* const zhi = zhi_.data();
    std::int64_t* const rowCodes = rowCodes_.data();
    std::int64_t codes = 0;
    int zmin = std::numeric_limits<int>::max(), zmax = std::numeric_limits<int>::min();
    shell_.forEachRow(x, [&](int k, int zlow, int zhigh) {
        zlo[k] = zlow;
        zhi[k] = zhigh;
        rowCodes[k] = codes;
        codes += zhigh - zlow + 1;
        zmin = std::min(zmin, zlow);
        zmax = std::max(zmax, zhigh);
    });
    zmin_ = zmin;
    zmax_ = zmax;
}

template <typename Score>
std::int64_t PlaneFiller<Score>::score(int x, int y, int z, int state) const {
    const Plane& plane = this->plane(x);
    const Score v = plane.score[state][static_cast<std::size_t>(plane.base(y) + z)];
    if (sizeof(Score) == 4) return v > plane.ceiling ? v + plane.offset : UNREACHABLE_SCORE;
    return v;
}

template <typename Score>
void PlaneFiller<Score>::seed(int x) {
    allocate(x - 1);
    Plane& plane = this->plane(x - 1);
    Score* v[NUM_STATES + 1];
    for (int s = XYZ; s <= Z; ++s) v[s] = plane.score[s].data();
    // Unreachable as a filled plane is outside the shell, lanes past a row's
    // end included; then the shell rows.
    const std::int64_t whole[2] = {0, plane.cells - 1};
    setKernel_(v, whole, 1, unreachableOf<Score>());
    const int ylo = shell_.ylow(x - 1);
    shell_.forEachRow(x - 1, [&](int k, int zlow, int zhigh) {
        const std::int64_t from = plane.base(ylo + k) + zlow;
        for (int s = XYZ; s <= Z; ++s) std::fill(v[s] + from, v[s] + from + (zhigh - zlow + 1), Score{0});
    });
    plane.offset = 0;
    plane.ceiling = UNREACHABLE_32;
    plane.low = plane.high = 0;
}

namespace {

// The value above which a stored 64-bit score is reachable: reachable ones
// lie within [-L, L], the others below -3L (score_bound.h).
constexpr std::int64_t REACHABLE_64 = UNREACHABLE_SCORE / 2;

}  // namespace

template <typename Score>
void PlaneFiller<Score>::snapshot(int x, Snapshots& into) const {
    // Every filler lays plane x out alike: its stored cells are copied whole.
    const Plane& plane = this->plane(x);
    const auto cells = static_cast<std::size_t>(plane.cells);
    const std::size_t at = into.values_.size();
    into.planes_.push_back({at, plane.cells, plane.offset, sizeof(Score) == 4 ? plane.ceiling : REACHABLE_64});
    into.values_.resize(at + cells * NUM_STATES);
    for (int s = XYZ; s <= Z; ++s)
        std::copy(plane.score[s].data(), plane.score[s].data() + cells,
                  into.values_.data() + at + static_cast<std::size_t>(s - XYZ) * cells);
}

template <typename Score>
bool PlaneFiller<Score>::matches(int x, const Snapshots& snapshots, std::size_t k) const {
    const Plane& plane = this->plane(x);
    const typename Snapshots::Kept& kept = snapshots.planes_[k];
    if (kept.cells != plane.cells) return false;
    const std::int64_t ceiling = sizeof(Score) == 4 ? plane.ceiling : REACHABLE_64;
    // The difference of the true scores, (value + offset) - (kept + kept
    // offset), taken at the first reachable value; `none` until then.
    const std::int64_t none = std::numeric_limits<std::int64_t>::min();
    std::int64_t apart = none;
    const std::int64_t shift = plane.offset - kept.offset;
    const int ylo = shell_.ylow(x);
    bool same = true;
    shell_.forEachRow(x, [&](int k, int zlow, int zhigh) {
        if (!same) return;
        const std::int64_t from = plane.base(ylo + k) + zlow, count = zhigh - zlow + 1;
        for (int s = XYZ; s <= Z && same; ++s) {
            const Score* v = plane.score[s].data() + from;
            const Score* w = snapshots.values_.data() + kept.at + (s - XYZ) * kept.cells + from;
            for (std::int64_t i = 0; i < count; ++i) {
                const bool mine = v[i] > ceiling, theirs = w[i] > kept.ceiling;
                if (mine != theirs) {
                    same = false;
                    break;
                }
                if (!mine) continue;
                const std::int64_t d = std::int64_t{v[i]} - std::int64_t{w[i]} + shift;
                if (apart == none) apart = d;
                if (d != apart) {
                    same = false;
                    break;
                }
            }
        }
    });
    return same;
}

template <typename Score>
const typename PlaneFiller<Score>::TermRow& PlaneFiller<Score>::yzRow(int y, std::size_t slot) {
    if (ringRow_[slot] != y) {
        ringRow_[slot] = y;
        ring_[slot].assign(yzScorer_, y, shell_.yzLow(y), shell_.yzHigh(y));
    }
    return ring_[slot];
}

// 32-bit. Every value of plane x is a value of plane x - 1 (or the origin's
// 0) plus the terms along a chain of one step from plane x - 1 and then
// steps within the plane, which never lower y or z: at most `steps` steps. A
// step moves a value by at most `up` upwards and `down` downwards. So:
// - an unreachable value of plane x lies at most steps x up above the
//   ceiling of plane x - 1 (UNREACHABLE_32 for a halo cell): the plane's
//   ceiling;
// - the floor lies `down` + 1 above the ceiling, and the first step of a
//   reachable chain (from the low of plane x - 1) must land at or above it.
//   Each value along the chain that leads to a reachable cell is the best of
//   its cell and falls by at most `down` from the one before; so if a
//   reachable value sank to the ceiling or below (where it could lose to an
//   unreachable one, or be taken for one), some value of its chain would lie
//   strictly between ceiling and floor. The fill folds the least value above
//   the ceiling into the plane's low, and fill() fails when it is below the
//   floor.
// - sums stay within 32 bits: the lowest stored value is UNREACHABLE_32, the
//   highest the plane before's high plus (steps + MAX_LANES) x up, and the
//   prefix scan adds up to MAX_LANES steps' terms to a value.
// Each plane's unreachable values climb, and its reachable ones drift; when
// the gap or the room above closes, the plane before is rebased first.
//
// limits() takes what depends on plane x alone (false: the steps are too
// large for 32 bits whatever the values), inherit() the offset and ceiling
// from plane x - 1, and fits() checks plane x - 1's reachable values.
template <typename Score>
bool PlaneFiller<Score>::limits(int x, std::int64_t up, std::int64_t down) {
    const int ylo = shell_.ylow(x), yhi = shell_.yhigh(x);
    const std::int64_t steps = 2 + (yhi - ylo) + (zmax_ - zmin_);
    // up > ROOM / (steps + MAX_LANES), without the division (up <= ROOM
    // keeps the product far inside 64 bits).
    if (up > ROOM || up * (steps + MAX_LANES) > ROOM || down > ROOM / MAX_LANES) return false;
    Plane& cur = plane(x);
    cur.up = up;
    cur.down = down;
    cur.steps = steps;
    return true;
}

template <typename Score>
void PlaneFiller<Score>::inherit(int x) {
    const Plane& prev = plane(x - 1);
    Plane& cur = plane(x);
    cur.offset = prev.offset;
    cur.ceiling = prev.ceiling + cur.steps * cur.up;
    cur.floor = cur.ceiling + cur.down + 1;
}

template <typename Score>
bool PlaneFiller<Score>::fits(int x) const {
    if (sizeof(Score) == 8) return true;
    const Plane& prev = plane(x - 1);
    const Plane& cur = plane(x);
    // The reachable values that the plane starts from; plane 0 starts from
    // the origin's 0.
    std::int64_t low = prev.low, high = prev.high;
    if (x == 0) low = high = 0;
    return low > high ||
           (low - cur.down >= cur.floor && high + (cur.steps + MAX_LANES) * cur.up < INT32_MAX - ROOM);
}

// 32-bit: moves a plane's reachable values to lie around 0, the offset taking
// up the difference, and sets every unreachable one to UNREACHABLE_32.
template <typename Score>
void PlaneFiller<Score>::rebase(Plane& plane) {
    const std::int64_t delta = plane.low > plane.high ? 0 : plane.low + (plane.high - plane.low) / 2;
    const Score d = static_cast<Score>(delta), ceiling = static_cast<Score>(plane.ceiling);
    const std::size_t n = static_cast<std::size_t>(plane.cells);
    for (int s = XYZ; s <= Z; ++s) {
        Score* v = plane.score[s].data();
        for (std::size_t i = 0; i < n; ++i) v[i] = v[i] > ceiling ? static_cast<Score>(v[i] - d) : unreachableOf<Score>();
    }
    plane.offset += delta;
    plane.low -= delta;
    plane.high -= delta;
    plane.ceiling = UNREACHABLE_32;
    ++rebases_;
}

template <typename Score>
bool PlaneFiller<Score>::fill(int x, TraceMatrix& trace) {
    prepare(x);
    if (!start(x)) return false;
    // The plane before must hold its values within this plane's limits: if
    // it does not, it is rebased, once.
    if (!fits(x)) {
        if (x == 0) return false;
        rebase(plane(x - 1));
        inherit(x);
        if (!fits(x)) return false;
    }
    fillRows(x, 0, rows(x), trace);
    return finish(x);
}

template <typename Score>
void PlaneFiller<Score>::prepare(int x) {
    allocate(x);
    // The plane's storage stays put until the plane is done: its rows take
    // these once rather than each finding them again.
    cur_ = &plane(x);
    for (int s = XYZ; s <= Z; ++s) curAt_[s] = cur_->score[s].data();
    ylo_ = shell_.ylow(x);
    // XZ and XY score the same row x of group 0.
    xz_.assign(x, xzScorer_, zmin_, zmax_, xy_, xyScorer_, shell_.ylow(x), shell_.yhigh(x));
    xyLeast_ = xy_.range.least;
    xyMost_ = xy_.range.most;
}

template <typename Score>
bool PlaneFiller<Score>::start(int x) {
    const int ylo = shell_.ylow(x), yhi = shell_.yhigh(x);
    if (yz_.size() < static_cast<std::size_t>(yhi - ylo + 1)) yz_.resize(static_cast<std::size_t>(yhi - ylo + 1));
    TermRange yz;
    // Row y in ring slot y mod the ring's size, counted on from ylo's (from
    // the slot of the plane this filler started last where that is near:
    // planes go up in y).
    const std::size_t ringSize = ring_.size();
    std::size_t slot;
    if (ylo >= slotY_ && static_cast<std::size_t>(ylo - slotY_) < ringSize) {
        slot = slot_ + static_cast<std::size_t>(ylo - slotY_);
        if (slot >= ringSize) slot -= ringSize;
    } else {
        slot = static_cast<std::size_t>(ylo) % ringSize;
    }
    slotY_ = ylo;
    slot_ = slot;
    for (int y = ylo; y <= yhi; ++y, slot = slot + 1 == ringSize ? 0 : slot + 1) {
        const std::size_t k = static_cast<std::size_t>(y - ylo);
        yz_[k] = &yzRow(y, slot);
        if (sizeof(Score) == 4) yz.add(TermRange{yz_[k]->range.least, yz_[k]->range.most});
    }
    // The plane before has been laid out (a filler of another plane may have
    // done it): its storage stays put while this plane reads it.
    prev_ = &plane(x - 1);
    for (int s = XYZ; s <= Z; ++s) prevAt_[s] = prev_->score[s].data();
    Plane& cur = *cur_;
    cur.low = std::numeric_limits<Score>::max();
    cur.high = std::numeric_limits<Score>::min();
    if (sizeof(Score) == 8) return true;
    if (!limits(x, std::max<std::int64_t>(0, xyMost_ + xz_.range.most + yz.high),
                std::max<std::int64_t>(0, -(xyLeast_ + xz_.range.least + yz.low))))
        return false;
    inherit(x);
    return true;
}

template <typename Score>
void PlaneFiller<Score>::row(int x, int k, TraceMatrix& trace) {
    fillRows(x, k, k + 1, trace);
}

template <typename Score>
bool PlaneFiller<Score>::finish(int x) {
    if (sizeof(Score) == 8) return true;
    Plane& cur = plane(x);
    if (x == 0) cur.low = std::min<std::int64_t>(cur.low, 0), cur.high = std::max<std::int64_t>(cur.high, 0);
    if (cur.low == std::numeric_limits<Score>::max()) cur.low = 1, cur.high = 0;  // nothing reachable
    return cur.low > cur.high || cur.low >= cur.floor;
}

// A row's loads of plane x - 1 start at rows y - 1 and y of the shell row
// and reach, a vector at a time, at most MAX_LANES - 1 cells past its end;
// its stores start at the row's first shell cell, and no later row stores
// below the next row's.
template <typename Score>
std::int64_t PlaneFiller<Score>::reach(int k) const {
    return prev_->base(ylo_ + k) + zhi_[static_cast<std::size_t>(k)] + MAX_LANES - 1;
}

template <typename Score>
std::int64_t PlaneFiller<Score>::settled(int k) const {
    const std::size_t next = static_cast<std::size_t>(k) + 1;
    if (next == shellRows_) return std::numeric_limits<std::int64_t>::max();
    return cur_->base(ylo_ + k + 1) + zlo_[next];
}

template <typename Score>
void PlaneFiller<Score>::fillRows(int x, int from, int to, TraceMatrix& trace) {
    Plane& cur = *cur_;
    RowsArgs r;
    r.x = x;
    r.ylo = ylo_;
    r.from = from;
    r.to = to;
    r.zlo = zlo_.data();
    r.zhi = zhi_.data();
    r.cur = cur_;
    r.prev = prev_;
    r.curAt = curAt_;
    r.prevAt = prevAt_;
    r.xy = &xy_;
    r.xz = &xz_;
    r.yz = yz_.data();
    r.planeCodes = trace.plane(x);
    r.rowCodes = rowCodes_.data();
    const std::size_t last = shellRows_ - 1;
    r.planeCells = rowCodes_[last] + zhi_[last] - zlo_[last] + 1;
    Score low = static_cast<Score>(cur.low), high = static_cast<Score>(cur.high);
    r.ceiling = static_cast<Score>(cur.ceiling);
    r.low = &low;
    r.high = &high;
    rowsKernel_(r);
    cur.low = low;
    cur.high = high;
}

template class PlaneFiller<std::int32_t>;
template class PlaneFiller<std::int64_t>;

}  // namespace trirefine
