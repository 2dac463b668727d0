/*
 * Scores one x plane of the three-group recurrence, cell by cell, in the plainest form. pairTerms
 * turns two columns into the terms for each pair of gap events; fillPlane adds these to
 * predecessor scores, keeps the best per state and packs the choices into one trace code. Planes
 * must be filled in rising x, as a cell reads plane x - 1 and earlier cells of its own plane.
 */
#include "support/straightforward_fill.h"

#include "realign/candidates.h"

namespace trirefine {

PairTerms pairTerms(int a, int b, const GroupProfiles& A, const GroupProfiles& B,
                    const PairScores& ps, bool exactGaps) {
    // A group that takes no column is scored with this fixed row in place of a or b.
    const int E = GAP_PROFILE_ROW;
    const auto both = exactGaps ? pscore2Exact : pscore2;
    // CC has no term because two closing groups use RR; CO and OC have none because no state may
    // open and close at once.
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
    const PairScores& ps = ws.settings.pairScores;
    const bool exact = ws.settings.exactGaps;
    ScorePlane& cur = scores.plane(x);
    // For x = 0 this is plane -1, in slot 1, so that plane must be allocated too.
    const ScorePlane& prev = scores.plane(x - 1);

    for (int y = shell.ylow[x]; y <= shell.yhigh[x]; ++y) {
        const PairTerms xy = pairTerms(x, y, g0, g1, ps, exact);
        for (int z = shell.zlow[x][y]; z <= shell.zhigh[x][y]; ++z) {
            ScoreCell& out = cur.at(y, z);
            // The origin has no predecessor: zero in all states lets a path start in any, and no
            // trace code is written.
            if (x == 0 && y == 0 && z == 0) {
                for (std::int64_t& s : out.score) s = 0;
                continue;
            }
            const PairTerms xz = pairTerms(x, z, g0, g2, ps, exact);
            const PairTerms yz = pairTerms(y, z, g1, g2, ps, exact);

            // Each candidate: the stored score of its From state at the
            // state's predecessor cell (plane x - 1 when the state takes a
            // column of group 0) + its XY, XZ and YZ terms.
            TraceCode code = 0;
            for (int state = XYZ; state <= Z; ++state) {
                const StateCandidates& table = CANDIDATES[state];
                const ScorePlane& plane = CONSUMES[state][0] ? prev : cur;
                // The predecessor may lie outside the shell; allocate left it at
                // UNREACHABLE_SCORE, and this fill never writes there.
                const std::int64_t* p = plane.at(y - CONSUMES[state][1], z - CONSUMES[state][2]).score;
                std::int64_t v[7];
                for (int k = 0; k < table.count; ++k) {
                    const Candidate& c = table.candidate[k];
                    v[k] = p[c.from] + termOf(xy, c.xy) + termOf(xz, c.xz) + termOf(yz, c.yz);
                }
                if (state == XYZ) {
                    out.score[XYZ] = max7(v[0], v[1], v[2], v[3], v[4], v[5], v[6], code);
                } else {
                    // Makes room for this state's choice among four. After six shifts XYZ's choice
                    // starts at bit 12 and Z's fills the lowest two bits.
                    code = static_cast<TraceCode>(code << 2);
                    out.score[state] = max4(v[0], v[1], v[2], v[3], code);
                }
            }
            trace.at(x, y, z) = code;
        }
    }
}

}  // namespace trirefine
