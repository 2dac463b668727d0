// The groups of every internal node of the guide tree, in memory linear in
// the number of sequences.
//
// A closed node's merged list (its group 0 followed by its group 1) only ever
// grows by being joined to another list, so every node's merged list is one
// contiguous run of a single leaf order. A node is then three bounds into
// that order: group 0 is order[start, middle), group 1 order[middle, end),
// and group 2, every other sequence in ascending order, is produced when the
// node is refined.
#pragma once

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/safe_vector.h"

namespace trirefine {

class NodeMatrix {
public:
    struct Node {
        int start, middle, end;
    };

    NodeMatrix() = default;
    // `order` names each sequence index of 0..sequences-1 at most once.
    NodeMatrix(int sequences, std::vector<int> order, std::vector<Node> nodes)
        : sequences_(sequences), order_(std::move(order)), nodes_(std::move(nodes)) {}

    std::size_t size() const { return nodes_.size(); }
    bool empty() const { return nodes_.empty(); }
    int sequences() const { return sequences_; }

    // The number of members of group g of node k.
    int groupSize(int k, int g) const;
    // Group 0 or 1 of node k, in the tree's order, without copying.
    const int* groupBegin(int k, int g) const;
    const int* groupEnd(int k, int g) const { return groupBegin(k, g) + groupSize(k, g); }

    // The three groups of node k as sequence-index lists (base 0). `scratch`
    // holds one flag per sequence, all 0 on entry and on return; pass the same
    // one for every node to spare its allocation.
    void groups(int k, std::array<SafeVector<int>, 3>& out, std::vector<char>& scratch) const;
    std::array<SafeVector<int>, 3> groups(int k) const;

private:
    int sequences_ = 0;
    std::vector<int> order_;
    std::vector<Node> nodes_;
};

}  // namespace trirefine
