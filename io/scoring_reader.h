// Reader of the scoring parameter file: the letters A C G T N, five labelled
// rows of five integers, the gap opening and the gap extension value.
#pragma once

#include <istream>

#include "core/constants.h"

namespace trirefine {

// Reads the file and builds the table of pair scores over the eight residue
// codes. Fails with "Invalid substitution matrix" when the header letters are
// not A C G T N or the file ends before the gap extension value.
PairScores initScores(std::istream& in);

}  // namespace trirefine
