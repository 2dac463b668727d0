// The life of the output file, from its creation at the start of a run to the
// result taking its place at the end.
//
//   OutputFile output(name, {alignment, tree, scoring}, out);  // refuses an alias, creates
//   writeOutput(..., output.stream());                          // written aside
//   output.commit();                                            // moved into place
//
// The output file exists, empty, from the start and stays empty unless
// commit() succeeds: the result is written to a temporary file beside it and
// renamed over it at the end. A run that fails (an exception, SIGINT, SIGTERM,
// SIGHUP, SIGPIPE) removes the temporary file again.
#pragma once

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace trirefine {

// Makes sure descriptors 0, 1 and 2 are open (on /dev/null where they are
// closed), so that no file the run opens becomes a standard stream, and
// ignores SIGXFSZ, so that a write beyond the file-size limit fails and is
// reported instead of killing the run. Call first thing in main.
void prepareProcess();

// The path that stands for standard output.
constexpr const char* STANDARD_OUTPUT_PATH = "-";

class OutputFile {
public:
    // Creates (or truncates) the output file `path` after checking that it is
    // none of `inputs`: the same name, a symbolic link to one, or a hard
    // link (the same device and inode). Throws RunError with one line:
    //   error: the output file 'OUT' is the input file 'IN'
    // for an alias (nothing is touched), " error opening output file" when the
    // file cannot be created. `path` "-" writes to `standardOutput` instead
    // (no file is created or checked).
    OutputFile(const std::string& path, const std::vector<std::string>& inputs,
               std::ostream& standardOutput);
    // Without a successful commit the result is dropped: the temporary file
    // is removed and the output file is left empty.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Where the result goes. The first call creates the temporary file.
    std::ostream& stream();

    // Flushes and syncs what was written and moves it into place. Throws
    // RunError("error writing output file") when any write failed; the output
    // file is then empty. Without a call to stream() nothing is written and the
    // output file stays empty.
    void commit();

    struct State;

private:
    std::unique_ptr<State> state_;
};

}  // namespace trirefine
