#include "realign/plane_filler.h"

#include <algorithm>

PlaneFiller::PlaneFiller(const Workspace& ws, const Shell& shell)
    : ws_(ws), shell_(shell),
      xyScorer_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 1), ws.lengths[1], ws.pairScores),
      xzScorer_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 2), ws.lengths[2], ws.pairScores),
      yzScorer_(groupProfiles(ws, 1), ws.lengths[1], groupProfiles(ws, 2), ws.lengths[2], ws.pairScores) {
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
}

const PairTerms* PlaneFiller::yzRow(int y) {
    const std::size_t slot = static_cast<std::size_t>(y) % ring_.size();
    std::vector<PairTerms>& row = ring_[slot];
    if (ringRow_[slot] != y) {
        ringRow_[slot] = y;
        row.clear();
        for (int z = yzLow_[y]; z <= yzHigh_[y]; ++z)
            row.push_back(yzScorer_.terms(y, z));
    }
    return row.data() - yzLow_[y];
}

void PlaneFiller::fill(int x, ScoreMatrices& scores, TraceMatrix& trace) {
    const int ylo = shell_.ylow[x], yhi = shell_.yhigh[x];
    int zmin = shell_.zlow[x][ylo], zmax = shell_.zhigh[x][ylo];
    for (int y = ylo; y <= yhi; ++y) {
        zmin = std::min(zmin, shell_.zlow[x][y]);
        zmax = std::max(zmax, shell_.zhigh[x][y]);
    }
    xz_.clear();
    for (int z = zmin; z <= zmax; ++z) xz_.push_back(xzScorer_.terms(x, z));
    const PairTerms* xzAt = xz_.data() - zmin;

    ScorePlane& cur = scores.plane(x);
    const ScorePlane& prev = scores.plane(x - 1);
    for (int y = ylo; y <= yhi; ++y) {
        const PairTerms xy = xyScorer_.terms(x, y);
        const PairTerms* yzAt = yzRow(y);
        int z = shell_.zlow[x][y];
        const int zhi = shell_.zhigh[x][y];
        // Row pointers at z: the predecessor rows of every state.
        ScoreCell* out = &cur.at(y, z);
        const ScoreCell* curUp = &cur.at(y - 1, z);    // (x, y-1, z)
        const ScoreCell* prevUp = &prev.at(y - 1, z);  // (x-1, y-1, z)
        const ScoreCell* prevHere = &prev.at(y, z);    // (x-1, y, z)
        TraceCode* codes = &trace.at(x, y, z);
        for (; z <= zhi; ++z, ++out, ++curUp, ++prevUp, ++prevHere, ++codes) {
            if (x == 0 && y == 0 && z == 0) {
                for (std::int64_t& s : out->score) s = 0;
                continue;
            }
            const PairTerms& xz = xzAt[z];
            const PairTerms& yz = yzAt[z];
            // Same candidates as fillPlane (see the table there); (y, z-1)
            // is the cell before in the same row.
            TraceCode code = 0;
            const std::int64_t* p;

            p = (prevUp - 1)->score;
            out->score[XYZ] = max7(p[XYZ] + xy.RR + xz.RR + yz.RR, p[YZ] + xy.CR + xz.CR + yz.RR,
                                   p[Y] + xy.CR + xz.RR + yz.RC, p[XY] + xy.RR + xz.RC + yz.RC,
                                   p[X] + xy.RC + xz.RC + yz.RR, p[XZ] + xy.RC + xz.RR + yz.CR,
                                   p[Z] + xy.RR + xz.CR + yz.CR, code);

            code <<= 2;
            p = (curUp - 1)->score;
            out->score[YZ] = max4(p[XYZ] + xy.OR + xz.OR + yz.RR, p[YZ] + xy.ER + xz.ER + yz.RR,
                                  p[Z] + xy.EC + xz.ER + yz.CR, p[Y] + xy.ER + xz.EC + yz.RC, code);

            code <<= 2;
            p = curUp->score;
            out->score[Y] = max4(p[XYZ] + xy.OR + xz.OO + yz.RO, p[Y] + xy.ER + xz.EE + yz.RE,
                                 p[YZ] + xy.ER + xz.EO + yz.RO, p[XY] + xy.OR + xz.OE + yz.RE, code);

            code <<= 2;
            p = prevUp->score;
            out->score[XY] = max4(p[XYZ] + xy.RR + xz.RO + yz.RO, p[XY] + xy.RR + xz.RE + yz.RE,
                                  p[Y] + xy.CR + xz.CE + yz.RE, p[X] + xy.RC + xz.RE + yz.CE, code);

            code <<= 2;
            p = prevHere->score;
            out->score[X] = max4(p[XYZ] + xy.RO + xz.RO + yz.OO, p[X] + xy.RE + xz.RE + yz.EE,
                                 p[XY] + xy.RO + xz.RE + yz.OE, p[XZ] + xy.RE + xz.RO + yz.EO, code);

            code <<= 2;
            p = (prevHere - 1)->score;
            out->score[XZ] = max4(p[XYZ] + xy.RO + xz.RR + yz.OR, p[XZ] + xy.RE + xz.RR + yz.ER,
                                  p[X] + xy.RE + xz.RC + yz.EC, p[Z] + xy.CE + xz.CR + yz.ER, code);

            code <<= 2;
            p = (out - 1)->score;
            out->score[Z] = max4(p[XYZ] + xy.OO + xz.OR + yz.OR, p[Z] + xy.EE + xz.ER + yz.ER,
                                 p[YZ] + xy.EO + xz.ER + yz.OR, p[XZ] + xy.OE + xz.OR + yz.ER, code);

            *codes = code;
        }
    }
}
