// Random windows of three groups for the realigner's tests.
#pragma once

#include <random>
#include <string>
#include <vector>

#include "core/constants.h"

namespace trirefine {

namespace trirefine_test {

struct RandomWindow {
    std::vector<std::string> groups[3];
};

// Group sizes 0..4, up to maxColumns columns. Each column picks the groups
// that have a residue in it (so the path takes every kind of step, and now
// and then none); within such a group each row holds a residue, a gap or,
// rarely, a character that is no residue, and at least one row is not '-'.
RandomWindow randomWindow(std::mt19937& rng, int maxColumns);

// `rows` related sequences as long as `root`: substitutions and gap runs
// around it.
std::vector<std::string> relatedRows(std::mt19937& rng, const std::string& root, int rows);

// HOXD70 with every value multiplied by `scale`.
PairScores scaledScores(int scale);

}  // namespace trirefine_test

}  // namespace trirefine
