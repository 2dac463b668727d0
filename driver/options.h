// The command line: positional arguments and options. Every argument that
// starts with "--" is an option, written "--name VALUE" or "--name=VALUE";
// everything else is positional.
//
// Adding an option takes two steps: a field in `Options` (with its default)
// and one entry in the option table in options.cpp (name, value placeholder,
// help text, and how the value is stored). `--help`, the README and the man
// page list the options in table order.
#pragma once

#include <string>
#include <vector>

namespace trirefine {

struct Options {
    std::vector<std::string> positionals;  // alignment, tree, scoring, radius, ...
    bool quiet = false;                    // no progress text on standard error
    bool progress = false;                 // a status line redrawn in place (terminal only)
    std::string output;                    // output file; empty: ALN.rfn; "-": standard output
    int passes = 1;                        // refinement passes at most
    bool passesGiven = false;              // --passes was given: print a summary per pass
    bool exactGaps = false;                // closers scored pair by pair
};

// What the command line asks for.
enum class CommandAction {
    Run,      // refine, with `options` filled
    Help,     // print the help text and stop
    Version,  // print the version and stop
    Error,    // print `message` (one line) and stop with status 255
};

struct Command {
    CommandAction action = CommandAction::Run;
    Options options;
    std::string message;  // for Error: the line to print, without its line end
};

// Reads argv[1] onward from left to right. `--help` and `--version` answer at
// once; the first faulty option (unknown name, missing or malformed value)
// ends the reading with its error line.
Command parseCommandLine(int argc, char** argv);

// The "Options:" section of the help text, one line or more per option.
std::string optionsHelp();

}  // namespace trirefine
