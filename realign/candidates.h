// The candidates of every state of the recurrence, in one table: for each
// state, in argument order, the state read at the state's predecessor cell
// and the three pair terms added to it. The straightforward plane fill, the
// traceback's translation tables and the tests' reference realigner read
// this table; the fast kernel writes the same candidates out and is checked
// against it.
//
// The rule behind it: a state S takes a candidate from P exactly when the
// transition from P to S does not open a gap in one group while closing one
// in another; XYZ comes first and S itself second (XYZ takes all seven in
// number order); each pair's term is named by the column events of its two
// groups (R a column after a column, C a column after a gap, O a gap after a
// column, E a gap after a gap), except that two closing groups (C and C)
// are scored RR.
#pragma once

#include <cstdint>

#include "realign/states.h"

namespace trirefine {

// The thirteen pair terms, in the order of the fields of PairTerms; each is
// named by the event of the lower-numbered group, then of the other.
enum class PairTerm : std::uint8_t { RR, RC, CR, RO, OR, OO, ER, EC, EO, CE, OE, RE, EE };
constexpr int NUM_PAIR_TERMS = 13;
// The two events of each term.
constexpr char PAIR_TERM_EVENTS[NUM_PAIR_TERMS][3] = {"RR", "RC", "CR", "RO", "OR", "OO", "ER",
                                                      "EC", "EO", "CE", "OE", "RE", "EE"};

struct Candidate {
    int from;             // the state whose score is read at the predecessor cell
    PairTerm xy, xz, yz;  // the terms of pairs XY, XZ and YZ
};

struct StateCandidates {
    int count;  // 7 for XYZ (max7), 4 for every other state (max4)
    Candidate candidate[7];
};

namespace candidate_table {

constexpr PairTerm RR = PairTerm::RR, RC = PairTerm::RC, CR = PairTerm::CR, RO = PairTerm::RO,
                   OR = PairTerm::OR, OO = PairTerm::OO, ER = PairTerm::ER, EC = PairTerm::EC,
                   EO = PairTerm::EO, CE = PairTerm::CE, OE = PairTerm::OE, RE = PairTerm::RE,
                   EE = PairTerm::EE;

inline constexpr StateCandidates TABLE[NUM_STATES + 1] = {
    {0, {}},
    /* XYZ */ {7, {{XYZ, RR, RR, RR}, {YZ, CR, CR, RR}, {Y, CR, RR, RC}, {XY, RR, RC, RC},
                   {X, RC, RC, RR}, {XZ, RC, RR, CR}, {Z, RR, CR, CR}}},
    /* YZ  */ {4, {{XYZ, OR, OR, RR}, {YZ, ER, ER, RR}, {Z, EC, ER, CR}, {Y, ER, EC, RC}}},
    /* Y   */ {4, {{XYZ, OR, OO, RO}, {Y, ER, EE, RE}, {YZ, ER, EO, RO}, {XY, OR, OE, RE}}},
    /* XY  */ {4, {{XYZ, RR, RO, RO}, {XY, RR, RE, RE}, {Y, CR, CE, RE}, {X, RC, RE, CE}}},
    /* X   */ {4, {{XYZ, RO, RO, OO}, {X, RE, RE, EE}, {XY, RO, RE, OE}, {XZ, RE, RO, EO}}},
    /* XZ  */ {4, {{XYZ, RO, RR, OR}, {XZ, RE, RR, ER}, {X, RE, RC, EC}, {Z, CE, CR, ER}}},
    /* Z   */ {4, {{XYZ, OO, OR, OR}, {Z, EE, ER, ER}, {YZ, EO, ER, OR}, {XZ, OE, OR, ER}}},
};

}  // namespace candidate_table

// By state number; entry 0 is unused.
inline constexpr const StateCandidates (&CANDIDATES)[NUM_STATES + 1] = candidate_table::TABLE;

}  // namespace trirefine
