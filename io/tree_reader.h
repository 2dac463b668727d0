// Reader of the guide tree (Newick style) and the groups of every internal
// node.
#pragma once

#include <istream>
#include <ostream>

#include "core/safe_vector.h"
#include "core/sequence.h"

namespace trirefine {

// Per internal node, in the order its closing parenthesis is met, three
// groups of sequence indexes: group 0 is the subtree completed last, group 1
// the subtree pending below it, group 2 every other sequence in ascending
// order.
using NodeMatrix = SafeVector<SafeVector<SafeVector<int>>>;

// Reads the whole tree text (lines joined without separator), echoes it after
// an empty line, and scans it. Fails with "Invalid tree specified " when a
// leaf matches no sequence or names a sequence a second time.
NodeMatrix computeNodeMatrix(const MultiSequence& alignment, std::istream& in, std::ostream& log);

}  // namespace trirefine
