#include "realign/recurrence.h"

namespace trirefine {

GroupProfiles groupProfiles(const Workspace& ws, int g) {
    switch (g) {
    case 0: return {ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0};
    case 1: return {ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1};
    default: return {ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2};
    }
}

PairTerms pairTerms(int a, int b, const GroupProfiles& A, const GroupProfiles& B,
                    const PairScores& ps, bool exactGaps) {
    const int E = GAP_PROFILE_ROW;
    const auto both = exactGaps ? pscore2Exact : pscore2;
    PairTerms t;
    t.RR = both(a, b, A.profile, B.profile, ps);
    t.RC = both(a, b, A.profile, B.gapClose, ps);
    t.CR = both(a, b, A.gapClose, B.profile, ps);
    t.RO = score2(a, b, A.profile, B.gapOpen, ps);
    t.OR = score2(a, b, A.gapOpen, B.profile, ps);
    t.OO = score2(a, b, A.gapOpen, B.gapOpen, ps);
    t.ER = score2(E, b, A.profile, B.profile, ps);
    t.EC = score2(E, b, A.profile, B.gapClose, ps);
    t.EO = score2(E, b, A.profile, B.gapOpen, ps);
    t.CE = score2(a, E, A.gapClose, B.profile, ps);
    t.OE = score2(a, E, A.gapOpen, B.profile, ps);
    t.RE = score2(a, E, A.profile, B.profile, ps);
    t.EE = score2(E, E, A.profile, B.profile, ps);
    return t;
}

void fillPlane(int x, const Workspace& ws, const Shell& shell, ScoreMatrices& scores,
               TraceMatrix& trace) {
    const GroupProfiles g0 = groupProfiles(ws, 0);
    const GroupProfiles g1 = groupProfiles(ws, 1);
    const GroupProfiles g2 = groupProfiles(ws, 2);
    ScorePlane& cur = scores.plane(x);
    const ScorePlane& prev = scores.plane(x - 1);

    for (int y = shell.ylow[x]; y <= shell.yhigh[x]; ++y) {
        const PairTerms xy = pairTerms(x, y, g0, g1, ws.settings.pairScores, ws.settings.exactGaps);
        for (int z = shell.zlow[x][y]; z <= shell.zhigh[x][y]; ++z) {
            ScoreCell& out = cur.at(y, z);
            if (x == 0 && y == 0 && z == 0) {
                for (std::int64_t& s : out.score) s = 0;
                continue;
            }
            const PairTerms xz = pairTerms(x, z, g0, g2, ws.settings.pairScores, ws.settings.exactGaps);
            const PairTerms yz = pairTerms(y, z, g1, g2, ws.settings.pairScores, ws.settings.exactGaps);

            // Each candidate: the stored score of state From at the state's
            // predecessor cell + pair XY + pair XZ + pair YZ terms.
            //   XYZ (x-1,y-1,z-1), max7 over From = XYZ YZ Y XY X XZ Z
            //   YZ  (x,y-1,z-1)  From XYZ YZ Z Y     Y (x,y-1,z)   From XYZ Y YZ XY
            //   XY  (x-1,y-1,z)  From XYZ XY Y X     X (x-1,y,z)   From XYZ X XY XZ
            //   XZ  (x-1,y,z-1)  From XYZ XZ X Z     Z (x,y,z-1)   From XYZ Z YZ XZ
            TraceCode code = 0;
            const std::int64_t* p;

            p = prev.at(y - 1, z - 1).score;
            out.score[XYZ] = max7(p[XYZ] + xy.RR + xz.RR + yz.RR, p[YZ] + xy.CR + xz.CR + yz.RR,
                                  p[Y] + xy.CR + xz.RR + yz.RC, p[XY] + xy.RR + xz.RC + yz.RC,
                                  p[X] + xy.RC + xz.RC + yz.RR, p[XZ] + xy.RC + xz.RR + yz.CR,
                                  p[Z] + xy.RR + xz.CR + yz.CR, code);

            code <<= 2;
            p = cur.at(y - 1, z - 1).score;
            out.score[YZ] = max4(p[XYZ] + xy.OR + xz.OR + yz.RR, p[YZ] + xy.ER + xz.ER + yz.RR,
                                 p[Z] + xy.EC + xz.ER + yz.CR, p[Y] + xy.ER + xz.EC + yz.RC, code);

            code <<= 2;
            p = cur.at(y - 1, z).score;
            out.score[Y] = max4(p[XYZ] + xy.OR + xz.OO + yz.RO, p[Y] + xy.ER + xz.EE + yz.RE,
                                p[YZ] + xy.ER + xz.EO + yz.RO, p[XY] + xy.OR + xz.OE + yz.RE, code);

            code <<= 2;
            p = prev.at(y - 1, z).score;
            out.score[XY] = max4(p[XYZ] + xy.RR + xz.RO + yz.RO, p[XY] + xy.RR + xz.RE + yz.RE,
                                 p[Y] + xy.CR + xz.CE + yz.RE, p[X] + xy.RC + xz.RE + yz.CE, code);

            code <<= 2;
            p = prev.at(y, z).score;
            out.score[X] = max4(p[XYZ] + xy.RO + xz.RO + yz.OO, p[X] + xy.RE + xz.RE + yz.EE,
                                p[XY] + xy.RO + xz.RE + yz.OE, p[XZ] + xy.RE + xz.RO + yz.EO, code);

            code <<= 2;
            p = prev.at(y, z - 1).score;
            out.score[XZ] = max4(p[XYZ] + xy.RO + xz.RR + yz.OR, p[XZ] + xy.RE + xz.RR + yz.ER,
                                 p[X] + xy.RE + xz.RC + yz.EC, p[Z] + xy.CE + xz.CR + yz.ER, code);

            code <<= 2;
            p = cur.at(y, z - 1).score;
            out.score[Z] = max4(p[XYZ] + xy.OO + xz.OR + yz.OR, p[Z] + xy.EE + xz.ER + yz.ER,
                                p[YZ] + xy.EO + xz.ER + yz.OR, p[XZ] + xy.OE + xz.OR + yz.ER, code);

            trace.at(x, y, z) = code;
        }
    }
}

}  // namespace trirefine
