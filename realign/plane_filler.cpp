#include "realign/plane_filler.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "realign/score_bound.h"

namespace trirefine {

// The four-lane helpers below are always inlined into the kernel, which is
// built for AVX2 and for the baseline where the build has ifunc clones
// (TRIREFINE_TARGET_CLONES), for the baseline alone elsewhere; none of them
// is an ABI boundary (the build passes -Wno-psabi for this file). Clang 14
// rejects vector arguments between a target clone and baseline helpers even
// when they are inlined, so a clang build keeps the baseline kernel unless
// built for AVX2 itself.
#define LANE_INLINE inline __attribute__((always_inline))
#if defined(TRIREFINE_TARGET_CLONES) && !defined(__AVX2__) && !defined(__clang__)
#define ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define ROW_KERNEL
#endif

namespace {

using V = std::int64_t __attribute__((vector_size(32)));
static_assert(sizeof(V) == PlaneFiller::LANES * sizeof(std::int64_t), "four lanes");

enum Term { RR, RC, CR, RO, OR, OO, ER, EC, EO, CE, OE, RE, EE };

LANE_INLINE V load(const std::int64_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
LANE_INLINE void store(std::int64_t* p, V v) { std::memcpy(p, &v, sizeof v); }
LANE_INLINE V splat(std::int64_t s) { return V{s, s, s, s}; }

// The vector forms of max4 and max7: the same scan, lane by lane; the
// winner's number is shifted into code.
LANE_INLINE void keep(V take, V candidate, std::int64_t number, V& best, V& winner) {
    best = take ? candidate : best;
    winner = take ? splat(number) : winner;
}
LANE_INLINE V max4v(V a, V b, V c, V d, V& code) {
    V best = a, winner = splat(0);
    keep(b > best, b, 1, best, winner);
    keep(c >= best, c, 2, best, winner);
    keep(d >= best, d, 3, best, winner);
    code = (code << 2) | winner;
    return best;
}
LANE_INLINE V max7v(V a, V b, V c, V d, V e, V f, V g, V& code) {
    V best = a, winner = splat(1);
    keep(b > best, b, 2, best, winner);
    keep(c >= best, c, 3, best, winner);
    keep(d >= best, d, 4, best, winner);
    keep(e >= best, e, 5, best, winner);
    keep(f >= best, f, 6, best, winner);
    keep(g >= best, g, 7, best, winner);
    code = winner;
    return best;
}

// One row of a plane: pointers at z = zlow of the row, count cells.
struct RowArgs {
    int count;
    std::int64_t* out[NUM_STATES + 1];             // (x, y, z)
    const std::int64_t* curUp[NUM_STATES + 1];     // (x, y-1, z)
    const std::int64_t* prevUp[NUM_STATES + 1];    // (x-1, y-1, z)
    const std::int64_t* prevHere[NUM_STATES + 1];  // (x-1, y, z)
    const std::int64_t* xz[PlaneFiller::TERMS];
    const std::int64_t* yz[PlaneFiller::TERMS];
    std::int64_t xy[PlaneFiller::TERMS];
    std::int64_t* codes;  // the codes of states 1..6, then of all seven
    bool origin;          // the row starts at the origin
};

// The lanes of v moved up by one, `first` entering lane 0.
LANE_INLINE V shiftIn(V v, std::int64_t first) {
    return V{first, v[0], v[1], v[2]};
}
LANE_INLINE V maxv(V a, V b) { return a > b ? a : b; }

// States XYZ, YZ, Y, XY, X and XZ for every cell of the row, four at a time.
// Each candidate is the stored score of state From at the state's
// predecessor cell plus its pair terms (the tables in fillPlane).
ROW_KERNEL void fillSixStates(const RowArgs& r) {
    for (int i = 0; i < r.count; i += PlaneFiller::LANES) {
        V xz[PlaneFiller::TERMS], yz[PlaneFiller::TERMS], xy[PlaneFiller::TERMS];
        for (int t = 0; t < PlaneFiller::TERMS; ++t) {
            xz[t] = load(r.xz[t] + i);
            yz[t] = load(r.yz[t] + i);
            xy[t] = splat(r.xy[t]);
        }
        V p[NUM_STATES + 1];
        V result[NUM_STATES + 1];
        V code;

        for (int s = XYZ; s <= Z; ++s) p[s] = load(r.prevUp[s] + i - 1);
        result[XYZ] = max7v(p[XYZ] + xy[RR] + xz[RR] + yz[RR], p[YZ] + xy[CR] + xz[CR] + yz[RR],
                            p[Y] + xy[CR] + xz[RR] + yz[RC], p[XY] + xy[RR] + xz[RC] + yz[RC],
                            p[X] + xy[RC] + xz[RC] + yz[RR], p[XZ] + xy[RC] + xz[RR] + yz[CR],
                            p[Z] + xy[RR] + xz[CR] + yz[CR], code);

        const V curUpLeft[4] = {load(r.curUp[XYZ] + i - 1), load(r.curUp[YZ] + i - 1),
                                load(r.curUp[Z] + i - 1), load(r.curUp[Y] + i - 1)};
        result[YZ] = max4v(curUpLeft[0] + xy[OR] + xz[OR] + yz[RR], curUpLeft[1] + xy[ER] + xz[ER] + yz[RR],
                           curUpLeft[2] + xy[EC] + xz[ER] + yz[CR], curUpLeft[3] + xy[ER] + xz[EC] + yz[RC],
                           code);

        result[Y] = max4v(load(r.curUp[XYZ] + i) + xy[OR] + xz[OO] + yz[RO],
                          load(r.curUp[Y] + i) + xy[ER] + xz[EE] + yz[RE],
                          load(r.curUp[YZ] + i) + xy[ER] + xz[EO] + yz[RO],
                          load(r.curUp[XY] + i) + xy[OR] + xz[OE] + yz[RE], code);

        result[XY] = max4v(load(r.prevUp[XYZ] + i) + xy[RR] + xz[RO] + yz[RO],
                           load(r.prevUp[XY] + i) + xy[RR] + xz[RE] + yz[RE],
                           load(r.prevUp[Y] + i) + xy[CR] + xz[CE] + yz[RE],
                           load(r.prevUp[X] + i) + xy[RC] + xz[RE] + yz[CE], code);

        result[X] = max4v(load(r.prevHere[XYZ] + i) + xy[RO] + xz[RO] + yz[OO],
                          load(r.prevHere[X] + i) + xy[RE] + xz[RE] + yz[EE],
                          load(r.prevHere[XY] + i) + xy[RO] + xz[RE] + yz[OE],
                          load(r.prevHere[XZ] + i) + xy[RE] + xz[RO] + yz[EO], code);

        result[XZ] = max4v(load(r.prevHere[XYZ] + i - 1) + xy[RO] + xz[RR] + yz[OR],
                           load(r.prevHere[XZ] + i - 1) + xy[RE] + xz[RR] + yz[ER],
                           load(r.prevHere[X] + i - 1) + xy[RE] + xz[RC] + yz[EC],
                           load(r.prevHere[Z] + i - 1) + xy[CE] + xz[CR] + yz[ER], code);

        // Lanes past the row's last cell keep what the plane holds there.
        const int valid = std::min(PlaneFiller::LANES, r.count - i);
        if (valid == PlaneFiller::LANES) {
            for (int s = XYZ; s <= XZ; ++s) store(r.out[s] + i, result[s]);
            store(r.codes + i, code);
        } else {
            for (int lane = 0; lane < valid; ++lane) {
                for (int s = XYZ; s <= XZ; ++s) r.out[s][i + lane] = result[s][lane];
                r.codes[i + lane] = code[lane];
            }
        }
    }

    // State Z reads the cell before it in the row. With its other three
    // candidates folded into m, Z(i) = max(m(i), Z(i-1) + t(i)): a max-plus
    // recurrence that a prefix scan over the lanes solves exactly, the pair
    // (m, t) of a run of cells composing as (max(m2, m1 + t2), t1 + t2).
    // Knowing Z(i-1), max4v then makes the same choice as cell by cell.
    int i = 0;
    std::int64_t carry = r.out[Z][-1];  // the stored cell before the row
    if (r.origin) {
        for (int s = XYZ; s <= Z; ++s) r.out[s][0] = 0;
        r.codes[0] = 0;
        carry = 0;
        i = 1;
    }
    const V xyOO = splat(r.xy[OO]), xyEE = splat(r.xy[EE]), xyEO = splat(r.xy[EO]), xyOE = splat(r.xy[OE]);
    const std::int64_t none = ScoreRule<std::int64_t>::NEUTRAL;  // below every value formed here
    for (; i < r.count; i += PlaneFiller::LANES) {
        const V xzOR = load(r.xz[OR] + i), xzER = load(r.xz[ER] + i);
        const V yzOR = load(r.yz[OR] + i), yzER = load(r.yz[ER] + i);
        const V a = load(r.out[XYZ] + i - 1) + xyOO + xzOR + yzOR;
        const V c = load(r.out[YZ] + i - 1) + xyEO + xzER + yzOR;
        const V d = load(r.out[XZ] + i - 1) + xyOE + xzOR + yzER;
        const V t = xyEE + xzER + yzER;
        V m = maxv(a, maxv(c, d)), sum = t;
        m = maxv(m, shiftIn(m, none) + sum);
        sum = sum + shiftIn(sum, 0);
        m = maxv(m, V{none, none, m[0], m[1]} + sum);
        sum = sum + V{0, 0, sum[0], sum[1]};
        const V z = maxv(m, splat(carry) + sum);
        V code = load(r.codes + i);
        const V best = max4v(a, shiftIn(z, carry) + t, c, d, code);
        const int valid = std::min(PlaneFiller::LANES, r.count - i);
        if (valid == PlaneFiller::LANES) {
            store(r.out[Z] + i, best);
            store(r.codes + i, code);
        } else {
            for (int lane = 0; lane < valid; ++lane) {
                r.out[Z][i + lane] = best[lane];
                r.codes[i + lane] = code[lane];
            }
        }
        carry = best[valid - 1];
    }
}

}  // namespace

void PlaneFiller::TermRow::assign(const PairScorer& scorer, int a, int zlow, int zhigh) {
    const PairScorer::LeftRows rowA = scorer.left(a);
    low = zlow;
    const std::size_t n = static_cast<std::size_t>(zhigh - zlow + 1) + LANES;
    for (std::vector<std::int64_t>& t : term) t.resize(n);  // every entry up to zhigh is set below
    for (int z = zlow; z <= zhigh; ++z) {
        const PairTerms terms = scorer.terms(rowA, a, z);
        const std::int64_t* v = &terms.RR;
        for (int t = 0; t < TERMS; ++t) term[t][static_cast<std::size_t>(z - zlow)] = v[t];
    }
}

PlaneFiller::PlaneFiller(const Workspace& ws, const Shell& shell, const Shell& virtualShell)
    : shell_(shell), virtualShell_(virtualShell),
      xyScorer_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 1), ws.lengths[1], ws.settings.pairScores, ws.settings.exactGaps),
      xzScorer_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 2), ws.lengths[2], ws.settings.pairScores, ws.settings.exactGaps),
      yzScorer_(groupProfiles(ws, 1), ws.lengths[1], groupProfiles(ws, 2), ws.lengths[2], ws.settings.pairScores, ws.settings.exactGaps) {
    const int l0 = ws.lengths[0], l1 = ws.lengths[1];
    yzLow_ = SafeVector<int>(static_cast<std::size_t>(l1) + 1, ws.lengths[2], 0);
    yzHigh_ = SafeVector<int>(static_cast<std::size_t>(l1) + 1, 0, 0);
    int ringSize = 1;
    for (int x = 0; x <= l0; ++x) {
        ringSize = std::max(ringSize, shell.yhigh[x] - shell.ylow[x] + 1);
        for (int y = shell.ylow[x]; y <= shell.yhigh[x]; ++y) {
            yzLow_[y] = std::min(yzLow_[y], shell.zlow[x][y]);
            yzHigh_[y] = std::max(yzHigh_[y], shell.zhigh[x][y]);
        }
    }
    ring_.resize(static_cast<std::size_t>(ringSize));
    ringRow_.assign(static_cast<std::size_t>(ringSize), -1);
    allocate(-1);
}

