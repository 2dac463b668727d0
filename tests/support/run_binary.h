// Helpers for end-to-end tests that run the real trirefine binary on files in
// a fresh temporary directory.
//
//   TempDir dir;                                   // removed again at scope end
//   dir.write("aln.fa", ">s0\nACGT\n");            // returns the file's path
//   RunResult r = runBinary({dir.path("aln.fa").string(), ...});
//   EXPECT_EQ(r.status, 0);
//   EXPECT_EQ(r.err, "...");                       // whole standard error
//   EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>("..."));
//
// Everything is byte exact: files are written and read in binary mode, and
// the child's standard output and standard error are captured unchanged.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace trirefine {

namespace trirefine_test {

// A directory created under the system's temporary directory, unique to this
// object, and removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return root_; }
    // The path of `name` inside the directory (the file need not exist).
    std::filesystem::path path(const std::string& name) const { return root_ / name; }
    // Writes `contents` byte for byte to `name` (created or truncated) and
    // returns its path. Sub-directories in `name` must already exist.
    std::filesystem::path write(const std::string& name, const std::string& contents) const;

private:
    std::filesystem::path root_;
};

// What a finished child process left behind.
struct RunResult {
    int status = -1;  // exit status (0..255); -1 when the child did not exit normally
    int signal = 0;   // the terminating signal when the child was killed, else 0
    std::string out;  // everything written to standard output
    std::string err;  // everything written to standard error
};

// The trirefine binary built with the tests.
std::string trirefineBinary();

// Runs `program` with the arguments `args` (argv[1] onward) and waits for it.
// `argv0` is what the program sees as its zeroth argument (its invocation
// name; the usage line prints it); empty means `program` itself. Standard
// input is /dev/null; the environment is inherited; `workDir`, when not
// empty, becomes the child's working directory. Standard output and standard
// error are captured separately and completely. A program that cannot be
// started (or a working directory that cannot be entered) gives status 127.
// `fileSizeLimit`, when not negative, caps the size of every file the child
// writes (in bytes): a write beyond it fails with EFBIG instead of raising
// SIGXFSZ, as on a full disk.
RunResult runProgram(const std::string& program, const std::vector<std::string>& args,
                     const std::string& argv0 = "",
                     const std::filesystem::path& workDir = {},
                     long long fileSizeLimit = -1);

// runProgram on the trirefine binary, invoked under the name "trirefine".
RunResult runBinary(const std::vector<std::string>& args,
                    const std::filesystem::path& workDir = {},
                    long long fileSizeLimit = -1);

// The environment of a child beyond its arguments, for runs that test how the
// program copes with it.
struct ChildSetup {
    std::filesystem::path workDir;  // empty: the parent's
    // Caps the size of every file the child writes (bytes), when not negative.
    long long fileSizeLimit = -1;
    // With the cap, a write beyond it raises SIGXFSZ, whose default action
    // kills the child (as under `ulimit -f`); otherwise the signal is ignored
    // and the write fails with EFBIG.
    bool fileSizeSignal = false;
    // Caps the child's address space (bytes), when not negative: an
    // allocation beyond it fails at once instead of the system running out of
    // memory. Not usable under AddressSanitizer, which reserves far more.
    long long addressSpaceLimit = -1;
    // Standard descriptors (0, 1, 2) closed in the child, as by `2>&-`.
    std::vector<int> closedDescriptors;
    // Sent to the child once, as soon as `signalWhen` returns true (asked
    // about once a millisecond while the child runs).
    int signal = 0;
    std::function<bool()> signalWhen;
};

// The trirefine binary, invoked under the name "trirefine", in `setup`.
// SIGINT, SIGTERM, SIGHUP and SIGPIPE start at their default actions.
RunResult runBinary(const std::vector<std::string>& args, const ChildSetup& setup);

// The whole contents of a file, or nothing when it cannot be opened.
std::optional<std::string> readFile(const std::filesystem::path& file);

}  // namespace trirefine_test

}  // namespace trirefine
