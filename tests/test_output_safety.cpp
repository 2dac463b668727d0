// End-to-end runs in hostile surroundings: closed standard streams, a
// file-size limit, an output name that is one of the inputs, and signals that
// arrive while the result is written. None may corrupt an input or leave a
// partial result that looks valid.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace trirefine {

namespace {

namespace fs = std::filesystem;
using trirefine_test::ChildSetup;
using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

// Three equal rows without gaps: no node can improve on them, so the refined
// file holds the rows as they are, 75 characters per line.
const std::string kRow = "ACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAAC";
const std::string kAlignment = ">s0\n" + kRow + "\n>s1\n" + kRow + "\n>s2\n" + kRow + "\n";
const std::string kTree = "((s0,s1),s2);\n";
const std::string kScoring =
    "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\nG -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n";
const std::string kLine2 = kRow.substr(0, 75) + "\n" + kRow.substr(75) + "\n";
const std::string kRefined = ">s0\n" + kLine2 + ">s1\n" + kLine2 + ">s2\n" + kLine2;
const std::string kProgress =
    ">s0\n>s1\n>s2\n\nThe tree is: ((s0,s1),s2);\n"
    "Alignment Groups:\nGroup 0\n>s1 \n\nGroup 1\n>s0 \n\nGroup 2\n>s2 \n\n"
    "Alignment Groups:\nGroup 0\n>s2 \n\nGroup 1\n>s1 >s0 \n\nGroup 2\n\n\n";

const std::vector<std::string> kArgs = {"aln.fa", "tree.nwk", "score.txt", "2"};

void writeInputs(const TempDir& dir) {
    dir.write("aln.fa", kAlignment);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
}

// The names in the directory.
std::set<std::string> listing(const TempDir& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir.path()))
        names.insert(entry.path().filename().string());
    return names;
}

const std::set<std::string> kInputsAndOutput = {"aln.fa", "tree.nwk", "score.txt", "aln.fa.rfn"};

// --- Closed standard streams --------------------------------------------

struct ClosedCase {
    const char* name;
    std::vector<int> closed;
    std::vector<std::string> args;
    int status;
    std::string output;  // the .rfn afterwards
};
void PrintTo(const ClosedCase& c, std::ostream* os) { *os << c.name; }

const ClosedCase kClosed[] = {
    {"StandardError", {2}, kArgs, 0, kRefined},
    {"StandardOutput", {1}, kArgs, 0, kRefined},
    {"StandardInput", {0}, kArgs, 0, kRefined},
    {"OutputAndError", {1, 2}, kArgs, 0, kRefined},
    {"AllThree", {0, 1, 2}, kArgs, 0, kRefined},
    {"ErrorClosedAndTheRunFails", {2}, {"aln.fa", "missing.nwk", "score.txt", "2"}, 255, ""},
};

class ClosedStreams : public ::testing::TestWithParam<ClosedCase> {};

// The progress text must not land in the output file, whatever descriptor
// the output file would otherwise have been given.
TEST_P(ClosedStreams, OutputFileHoldsOnlyTheAlignment) {
    const ClosedCase& c = GetParam();
    TempDir dir;
    writeInputs(dir);
    ChildSetup setup;
    setup.workDir = dir.path();
    setup.closedDescriptors = c.closed;
    const RunResult r = runBinary(c.args, setup);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(c.output));
    EXPECT_EQ(readFile(dir.path("aln.fa")), std::optional<std::string>(kAlignment));
    EXPECT_EQ(listing(dir), kInputsAndOutput);
}

INSTANTIATE_TEST_SUITE_P(Closed, ClosedStreams, ::testing::ValuesIn(kClosed),
                         [](const ::testing::TestParamInfo<ClosedCase>& info) {
                             return std::string(info.param.name);
                         });

// --- File-size limit ----------------------------------------------------