void PlaneFiller::allocate(int x) {
    Plane& plane = planes_[x & 1];
    const std::int64_t next = virtualShell_.layOut(x, plane.rowBase);
    // Padding after the last row: the four-wide reads of a row's last cells.
    for (int s = XYZ; s <= Z; ++s) plane.score[s].assign(static_cast<std::size_t>(next) + LANES, UNREACHABLE_SCORE);
}

std::int64_t PlaneFiller::score(int x, int y, int z, int state) const {
    const Plane& plane = planes_[x & 1];
    return plane.score[state][static_cast<std::size_t>(plane.rowBase[y] + z)];
}

const PlaneFiller::TermRow& PlaneFiller::yzRow(int y) {
    const std::size_t slot = static_cast<std::size_t>(y) % ring_.size();
    if (ringRow_[slot] != y) {
        ringRow_[slot] = y;
        ring_[slot].assign(yzScorer_, y, yzLow_[y], yzHigh_[y]);
    }
    return ring_[slot];
}

void PlaneFiller::fill(int x, TraceMatrix& trace) {
    allocate(x);
    const int ylo = shell_.ylow[x], yhi = shell_.yhigh[x];
    int zmin = shell_.zlow[x][ylo], zmax = shell_.zhigh[x][ylo];
    for (int y = ylo; y <= yhi; ++y) {
        zmin = std::min(zmin, shell_.zlow[x][y]);
        zmax = std::max(zmax, shell_.zhigh[x][y]);
    }
    xz_.assign(xzScorer_, x, zmin, zmax);
    const PairScorer::LeftRows xRows = xyScorer_.left(x);
    for (int y = ylo; y <= yhi; ++y) fillRow(x, y, xyScorer_.terms(xRows, x, y), xz_, yzRow(y), trace);
}

