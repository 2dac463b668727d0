// The objective that the realigner maximises, computed column by column from
// the rows of the three groups and the scoring alone: no profile tables, no
// shells, no kernels. It scores any alignment, so it can check what the
// dynamic program claims and report what a run gained.
//
// Usage:
//
//   std::array<ObjectiveGroup, 3> groups;        // rows of groups 0, 1, 2
//   for (int s : members0) groups[0].push_back({rows[s].data(), columns});
//   ...
//   Objective o = alignmentObjective(groups, columns, pairScores);
//   o.score;            // the sum over the windows of WINDOW_SIZE columns
//   o.representable;    // false: see below
//
// The score of a window. Within each group, the columns where every row holds
// '-' are left out (the group's kept columns); an alignment column where no
// group keeps a column is left out altogether. Every remaining column has a
// state, the set of groups that keep a column there. Between the previous
// column's state and this one, each group has an event: R (a column after a
// column), C (a column after a gap: its gap closes), O (a gap after a column:
// a gap opens) or E (a gap after a gap). The column scores, for each pair of
// groups (A lower-numbered, B), the term named by their two events, from the
// group's column at its position p (the kept columns it has used, this one
// included):
//   R: the column's characters after those of column p - 1 of the group:
//      residues A C G T N by letter, '-' as a gap that opens (5) or continues
//      (6), and a close (7) for every row whose gap ends here; in the first
//      column of a window every gap opens and nothing closes. Its extra
//      count is the residues that end no gap (0 in the first column).
//   C: the residues by letter, every '-' as continuing (6), and a close (7)
//      for every residue.
//   O: the rows with '-' at column p continue (6), all others open (5); at
//      p = 0 every row opens.
//   E: every row continues (6).
// A pair of two such lists scores the sum of count x count x pairScores over
// all entry pairs; where both groups have a column (RR, RC, CR) a close
// entry of B meets A's entries with A's extra count in place of their counts,
// and A's close entry meets B's first entry with B's extra count in place of
// its count (and adds nothing when that is 0). Where both groups close a gap
// (CC) the pair is scored as RR. The first column of a window takes the best
// over the states it may follow (as if a column of that state came before
// it); the window's score is that plus the scores of its other columns.
//
// With exactGaps (the run's --exact-gaps), RR, RC and CR sum every pair of
// sequences' own events instead: entries other than closes meet as counts,
// and each closer scores pairScores[7][0] against each residue of the other
// group that ends no gap, [7][5] or [7][6] against each gap that opens or
// continues, and [7][7] against each other closer (and symmetrically).
//
// Transitions: the realigner never lets a gap open in one group in the same
// column in which another group's gap closes. An alignment that has such a
// column has representable = false; the pair of groups with events O and C
// there is scored as the O list against the C list (count x count, no extra
// counts), which the realigner itself never does.
//
// The realigner's end score of a window equals windowObjective of the
// window it emits, and is at least windowObjective of the window's current
// alignment when that is representable; a window that has no representable
// alignment within its shell keeps its current alignment, whose end score is
// then not a real score.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "core/constants.h"

namespace trirefine {

// The rows of one group, each at least `columns` characters long.
using ObjectiveGroup = std::vector<std::string_view>;

struct Objective {
    std::int64_t score = 0;
    bool representable = true;
};

// One window: columns 0..columns-1 of the rows.
Objective windowObjective(const std::array<ObjectiveGroup, 3>& groups, std::size_t columns,
                          const PairScores& pairScores, bool exactGaps = false);

// A whole alignment of `columns` columns as the realigner cuts it: the sum of
// windowObjective over the windows of WINDOW_SIZE columns, the last one
// shorter (its '-' filler is left out anyway). Representable when every
// window is.
Objective alignmentObjective(const std::array<ObjectiveGroup, 3>& groups, std::size_t columns,
                             const PairScores& pairScores, bool exactGaps = false);

}  // namespace trirefine
