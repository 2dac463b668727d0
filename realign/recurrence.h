// The seven-state recurrence: one plane of the shell at a time.
#pragma once

#include <cstdint>

#include "realign/score_planes.h"
#include "realign/shell.h"
#include "realign/trace_matrix.h"
#include "realign/workspace.h"

// Largest of four; ORs the winner's position (0..3) into code. Ties go to
// d, then c, then a, then b.
inline std::int64_t max4(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                         TraceCode& code) {
    if (d >= a && d >= b && d >= c) {
        code |= 3;
        return d;
    }
    if (c >= a && c >= b) {
        code |= 2;
        return c;
    }
    if (b > a) {
        code |= 1;
        return b;
    }
    return a;
}

// Largest of seven; ORs the winner's number (1..7) into code. Scanning from a,
// b replaces a only when strictly greater, each of c..g when at least equal.
inline std::int64_t max7(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                         std::int64_t e, std::int64_t f, std::int64_t g, TraceCode& code) {
    std::int64_t best = a;
    TraceCode winner = 1;
    if (b > best) { best = b; winner = 2; }
    if (c >= best) { best = c; winner = 3; }
    if (d >= best) { best = d; winner = 4; }
    if (e >= best) { best = e; winner = 5; }
    if (f >= best) { best = f; winner = 6; }
    if (g >= best) { best = g; winner = 7; }
    code |= winner;
    return best;
}

// The thirteen scores of one pair of groups (A lower-numbered, B) for one
// column, named by the column events of A and B: R (a column after the
// group's own column), C (a column after a gap), O (a gap opens), E (a gap
// continues).
struct PairTerms {
    std::int64_t RR, RC, CR, RO, OR, OO, ER, EC, EO, CE, OE, RE, EE;
};

// The tables of one group.
struct GroupProfiles {
    const ProfileTable& profile;
    const ProfileTable& gapClose;
    const ProfileTable& gapOpen;
};

GroupProfiles groupProfiles(const Workspace& ws, int g);

PairTerms pairTerms(int a, int b, const GroupProfiles& A, const GroupProfiles& B,
                    const PairScores& pairScores);

// Fills every shell cell of plane x: the seven scores in the plane's slot
// and the trace code. Plane x - 1 must be complete and plane x allocated.
void fillPlane(int x, const Workspace& ws, const Shell& shell, ScoreMatrices& scores,
               TraceMatrix& trace);