void PlaneFiller::fillRow(int x, int y, const PairTerms& xyTerms, const TermRow& xz,
                          const TermRow& yz, TraceMatrix& trace) {
    Plane& cur = planes_[x & 1];
    const Plane& prev = planes_[(x - 1) & 1];
    const int zlo = shell_.zlow[x][y], zhi = shell_.zhigh[x][y];
    RowArgs r;
    r.count = zhi - zlo + 1;
    codes_.resize(static_cast<std::size_t>(r.count) + LANES);
    r.codes = codes_.data();
    for (int s = XYZ; s <= Z; ++s) {
        r.out[s] = cur.score[s].data() + (cur.rowBase[y] + zlo);
        r.curUp[s] = cur.score[s].data() + (cur.rowBase[y - 1] + zlo);
        r.prevUp[s] = prev.score[s].data() + (prev.rowBase[y - 1] + zlo);
        r.prevHere[s] = prev.score[s].data() + (prev.rowBase[y] + zlo);
    }
    const std::int64_t* xyv = &xyTerms.RR;
    for (int t = 0; t < TERMS; ++t) {
        r.xz[t] = xz.term[t].data() + (zlo - xz.low);
        r.yz[t] = yz.term[t].data() + (zlo - yz.low);
        r.xy[t] = xyv[t];
    }
    r.origin = x == 0 && y == 0 && zlo == 0;
    fillSixStates(r);
    TraceCode* codes = &trace.at(x, y, zlo);
    for (int i = 0; i < r.count; ++i) codes[i] = static_cast<TraceCode>(r.codes[i]);
}

}  // namespace trirefine
