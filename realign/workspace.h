// The working state of the realigner for one window: the group sizes, the
// kept lengths, the scoring, the radius and the nine profile tables. One
// workspace realigns one window at a time; its tables are allocated once and
// reused for every window.
#pragma once

#include <vector>

#include "core/constants.h"
#include "core/safe_vector.h"
#include "realign/kernel_choice.h"
#include "realign/profile.h"
#include "realign/trace_matrix.h"

namespace trirefine {

struct Workspace {
    Workspace(const PairScores& scores, int shellRadius);

    PairScores pairScores;
    int radius;
    int numSeqs0 = 0, numSeqs1 = 0, numSeqs2 = 0;
    SafeVector<int> lengths;

    ProfileTable Profile0, Profile1, Profile2;
    ProfileTable GapClose_Profile0, GapClose_Profile1, GapClose_Profile2;
    ProfileTable GapOpen_Profile0, GapOpen_Profile1, GapOpen_Profile2;
    ProfileTail profileTails[3];  // what the tables of each group hold past the kept rows

    // Compacted rows kept between windows, with the last position each holds.
    std::vector<SafeVector<char>> compactPool;
    std::vector<int> compactPoolWritten;

    // The kernel that fills the windows, and the trace storage that every
    // window of the run reuses.
    KernelChoice kernel;
    TraceMatrix trace;

    int numSeqs(int g) const { return g == 0 ? numSeqs0 : g == 1 ? numSeqs1 : numSeqs2; }
};

}  // namespace trirefine
