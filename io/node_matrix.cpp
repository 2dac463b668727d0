/*
 * Turns a node's three bounds into its groups: the first two are copied from the leaf order, the
 * third is whatever their flags leave unmarked.
 */
#include "io/node_matrix.h"

namespace trirefine {

int NodeMatrix::groupSize(int k, int g) const {
    const Node& node = nodes_[static_cast<std::size_t>(k)];
    if (g == 0) return node.middle - node.start;
    if (g == 1) return node.end - node.middle;
    // With 10 sequences, a node {2, 5, 6} has groups of 3, 1 and 6.
    return sequences_ - (node.end - node.start);
}

const int* NodeMatrix::groupBegin(int k, int g) const {
    const Node& node = nodes_[static_cast<std::size_t>(k)];
    // Group 2 has no run in the order, so g must be 0 or 1.
    return order_.data() + (g == 0 ? node.start : node.middle);
}

void NodeMatrix::groups(int k, std::array<SafeVector<int>, 3>& out, std::vector<char>& scratch) const {
    for (int g = 0; g < 3; ++g) {
        out[static_cast<std::size_t>(g)].clear();
        out[static_cast<std::size_t>(g)].reserve(static_cast<std::size_t>(groupSize(k, g)));
    }
    for (int g = 0; g < 2; ++g) out[static_cast<std::size_t>(g)].append(groupBegin(k, g), groupEnd(k, g));
    scratch.resize(static_cast<std::size_t>(sequences_), 0);
    const Node& node = nodes_[static_cast<std::size_t>(k)];
    for (int i = node.start; i < node.end; ++i) scratch[static_cast<std::size_t>(order_[static_cast<std::size_t>(i)])] = 1;
    for (int s = 0; s < sequences_; ++s)
        if (!scratch[static_cast<std::size_t>(s)]) out[2].push_back(s);
    // Clears just the flags set above; one left at 1 would drop that sequence from group 2 of the
    // next node using the same scratch.
    for (int i = node.start; i < node.end; ++i) scratch[static_cast<std::size_t>(order_[static_cast<std::size_t>(i)])] = 0;
}

std::array<SafeVector<int>, 3> NodeMatrix::groups(int k) const {
    std::array<SafeVector<int>, 3> out;
    std::vector<char> scratch;
    groups(k, out, scratch);
    return out;
}

}  // namespace trirefine
