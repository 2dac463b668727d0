// The pieces of the seven-state recurrence that its fills share: max4 and
// max7 with their tie orders, the thirteen pair terms of a pair of groups,
// and a group's profile tables.
#pragma once

#include <cstdint>

#include "realign/candidates.h"
#include "realign/states.h"
#include "realign/workspace.h"

namespace trirefine {

// Keeps `candidate` (and its number) when take is true; written with masks so
// that the choice compiles without a branch, as the winners are data-driven
// and unpredictable.
inline void keepIf(bool take, std::int64_t candidate, unsigned number, std::int64_t& best,
                   unsigned& winner) {
    const std::int64_t mask = -static_cast<std::int64_t>(take);
    best = (candidate & mask) | (best & ~mask);
    winner = (number & static_cast<unsigned>(mask)) | (winner & ~static_cast<unsigned>(mask));
}

// Largest of four; ORs the winner's position (0..3) into code. Ties go to
// d, then c, then a, then b: scanning from a, b must be strictly greater,
// c and d at least equal to the best so far.
inline std::int64_t max4(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                         TraceCode& code) {
    std::int64_t best = a;
    unsigned winner = 0;
    keepIf(b > best, b, 1, best, winner);
    keepIf(c >= best, c, 2, best, winner);
    keepIf(d >= best, d, 3, best, winner);
    code = static_cast<TraceCode>(code | winner);
    return best;
}

// Largest of seven; ORs the winner's number (1..7) into code. Scanning from a,
// b replaces a only when strictly greater, each of c..g when at least equal.
inline std::int64_t max7(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d,
                         std::int64_t e, std::int64_t f, std::int64_t g, TraceCode& code) {
    std::int64_t best = a;
    unsigned winner = 1;
    keepIf(b > best, b, 2, best, winner);
    keepIf(c >= best, c, 3, best, winner);
    keepIf(d >= best, d, 4, best, winner);
    keepIf(e >= best, e, 5, best, winner);
    keepIf(f >= best, f, 6, best, winner);
    keepIf(g >= best, g, 7, best, winner);
    code = static_cast<TraceCode>(code | winner);
    return best;
}

// The thirteen scores of one pair of groups (A lower-numbered, B) for one
// column, named by the column events of A and B: R (a column after the
// group's own column), C (a column after a gap), O (a gap opens), E (a gap
// continues).
struct PairTerms {
    std::int64_t RR, RC, CR, RO, OR, OO, ER, EC, EO, CE, OE, RE, EE;
};

// The term of a PairTerms named by the candidate table.
inline std::int64_t termOf(const PairTerms& t, PairTerm term) {
    static constexpr std::int64_t PairTerms::*FIELDS[NUM_PAIR_TERMS] = {
        &PairTerms::RR, &PairTerms::RC, &PairTerms::CR, &PairTerms::RO, &PairTerms::OR,
        &PairTerms::OO, &PairTerms::ER, &PairTerms::EC, &PairTerms::EO, &PairTerms::CE,
        &PairTerms::OE, &PairTerms::RE, &PairTerms::EE};
    return t.*FIELDS[static_cast<int>(term)];
}

// The tables of one group, or, where `counts` is set, the counts its rows
// follow from (the tables are then not read).
struct GroupProfiles {
    const ProfileTable& profile;
    const ProfileTable& gapClose;
    const ProfileTable& gapOpen;
    const PositionCounts* counts = nullptr;

    const ProfileTable& table(ProfileKind kind) const {
        return kind == ProfileKind::Profile ? profile : kind == ProfileKind::GapClose ? gapClose : gapOpen;
    }
    ProfileRow row(ProfileKind kind, int j) const {
        if (counts) return counts->row(kind, j);
        return table(kind)[j];
    }
    // Row j (0..the group's length) of the Profile, GapClose and GapOpen
    // tables.
    void codeRows(int j, CodeRow (&rows)[3]) const {
        if (counts) return counts->codeRows(j, rows);
        rows[0] = codeRowOf(profile[j]);
        rows[1] = codeRowOf(gapClose[j]);
        rows[2] = codeRowOf(gapOpen[j]);
    }
    CodeRow codeRow(ProfileKind kind, int j) const {
        if (counts) return counts->codeRow(kind, j);
        return codeRowOf(table(kind)[j]);
    }
};

GroupProfiles groupProfiles(const Workspace& ws, int g);

}  // namespace trirefine
