// The run of the program: command line, inputs, the walk over the tree's
// nodes, output. Returns the exit status; every message goes to `err`
// (progress and errors) or `out` (help and version).
#pragma once

#include <ostream>

namespace trirefine {

int runTrirefine(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace trirefine