// As under `ulimit -f 1`: the write beyond 1024 bytes fails instead of the
// signal killing the run, and nothing of the result is left.
TEST(FileSizeLimit, WriteBeyondItIsReportedAndLeavesTheOutputEmpty) {
    TempDir dir;
    std::string rows;
    for (int s = 0; s < 20; ++s) rows += ">s" + std::to_string(s) + "\n" + kRow + "\n";
    dir.write("aln.fa", rows);
    dir.write("tree.nwk", "(s0,s1);\n");
    dir.write("score.txt", kScoring);
    ChildSetup setup;
    setup.workDir = dir.path();
    setup.fileSizeLimit = 1024;
    setup.fileSizeSignal = true;
    const RunResult r = runBinary(kArgs, setup);

    std::string progress;
    for (int s = 0; s < 20; ++s) progress += ">s" + std::to_string(s) + "\n";
    progress += "\nThe tree is: (s0,s1);\nAlignment Groups:\nGroup 0\n>s1 \n\nGroup 1\n>s0 \n\nGroup 2\n";
    for (int s = 2; s < 20; ++s) progress += ">s" + std::to_string(s) + " ";
    progress += "\n\n";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, progress + "error writing output file\n");
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(""));
    EXPECT_EQ(listing(dir), kInputsAndOutput);
}

// --- The output is one of the inputs ------------------------------------

enum class Alias { SymlinkToAlignment, HardLinkToAlignment, SymlinkToTree, TreeNamedAsOutput,
                   ScoringNamedAsOutput, MissingTreeNamedAsOutput, OutputReachedByDotDot };

struct AliasCase {
    const char* name;
    Alias alias;
    std::vector<std::string> args;
    std::string input;  // the input the message names
};
void PrintTo(const AliasCase& c, std::ostream* os) { *os << c.name; }

const AliasCase kAliases[] = {
    {"SymlinkToAlignment", Alias::SymlinkToAlignment, kArgs, "aln.fa"},
    {"HardLinkToAlignment", Alias::HardLinkToAlignment, kArgs, "aln.fa"},
    {"SymlinkToTree", Alias::SymlinkToTree, kArgs, "tree.nwk"},
    {"TreeNamedAsOutput", Alias::TreeNamedAsOutput, {"aln.fa", "aln.fa.rfn", "score.txt", "2"},
     "aln.fa.rfn"},
    {"ScoringNamedAsOutput", Alias::ScoringNamedAsOutput, {"aln.fa", "tree.nwk", "aln.fa.rfn", "2"},
     "aln.fa.rfn"},
    // Before the fix the run created the tree file itself, read it as an
    // empty tree and ended with status 0.
    {"MissingTreeNamedAsOutput", Alias::MissingTreeNamedAsOutput,
     {"aln.fa", "aln.fa.rfn", "score.txt", "2"}, "aln.fa.rfn"},
    {"OutputReachedByDotDot", Alias::OutputReachedByDotDot,
     {"aln.fa", "sub/../aln.fa.rfn", "score.txt", "2"}, "sub/../aln.fa.rfn"},
};

class OutputAliasesInput : public ::testing::TestWithParam<AliasCase> {};

TEST_P(OutputAliasesInput, RefusedWithOneLineAndNothingTouched) {
    const AliasCase& c = GetParam();
    TempDir dir;
    writeInputs(dir);
    fs::create_directory(dir.path("sub"));
    const fs::path output = dir.path("aln.fa.rfn");
    switch (c.alias) {
        case Alias::SymlinkToAlignment: fs::create_symlink("aln.fa", output); break;
        case Alias::HardLinkToAlignment: fs::create_hard_link(dir.path("aln.fa"), output); break;
        case Alias::SymlinkToTree: fs::create_symlink("tree.nwk", output); break;
        case Alias::TreeNamedAsOutput: dir.write("aln.fa.rfn", kTree); break;
        case Alias::ScoringNamedAsOutput: dir.write("aln.fa.rfn", kScoring); break;
        case Alias::MissingTreeNamedAsOutput: break;
        case Alias::OutputReachedByDotDot: dir.write("aln.fa.rfn", kTree); break;
    }
    const std::optional<std::string> before = readFile(output);
    ChildSetup setup;
    setup.workDir = dir.path();
    const RunResult r = runBinary(c.args, setup);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "error: the output file 'aln.fa.rfn' is the input file '" + c.input + "'\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.path("aln.fa")), std::optional<std::string>(kAlignment));
    EXPECT_EQ(readFile(dir.path("tree.nwk")), std::optional<std::string>(kTree));
    EXPECT_EQ(readFile(dir.path("score.txt")), std::optional<std::string>(kScoring));
    EXPECT_EQ(readFile(output), before);
    if (c.alias == Alias::MissingTreeNamedAsOutput) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(output)));
    }
    if (c.alias == Alias::SymlinkToAlignment) {
        EXPECT_TRUE(fs::is_symlink(output));
    }
}

