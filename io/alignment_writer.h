// Writer of the refined alignment in FASTA form, 75 characters per line.
#pragma once

#include <ostream>

#include "core/safe_vector.h"
#include "core/sequence.h"

namespace trirefine {

constexpr int OUTPUT_LINE_WIDTH = 75;

// Writes, for every sequence in input order, its stored header and its row of
// the alignment. A row whose length is a multiple of 75 (0 included) is
// followed by an empty line. Write errors are left in the stream's state.
void writeOutput(const MultiSequence& alignment, const SafeVector<SafeVector<char>>& rows,
                 std::ostream& out);

}  // namespace trirefine
