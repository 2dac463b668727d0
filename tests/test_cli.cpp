// End-to-end runs of the trirefine binary: command line, reading order, every
// way a run can stop, the group listing and the output file. Each run gets a
// fresh temporary directory; standard error, the exit status and the output
// file are compared whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/run_binary.h"

namespace trirefine {

namespace {

namespace fs = std::filesystem;
using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

const std::string kUsage =
    "Usage: trirefine <Multiple Alignment Filename> <phylogenetic tree  filename> "
    "<substitution matrix file> <radius>\n";

// 80 columns without gaps, the same residues in every sequence: no node can
// improve on the alignment as it stands, so the refined file holds the input
// rows unchanged, upper-cased, 75 characters per line.
const std::string kRow = "ACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAACACGTTGCAAC";
const std::string kRowLower = "acgttgcaacacgttgcaacacgttgcaacacgttgcaacacgttgcaacacgttgcaacacgttgcaacacgttgcaac";

const std::string kAlignment = ">s0 first\n" + kRowLower.substr(0, 60) + "\n" + kRowLower.substr(60) +
                               "\n>s1\n" + kRow + "\n>s2\n" + kRow.substr(0, 40) + "\n" +
                               kRowLower.substr(40) + "\n";
const std::string kEcho = ">s0 first\n>s1\n>s2\n";

const std::string kTree = "((s0,s1),s2);\n";
const std::string kTreeEcho = "\nThe tree is: ((s0,s1),s2);\n";
// Node 0 closes (s0,s1); node 1 closes the root before the ';'.
const std::string kGroups =
    "Alignment Groups:\nGroup 0\n>s1 \n\nGroup 1\n>s0 first \n\nGroup 2\n>s2 \n\n"
    "Alignment Groups:\nGroup 0\n>s2 \n\nGroup 1\n>s1 >s0 first \n\nGroup 2\n\n\n";

const std::string kScoring =
    "A C G T N\n"
    "A   91 -114  -31 -123  -44\n"
    "C -114  100 -125  -31  -43\n"
    "G  -31 -125  100 -114  -43\n"
    "T -123  -31 -114   91  -44\n"
    "N  -44  -43  -43  -44  -43\n"
    "-400\n"
    "-30\n";

std::string refinedRecord(const std::string& header) {
    return header + "\n" + kRow.substr(0, 75) + "\n" + kRow.substr(75) + "\n";
}
const std::string kRefined = refinedRecord(">s0 first") + refinedRecord(">s1") + refinedRecord(">s2");

enum class Output {
    Absent,    // no output file exists after the run
    Empty,     // it exists and is empty
    Contents,  // it holds exactly `contents`
    DevFull,   // it is still the link to /dev/full set up before the run
};

enum class Setup {
    None,
    StaleOutput,  // the output file already holds text, which the run must drop
    DevFull,      // the output file is a symbolic link to /dev/full
};

struct CliCase {
    const char* name;
    // Files written into the temporary directory besides aln.fa, tree.nwk and
    // score.txt; a name ending in '/' makes a directory.
    std::map<std::string, std::string> files;
    // "@name" stands for the path of name in the temporary directory.
    std::vector<std::string> args;
    std::string err;
    int status;
    std::string outputName;  // relative to the temporary directory
    Output output;
    std::string contents = {};
    Setup setup = Setup::None;
    long long fileSizeLimit = -1;  // bytes the run may write to any file, if limited
};
// Failure messages name the case.
void PrintTo(const CliCase& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kArgs = {"@aln.fa", "@tree.nwk", "@score.txt", "3"};

std::vector<std::string> argsWith(std::size_t position, const std::string& value) {
    std::vector<std::string> args = kArgs;
    args[position] = value;
    return args;
}

const std::vector<CliCase> kCases = {
    // Stops.
    {"NoArguments", {}, {}, kUsage, 255, "aln.fa.rfn", Output::Absent},
    {"ThreeArguments", {}, {"@aln.fa", "@tree.nwk", "@score.txt"}, kUsage, 255, "aln.fa.rfn",
     Output::Absent},
    {"OutputInMissingDirectory", {}, argsWith(0, "@nodir/aln.fa"), " error opening output file\n",
     255, "nodir/aln.fa.rfn", Output::Absent},
    {"AlignmentCannotBeOpened", {}, argsWith(0, "@missing.fa"), "error opening alignment file \n",
     255, "missing.fa.rfn", Output::Empty, {}, Setup::StaleOutput},
    {"AlignmentIsADirectory", {{"adir/", ""}}, argsWith(0, "@adir"),
     "error opening alignment file \n", 255, "adir.rfn", Output::Empty},
    {"SequenceLengthsDiffer", {{"uneven.fa", ">s0\nACGT\n>s1\nACG\n"}}, argsWith(0, "@uneven.fa"),
     ">s0\n>s1\nInvalid alignment: sequence lengths differ\n", 255, "uneven.fa.rfn", Output::Empty,
     {}, Setup::StaleOutput},
    {"TreeCannotBeOpened", {}, argsWith(1, "@missing.nwk"), kEcho + "error opening tree file \n",
     255, "aln.fa.rfn", Output::Empty, {}, Setup::StaleOutput},
    {"LeafMatchesNoSequence", {{"bad.nwk", "((s0,s1),x);\n"}}, argsWith(1, "@bad.nwk"),
     kEcho + "\nThe tree is: ((s0,s1),x);\nInvalid tree specified \n", 255, "aln.fa.rfn",
     Output::Empty, {}, Setup::StaleOutput},
    {"LeafNamesASequenceTwice", {{"twice.nwk", "(s0,(s1,S0));\n"}}, argsWith(1, "@twice.nwk"),
     kEcho + "\nThe tree is: (s0,(s1,S0));\nInvalid tree specified \n", 255, "aln.fa.rfn",
     Output::Empty},
    {"EmptyAlignmentMatchesNoLeaf", {{"empty.fa", ""}}, argsWith(0, "@empty.fa"),
     kTreeEcho + "Invalid tree specified \n", 255, "empty.fa.rfn", Output::Empty},
    {"ScoringFileCannotBeOpened", {}, argsWith(2, "@missing.txt"),
     kEcho + kTreeEcho + "error opening scoring parameter file \n", 255, "aln.fa.rfn",
     Output::Empty, {}, Setup::StaleOutput},
    {"MatrixHeaderSwapped", {{"swapped.txt", "A C T G N\n" + kScoring.substr(10)}},
     argsWith(2, "@swapped.txt"), kEcho + kTreeEcho + "Invalid substitution matrix\n", 255,
     "aln.fa.rfn", Output::Empty, {}, Setup::StaleOutput},
    {"MatrixEndsEarly", {{"short.txt", kScoring.substr(0, kScoring.size() - 4)}},
     argsWith(2, "@short.txt"), kEcho + kTreeEcho + "Invalid substitution matrix\n", 255,
     "aln.fa.rfn", Output::Empty},
    {"NegativeRadius", {}, argsWith(3, "-1"), kEcho + kTreeEcho + "Invalid radius\n", 255,
     "aln.fa.rfn", Output::Empty, {}, Setup::StaleOutput},
    {"NegativeRadiusAfterClamping", {}, argsWith(3, " -99999999999x"),
     kEcho + kTreeEcho + "Invalid radius\n", 255, "aln.fa.rfn", Output::Empty},
    {"OutputCannotBeWritten", {}, kArgs, kEcho + kTreeEcho + kGroups + "error writing output file\n",
     255, "aln.fa.rfn", Output::DevFull, {}, Setup::DevFull},
    // The first 100 bytes reach the file, then the disk is full: the part
    // already written is dropped again.
    {"OutputFullPartWayThrough", {}, kArgs,
     kEcho + kTreeEcho + kGroups + "error writing output file\n", 255, "aln.fa.rfn", Output::Empty,
     {}, Setup::None, 100},

    // Normal ends.
    {"RootIsLastCharacterSoNoNode", {{"flat.nwk", "(s0,s1)\n"}},
     {"@aln.fa", "@flat.nwk", "@score.txt", "3", "ignored fifth"},
     kEcho + "\nThe tree is: (s0,s1)\n", 0, "aln.fa.rfn", Output::Empty, {}, Setup::StaleOutput},
    {"EmptyTreeFile", {{"empty.nwk", ""}}, argsWith(1, "@empty.nwk"), kEcho + "\nThe tree is: \n", 0,
     "aln.fa.rfn", Output::Empty},
    {"TwoNodes", {}, kArgs, kEcho + kTreeEcho + kGroups, 0, "aln.fa.rfn", Output::Contents, kRefined,
     Setup::StaleOutput},
    {"RadiusWithoutDigitsIsZero", {}, argsWith(3, "abc"), kEcho + kTreeEcho + kGroups, 0,
     "aln.fa.rfn", Output::Contents, kRefined},
    {"OneNodeWithAllThreeGroups", {{"one.nwk", "(s1,s2);"}},
     {"@aln.fa", "@one.nwk", "@score.txt", " 2"},
     kEcho + "\nThe tree is: (s1,s2);\n" +
         "Alignment Groups:\nGroup 0\n>s2 \n\nGroup 1\n>s1 \n\nGroup 2\n>s0 first \n\n",
     0, "aln.fa.rfn", Output::Contents, kRefined},
    {"CrLfFiles",
     {{"crlf.fa", ">s0\r\n" + kRow.substr(0, 50) + "\r\n" + kRow.substr(50) + "\r\n>s1 two\r\n" +
                      kRowLower + "\r\n"},
      {"crlf.nwk", "(s0,\r\ns1);\r\n"},
      {"crlf.txt", "A C G T N\r\nA 91 -114 -31 -123 -44\r\nC -114 100 -125 -31 -43\r\n"
                   "G -31 -125 100 -114 -43\r\nT -123 -31 -114 91 -44\r\nN -44 -43 -43 -44 -43\r\n"
                   "-400\r\n-30\r\n"}},
     {"@crlf.fa", "@crlf.nwk", "@crlf.txt", "3"},
     ">s0\r\n>s1 two\r\n\nThe tree is: (s0,\rs1);\r\n"
     "Alignment Groups:\nGroup 0\n>s1 two\r \n\nGroup 1\n>s0\r \n\nGroup 2\n\n\n",
     0, "crlf.fa.rfn", Output::Contents, refinedRecord(">s0\r") + refinedRecord(">s1 two\r")},
};

class CliTable : public ::testing::TestWithParam<CliCase> {};

TEST_P(CliTable, StderrStatusAndOutputFile) {
    const CliCase& c = GetParam();
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    for (const auto& [name, contents] : c.files) {
        if (!name.empty() && name.back() == '/')
            fs::create_directory(dir.path(name.substr(0, name.size() - 1)));
        else
            dir.write(name, contents);
    }
    const fs::path output = dir.path(c.outputName);
    if (c.setup == Setup::StaleOutput) dir.write(c.outputName, ">old\nACGT\n");
    if (c.setup == Setup::DevFull) {
        if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
        fs::create_symlink("/dev/full", output);
    }

    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(!a.empty() && a[0] == '@' ? dir.path(a.substr(1)).string() : a);
    const RunResult r = runBinary(args, {}, c.fileSizeLimit);

    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
    switch (c.output) {
        case Output::Absent:
            EXPECT_FALSE(fs::exists(fs::symlink_status(output)));
            break;
        case Output::Empty:
            EXPECT_EQ(readFile(output), std::optional<std::string>(""));
            break;
        case Output::Contents:
            EXPECT_EQ(readFile(output), std::optional<std::string>(c.contents));
            break;
        case Output::DevFull:
            EXPECT_TRUE(fs::is_symlink(output));
            EXPECT_EQ(fs::read_symlink(output), fs::path("/dev/full"));
            break;
    }
    // The inputs are only read.
    EXPECT_EQ(readFile(dir.path("aln.fa")), std::optional<std::string>(kAlignment));
}

INSTANTIATE_TEST_SUITE_P(Runs, CliTable, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<CliCase>& info) {
                             return std::string(info.param.name);
                         });

// Options are answered before anything else: no file is created or read.
struct OptionCase {
    const char* name;
    std::vector<std::string> args;
};
// Failure messages name the case.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.name; }

const OptionCase kHelp[] = {
    {"Alone", {"--help"}},
    {"AfterPositionals", {"@aln.fa", "@tree.nwk", "@score.txt", "3", "--help"}},
    {"BeforePositionals", {"--help", "@aln.fa", "@tree.nwk", "@score.txt", "3"}},
};

class HelpOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(HelpOption, PrintsUsageOnStandardOutputAndStops) {
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(!a.empty() && a[0] == '@' ? dir.path(a.substr(1)).string() : a);
    const RunResult r = runBinary(args);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    // The usage line comes first, then a description that ends in a line end.
    ASSERT_GT(r.out.size(), kUsage.size());
    EXPECT_EQ(r.out.substr(0, kUsage.size()), kUsage);
    EXPECT_EQ(r.out.back(), '\n');
    EXPECT_NE(r.out.find(".rfn"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path("aln.fa.rfn")));
}

INSTANTIATE_TEST_SUITE_P(Placements, HelpOption, ::testing::ValuesIn(kHelp),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(VersionOption, PrintsOneLineOnStandardOutput) {
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    const RunResult r = runBinary({"--version", dir.path("aln.fa").string(), "t", "s", "3"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    ASSERT_FALSE(r.out.empty());
    EXPECT_EQ(r.out.rfind("trirefine ", 0), 0u) << r.out;
    EXPECT_EQ(r.out.find('\n'), r.out.size() - 1) << "exactly one line: " << r.out;
    EXPECT_FALSE(fs::exists(dir.path("aln.fa.rfn")));
}

// Every argument that starts with "--" is an option; one that is not known
// stops the run with one error line before any file is touched, wherever it
// stands.
const OptionCase kUnknown[] = {
    {"Word", {"@aln.fa", "@tree.nwk", "--frobnicate", "@score.txt", "3"}},
    {"DoubleDashAlone", {"--", "@aln.fa", "@tree.nwk", "@score.txt", "3"}},
    {"HelpWithValue", {"@aln.fa", "@tree.nwk", "@score.txt", "3", "--help=1"}},
    {"FileNameAfterDoubleDash", {"@aln.fa", "@tree.nwk", "@score.txt", "--", "--3"}},
};

class UnknownOption : public ::testing::TestWithParam<OptionCase> {};

TEST_P(UnknownOption, OneErrorLineAndStatus255) {
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    std::vector<std::string> args;
    for (const std::string& a : GetParam().args)
        args.push_back(!a.empty() && a[0] == '@' ? dir.path(a.substr(1)).string() : a);
    const RunResult r = runBinary(args);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "exactly one line: " << r.err;
    EXPECT_NE(r.err.find("option"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("'--"), std::string::npos) << "names the option: " << r.err;
    EXPECT_FALSE(fs::exists(dir.path("aln.fa.rfn")));
}

INSTANTIATE_TEST_SUITE_P(Placements, UnknownOption, ::testing::ValuesIn(kUnknown),
                         [](const ::testing::TestParamInfo<OptionCase>& info) {
                             return std::string(info.param.name);
                         });

// The example files shipped with the program run to a normal end.
TEST(Examples, RunToANormalEnd) {
    TempDir dir;
    for (const char* name : {"woodmouse.fa", "woodmouse.nwk", "hoxd70.txt"})
        fs::copy_file(fs::path(TRIREFINE_EXAMPLES) / name, dir.path(name));
    const RunResult r = runBinary({dir.path("woodmouse.fa").string(),
                                   dir.path("woodmouse.nwk").string(),
                                   dir.path("hoxd70.txt").string(), "2"});
    EXPECT_EQ(r.status, 0) << r.err;
    const std::optional<std::string> refined = readFile(dir.path("woodmouse.fa.rfn"));
    ASSERT_TRUE(refined.has_value());
    EXPECT_FALSE(refined->empty());
    // Every input header is echoed first, in file order, and is the header of
    // the matching output record.
    const std::optional<std::string> input = readFile(dir.path("woodmouse.fa"));
    ASSERT_TRUE(input.has_value());
    std::string inputHeaders;
    std::string outputHeaders;
    for (std::size_t p = 0; (p = input->find('>', p)) != std::string::npos; ++p)
        inputHeaders += input->substr(p, input->find('\n', p) - p + 1);
    for (std::size_t p = 0; (p = refined->find('>', p)) != std::string::npos; ++p)
        outputHeaders += refined->substr(p, refined->find('\n', p) - p + 1);
    EXPECT_EQ(r.err.substr(0, inputHeaders.size()), inputHeaders);
    EXPECT_EQ(outputHeaders, inputHeaders);
}

}  // namespace

}  // namespace trirefine
