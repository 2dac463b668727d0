// Reader of the guide tree (Newick style) and the groups of every internal
// node.
#pragma once

#include <istream>
#include <ostream>

#include "core/safe_vector.h"
#include "core/sequence.h"
#include "io/node_matrix.h"

namespace trirefine {

// What the scan of a tree text meets, in order: a leaf pushes a pending
// subtree of one sequence; a close merges the two topmost pending subtrees
// (there are at least two) into a node whose group 0 is the top one and
// group 1 the one below it. The merged subtree lists group 0, then group 1.
class TreeEvents {
public:
    virtual ~TreeEvents() = default;
    virtual void leaf(int sequence) = 0;
    virtual void close() = 0;
};

// Reads the whole tree text (lines joined without separator), echoes it after
// an empty line, and scans it. Fails with "Invalid tree specified " when a
// leaf matches no sequence or names a sequence a second time.
void scanTree(const MultiSequence& alignment, std::istream& in, std::ostream& log, TreeEvents& events);

// Per internal node, in the order its closing parenthesis is met, three
// groups of sequence indexes: group 0 is the subtree completed last, group 1
// the subtree pending below it, group 2 every other sequence in ascending
// order.
NodeMatrix computeNodeMatrix(const MultiSequence& alignment, std::istream& in, std::ostream& log);

}  // namespace trirefine