INSTANTIATE_TEST_SUITE_P(Aliases, OutputAliasesInput, ::testing::ValuesIn(kAliases),
                         [](const ::testing::TestParamInfo<AliasCase>& info) {
                             return std::string(info.param.name);
                         });

// A symbolic link to a file that is no input is followed: the result lands
// in the file it points to, and the link stays.
TEST(OutputSymlink, ResultReplacesTheTargetAndTheLinkStays) {
    TempDir dir;
    writeInputs(dir);
    fs::create_directory(dir.path("results"));
    dir.write("results/kept.rfn", "old contents\n");
    chmod(dir.path("results/kept.rfn").c_str(), 0640);
    fs::create_symlink("results/kept.rfn", dir.path("aln.fa.rfn"));
    ChildSetup setup;
    setup.workDir = dir.path();
    const RunResult r = runBinary(kArgs, setup);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, kProgress);
    EXPECT_TRUE(fs::is_symlink(dir.path("aln.fa.rfn")));
    EXPECT_EQ(readFile(dir.path("results/kept.rfn")), std::optional<std::string>(kRefined));
    EXPECT_EQ(fs::status(dir.path("results/kept.rfn")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(listing(dir),
              (std::set<std::string>{"aln.fa", "tree.nwk", "score.txt", "aln.fa.rfn", "results"}));
    std::set<std::string> results;
    for (const auto& entry : fs::directory_iterator(dir.path("results")))
        results.insert(entry.path().filename().string());
    EXPECT_EQ(results, std::set<std::string>{"kept.rfn"});
}

// --- Signals while the result is written ---------------------------------

struct SignalCase {
    const char* name;
    int signal;
    bool whileWriting;  // sent once the result has begun to reach the disk; else at once
};
void PrintTo(const SignalCase& c, std::ostream* os) { *os << c.name; }

const SignalCase kSignals[] = {
    {"InterruptWhileWriting", SIGINT, true},
    {"TerminateWhileWriting", SIGTERM, true},
    {"HangUpWhileWriting", SIGHUP, true},
    {"TerminateWhileRefining", SIGTERM, false},
};

class Interrupted : public ::testing::TestWithParam<SignalCase> {};

// 1500 rows of 12000 columns give an 18 MB result, long enough to write that
// the signal reliably lands in the middle of it.
TEST_P(Interrupted, LeavesTheOutputEmptyAndNoTemporaryFile) {
    const SignalCase& c = GetParam();
    TempDir dir;
    std::string row;
    for (int i = 0; i < 12000; ++i) row += "ACGT"[(i * 7 + i / 5) % 4];
    std::string rows;
    for (int s = 0; s < 1500; ++s) rows += ">s" + std::to_string(s) + "\n" + row + "\n";
    dir.write("aln.fa", rows);
    dir.write("tree.nwk", "(s0,s1);\n");
    dir.write("score.txt", kScoring);

    ChildSetup setup;
    setup.workDir = dir.path();
    setup.signal = c.signal;
    const std::set<std::string> inputs = {"aln.fa", "tree.nwk", "score.txt"};
    setup.signalWhen = [&]() {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(dir.path(), ec)) {
            const std::string name = entry.path().filename().string();
            if (inputs.count(name)) continue;
            if (!c.whileWriting) return true;  // the output file exists
            if (entry.file_size(ec) > 0 && !ec) return true;
        }
        return false;
    };
    const RunResult r = runBinary(kArgs, setup);
    EXPECT_EQ(r.signal, c.signal) << "status " << r.status;
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(""));
    EXPECT_EQ(listing(dir), kInputsAndOutput);
}

INSTANTIATE_TEST_SUITE_P(Signals, Interrupted, ::testing::ValuesIn(kSignals),
                         [](const ::testing::TestParamInfo<SignalCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace

}  // namespace trirefine
