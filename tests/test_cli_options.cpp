// End-to-end runs of the trirefine binary with options: --quiet, --output and
// compressed inputs. Each run happens inside a fresh temporary directory with
// relative file names, so that messages naming a file are compared whole;
// standard output, standard error, the status and every file that matters
// are compared byte for byte.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_binary.h"

namespace trirefine {

namespace {

namespace fs = std::filesystem;
using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

// Three identical rows without gaps: no node can improve on them, so the
// refined file holds the rows as read (upper-cased).
const std::string kAlignment = ">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c x\nacgtacgtac\n";
const std::string kRefined = ">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c x\nACGTACGTAC\n";
const std::string kTree = "((a,b),c);\n";
const std::string kScoring =
    "A C G T N\n"
    "A 91 -114 -31 -123 -44\n"
    "C -114 100 -125 -31 -43\n"
    "G -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\n"
    "N -44 -43 -43 -44 -43\n"
    "-400\n"
    "-30\n";

const std::string kEcho = ">a\n>b\n>c x\n\nThe tree is: ((a,b),c);\n";
// Node 0 closes (a,b); node 1 closes the root before the ';'.
const std::string kGroups =
    "Alignment Groups:\nGroup 0\n>b \n\nGroup 1\n>a \n\nGroup 2\n>c x \n\n"
    "Alignment Groups:\nGroup 0\n>c x \n\nGroup 1\n>b >a \n\nGroup 2\n\n\n";
const std::string kProgress = kEcho + kGroups;

// c stands one column to the left of a and b: every residue meets a
// mismatch. Node 0 (groups b, a, c) moves c's gap to the front; node 1 (c
// against b and a) then finds nothing to change, and neither does a second
// pass.
const std::string kShifted = ">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\nCGTACGTAC-\n";
const std::string kShiftedRefined = ">a\nACGTACGTAC\n>b\nACGTACGTAC\n>c\n-CGTACGTAC\n";
const std::string kShiftedProgress =
    ">a\n>b\n>c\n\nThe tree is: ((a,b),c);\n"
    "Alignment Groups:\nGroup 0\n>b \n\nGroup 1\n>a \n\nGroup 2\n>c \n\n"
    "Alignment Groups:\nGroup 0\n>c \n\nGroup 1\n>b >a \n\nGroup 2\n\n\n";
// The objective is the sum over both nodes of the node's three-group score,
// each pair of groups scored as the sum of its sequence pairs here.
//   Before. a-b: 3 x A 91, 3 x C 100, 2 x G 100, 2 x T 91 = 955. a-c (and
//   b-c): nine mismatches, A-C -114, C-G -125, G-T -114, T-A -123 twice and
//   A-C once more = -1066, and c's gap opening after its last residue, half
//   of -400 = -200: -1266. Node 0 = 955 + 2 x -1266 = -1577; node 1 =
//   2 x -1266 = -2532; total -4109.
//   After. a-c: the first column, where the best earlier state lets c's gap
//   continue, -30; c's gap closes at C: 100 - 200; then G T A C G T A C all
//   match, 764: 634. Node 0 = 955 + 2 x 634 = 2223; node 1 = 2 x 634 = 1268;
//   total 3491.
const std::string kPass1 = "pass 1 of 3: 1 of 2 nodes changed, objective -4109 -> 3491\n";
const std::string kPass2 = "pass 2 of 3: 0 of 2 nodes changed, objective 3491 -> 3491, alignment unchanged\n";

// Whether `text` matches `pattern`, in which '#' stands for one or more
// digits, '~' for an optional '-', and '|' separates alternatives of the
// whole pattern.
bool matches(const std::string& text, const std::string& pattern) {
    const std::size_t bar = pattern.find('|');
    if (bar != std::string::npos)
        return matches(text, pattern.substr(0, bar)) || matches(text, pattern.substr(bar + 1));
    std::size_t t = 0;
    for (char p : pattern) {
        if (p == '#') {
            const std::size_t from = t;
            while (t < text.size() && text[t] >= '0' && text[t] <= '9') ++t;
            if (t == from) return false;
        } else if (p == '~') {
            if (t < text.size() && text[t] == '-') ++t;
        } else if (t < text.size() && text[t] == p) {
            ++t;
        } else {
            return false;
        }
    }
    return t == text.size();
}

// The numbers of "objective BEFORE -> AFTER" in a summary line.
std::pair<std::string, std::string> objectives(const std::string& line) {
    const std::size_t at = line.find("objective ") + 10;
    const std::size_t arrow = line.find(" -> ", at);
    const std::size_t end = line.find_first_of(",\n", arrow);
    return {line.substr(at, arrow - at), line.substr(arrow + 4, end - arrow - 4)};
}

// CRC-32 as gzip uses it (reflected polynomial 0xEDB88320), bit by bit.
std::uint32_t crc32(const std::string& data) {
    std::uint32_t crc = 0xffffffffu;
    for (unsigned char byte : data) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xffffffffu;
}

std::string littleEndian(std::uint32_t value, int bytes) {
    std::string text;
    for (int i = 0; i < bytes; ++i) text += static_cast<char>((value >> (8 * i)) & 0xff);
    return text;
}

// One gzip member holding `data` (under 64 KiB) in a single stored deflate
// block: a 10-byte header, the block (final bit set, type 00), then the
// CRC-32 and the length of the data.
std::string gzipStored(const std::string& data) {
    std::string member("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
    member += '\x01';
    member += littleEndian(static_cast<std::uint32_t>(data.size()), 2);
    member += littleEndian(static_cast<std::uint32_t>(~data.size()) & 0xffff, 2);
    member += data;
    member += littleEndian(crc32(data), 4);
    member += littleEndian(static_cast<std::uint32_t>(data.size()), 4);
    return member;
}

// The same member with its stored CRC-32 changed.
std::string gzipBadCheck(const std::string& data) {
    std::string member = gzipStored(data);
    member[member.size() - 8] ^= 0x01;
    return member;
}

const std::string kAbsent = "\x01(absent)";  // marks a file that must not exist

struct OptionRun {
    const char* name;
    std::map<std::string, std::string> files;  // written besides aln.fa, tree.nwk, score.txt
    std::vector<std::string> args;
    int status;
    std::string err;
    std::string out;
    std::map<std::string, std::string> outputs;  // expected contents, or kAbsent
    bool devFull = false;                       // out.fa is a link to /dev/full
};
void PrintTo(const OptionRun& c, std::ostream* os) { *os << c.name; }

const std::vector<std::string> kArgs = {"aln.fa", "tree.nwk", "score.txt", "3"};

std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const std::string kNoScoring = "error opening scoring parameter file \n";

const std::vector<OptionRun> kRuns = {
    {"NoOption", {}, kArgs, 0, kProgress, "", {{"aln.fa.rfn", kRefined}}},

    // --quiet drops the progress text, never an error line.
    {"QuietFirst", {}, with({"--quiet"}, kArgs), 0, "", "", {{"aln.fa.rfn", kRefined}}},
    {"QuietBetweenPositionals", {}, {"aln.fa", "--quiet", "tree.nwk", "score.txt", "3"}, 0, "", "",
     {{"aln.fa.rfn", kRefined}}},
    {"QuietKeepsTheErrorLine", {}, {"--quiet", "aln.fa", "tree.nwk", "none.txt", "3"}, 255, kNoScoring,
     "", {{"aln.fa.rfn", ""}}},
    {"QuietKeepsTheWriteError", {}, with(kArgs, {"--quiet", "--output", "out.fa"}), 255,
     "error writing output file\n", "", {{"aln.fa.rfn", kAbsent}}, true},

    // --output: another file, or standard output; the same rules about when
    // the file exists and stays empty.
    {"OutputSeparateValue", {}, with(kArgs, {"--output", "out.fa"}), 0, kProgress, "",
     {{"out.fa", kRefined}, {"aln.fa.rfn", kAbsent}}},
    {"OutputJoinedValue", {{"old.fa", ">old\nAC\n"}}, with({"--output=old.fa"}, kArgs), 0, kProgress,
     "", {{"old.fa", kRefined}, {"aln.fa.rfn", kAbsent}}},
    {"OutputEmptiedOnFailure", {{"old.fa", ">old\nAC\n"}},
     {"aln.fa", "tree.nwk", "none.txt", "3", "--output", "old.fa"}, 255, kEcho + kNoScoring, "",
     {{"old.fa", ""}, {"aln.fa.rfn", kAbsent}}},
    {"OutputInMissingDirectory", {}, with(kArgs, {"--output", "nodir/out.fa"}), 255,
     " error opening output file\n", "", {{"nodir/out.fa", kAbsent}, {"aln.fa.rfn", kAbsent}}},
    {"OutputLastOneCounts", {}, with(kArgs, {"--output", "one.fa", "--output=two.fa"}), 0, kProgress,
     "", {{"one.fa", kAbsent}, {"two.fa", kRefined}}},
    {"StandardOutput", {}, with(kArgs, {"--output", "-"}), 0, kProgress, kRefined,
     {{"aln.fa.rfn", kAbsent}, {"-", kAbsent}}},
    {"StandardOutputQuiet", {}, with({"--output=-", "--quiet"}, kArgs), 0, "", kRefined,
     {{"aln.fa.rfn", kAbsent}}},
    {"StandardOutputGetsNothingOnFailure", {}, {"aln.fa", "tree.nwk", "none.txt", "3", "--output", "-"},
     255, kEcho + kNoScoring, "", {{"aln.fa.rfn", kAbsent}}},
    {"OutputWithoutValue", {}, with(kArgs, {"--output"}), 255,
     "trirefine: option '--output' needs a value\n", "", {{"aln.fa.rfn", kAbsent}}},
    {"OutputFollowedByAnOption", {}, with({"--output", "--quiet"}, kArgs), 255,
     "trirefine: option '--output' needs a value\n", "", {{"aln.fa.rfn", kAbsent}}},
    {"OutputEmptyValue", {}, with(kArgs, {"--output="}), 255,
     "trirefine: option '--output' needs a value\n", "", {{"aln.fa.rfn", kAbsent}}},

    // --passes: the progress text for every pass, a summary line after each,
    // and an early end when a pass changes nothing.
    {"PassesStopEarly", {{"s.fa", kShifted}}, {"s.fa", "tree.nwk", "score.txt", "3", "--passes", "3"}, 0,
     kShiftedProgress + kPass1 + kShiftedProgress.substr(kShiftedProgress.find("Alignment")) + kPass2, "",
     {{"s.fa.rfn", kShiftedRefined}}},
    {"OnePassIsTodaysRunWithASummary", {{"s.fa", kShifted}}, {"--passes=1", "s.fa", "tree.nwk", "score.txt", "3"},
     0, kShiftedProgress + "pass 1 of 1: 1 of 2 nodes changed, objective -4109 -> 3491\n", "",
     {{"s.fa.rfn", kShiftedRefined}}},
    {"PassesQuiet", {{"s.fa", kShifted}}, {"s.fa", "tree.nwk", "score.txt", "3", "--passes", "3", "--quiet"}, 0,
     "", "", {{"s.fa.rfn", kShiftedRefined}}},
    // Off a terminal --progress prints nothing of its own and drops the echo.
    {"PassesProgressOffTerminal", {{"s.fa", kShifted}},
     {"s.fa", "tree.nwk", "score.txt", "3", "--passes", "3", "--progress"}, 0, kPass1 + kPass2, "",
     {{"s.fa.rfn", kShiftedRefined}}},
    {"ProgressOffTerminal", {}, with(kArgs, {"--progress"}), 0, "", "", {{"aln.fa.rfn", kRefined}}},
    {"ProgressOffTerminalKeepsErrors", {}, {"aln.fa", "tree.nwk", "none.txt", "3", "--progress"}, 255,
     kNoScoring, "", {{"aln.fa.rfn", ""}}},
    // A tree without internal nodes: nothing to refine, nothing to report.
    {"PassesWithoutNodes", {{"flat.nwk", "(a,b)"}}, {"aln.fa", "flat.nwk", "score.txt", "3", "--passes", "2"},
     0, ">a\n>b\n>c x\n\nThe tree is: (a,b)\npass 1 of 2: 0 of 0 nodes changed, objective 0 -> 0, alignment unchanged\n", "",
     {{"aln.fa.rfn", ""}}},
    {"PassesNotANumber", {}, with(kArgs, {"--passes", "two"}), 255,
     "trirefine: option '--passes' needs a whole number of at least 1, not 'two'\n", "",
     {{"aln.fa.rfn", kAbsent}}},

    // Compressed inputs are recognised by their first bytes, not their names.
    {"AllThreeCompressed",
     {{"aln.txt", gzipStored(kAlignment)}, {"tree.gz", gzipStored(kTree)}, {"score.gz", gzipStored(kScoring)}},
     {"aln.txt", "tree.gz", "score.gz", "3"}, 0, kProgress, "", {{"aln.txt.rfn", kRefined}}},
    {"TwoMembersReadAsOne",
     {{"aln.gz", gzipStored(kAlignment.substr(0, 9)) + gzipStored(kAlignment.substr(9))}},
     {"aln.gz", "tree.nwk", "score.txt", "3"}, 0, kProgress, "", {{"aln.gz.rfn", kRefined}}},
    {"PlainFileNamedGz", {{"plain.gz", kAlignment}}, {"plain.gz", "tree.nwk", "score.txt", "3"}, 0,
     kProgress, "", {{"plain.gz.rfn", kRefined}}},
    {"EmptyCompressedTree", {{"empty.gz", gzipStored("")}}, {"aln.fa", "empty.gz", "score.txt", "3"}, 0,
     ">a\n>b\n>c x\n\nThe tree is: \n", "", {{"aln.fa.rfn", ""}}},
    {"AlignmentFailsItsCheck", {{"aln.gz", gzipBadCheck(kAlignment)}},
     {"aln.gz", "tree.nwk", "score.txt", "3"}, 255,
     ">a\n>b\n>c x\nerror: damaged gzip data in 'aln.gz' (incorrect data check)\n", "",
     {{"aln.gz.rfn", ""}}},
    // 20 bytes: the 10-byte header, the 5-byte block header and "((a,b".
    {"TreeCutShort", {{"tree.gz", gzipStored(kTree).substr(0, 20)}},
     {"aln.fa", "tree.gz", "score.txt", "3"}, 255,
     ">a\n>b\n>c x\n\nThe tree is: ((a,b\nerror: damaged gzip data in 'tree.gz' (unexpected end of data)\n",
     "", {{"aln.fa.rfn", ""}}},
    // The reader's own complaint about the short text gives way to the cause.
    {"ScoringCutShort", {{"score.gz", gzipStored(kScoring).substr(0, 40)}},
     {"aln.fa", "tree.nwk", "score.gz", "3"}, 255,
     kEcho + "error: damaged gzip data in 'score.gz' (unexpected end of data)\n", "",
     {{"aln.fa.rfn", ""}}},
    // Damage after what the reader needs is found as well.
    {"ScoringFollowedByJunk", {{"score.gz", gzipStored(kScoring) + "junk"}},
     {"aln.fa", "tree.nwk", "score.gz", "3"}, 255,
     kEcho + "error: damaged gzip data in 'score.gz' (data after the end of the gzip stream)\n", "",
     {{"aln.fa.rfn", ""}}},
    {"OnlyTheMagicBytes", {{"aln.gz", "\x1f\x8b"}}, {"aln.gz", "tree.nwk", "score.txt", "3"}, 255,
     "error: damaged gzip data in 'aln.gz' (unexpected end of data)\n", "", {{"aln.gz.rfn", ""}}},
    {"QuietDamage", {{"aln.gz", gzipBadCheck(kAlignment)}}, {"--quiet", "aln.gz", "tree.nwk", "score.txt", "3"},
     255, "error: damaged gzip data in 'aln.gz' (incorrect data check)\n", "", {{"aln.gz.rfn", ""}}},
};

class OptionRuns : public ::testing::TestWithParam<OptionRun> {};

TEST_P(OptionRuns, OutputsStderrAndStatus) {
    const OptionRun& c = GetParam();
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    for (const auto& [name, contents] : c.files) dir.write(name, contents);
    if (c.devFull) {
        if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
        fs::create_symlink("/dev/full", dir.path("out.fa"));
    }
    const RunResult r = runBinary(c.args, dir.path());
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    for (const auto& [name, contents] : c.outputs) {
        if (contents == kAbsent) {
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir.path(name)))) << name;
        } else {
            EXPECT_EQ(readFile(dir.path(name)), std::optional<std::string>(contents)) << name;
        }
    }
    // The inputs are only read.
    EXPECT_EQ(readFile(dir.path("aln.fa")), std::optional<std::string>(kAlignment));
    for (const auto& [name, contents] : c.files) {
        if (c.outputs.count(name) == 0) {
            EXPECT_EQ(readFile(dir.path(name)), std::optional<std::string>(contents)) << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Runs, OptionRuns, ::testing::ValuesIn(kRuns),
                         [](const ::testing::TestParamInfo<OptionRun>& info) {
                             return std::string(info.param.name);
                         });

// Nodes can change the alignment and later nodes change it back: here, in
// the second pass, both nodes move s1's gaps between placements of equal
// score, and the pass ends with the alignment it began with. The run stops
// there (every further pass would repeat it) with the same result as one
// pass, and the objective stays where the first pass left it.
TEST(Passes, StopWhenThePassEndsWhereItBegan) {
    TempDir dir;
    dir.write("b.fa", ">s0\nCA-ACTCCAGCGC-\n>s1\nCAA--T--AGCGC-\n>s2\nAAAACTCCAGCGCG\n");
    dir.write("b.nwk", "(s2,(s0,s1));\n");
    dir.write("score.txt", kScoring);
    const RunResult one = runBinary({"--quiet", "--output", "one.fa", "b.fa", "b.nwk", "score.txt", "2"}, dir.path());
    const RunResult six = runBinary({"--progress", "--passes", "6", "b.fa", "b.nwk", "score.txt", "2"}, dir.path());
    ASSERT_EQ(one.status, 0) << one.err;
    ASSERT_EQ(six.status, 0) << six.err;
    const std::size_t split = six.err.find('\n') + 1;
    const std::string first = six.err.substr(0, split);
    const std::string second = six.err.substr(split);
    EXPECT_TRUE(matches(first, "pass 1 of 6: 2 of 2 nodes changed, objective ~# -> ~#\n")) << six.err;
    EXPECT_TRUE(matches(second, "pass 2 of 6: 2 of 2 nodes changed, objective ~# -> ~#, alignment unchanged\n"))
        << six.err;
    EXPECT_EQ(objectives(second).first, objectives(first).second);
    EXPECT_EQ(objectives(second).second, objectives(first).second);
    const std::optional<std::string> refined = readFile(dir.path("one.fa"));
    ASSERT_TRUE(refined.has_value());
    EXPECT_NE(*refined, *readFile(dir.path("b.fa")));
    EXPECT_EQ(readFile(dir.path("b.fa.rfn")), refined);
}

// --progress on a terminal (a pseudo-terminal made by script(1), which
// merges standard output and error and ends lines with CR LF): no echo, only
// status lines, each drawn after a carriage return and an erase to the end of
// the line, the pass summaries on lines of their own, and the status line
// cleared at the end. How many redraws happen depends on the clock, so the
// test checks the form of every piece and the summaries in order.
struct TerminalRun {
    RunResult run;
    std::vector<std::string> pieces;  // the text between the erase sequences
};

TerminalRun runOnTerminal(const TempDir& dir, const std::string& arguments) {
    TerminalRun t;
    const std::string command = "'" + trirefine_test::trirefineBinary() + "' " + arguments;
    t.run = trirefine_test::runProgram("/usr/bin/script", {"-q", "-e", "-c", command, "/dev/null"}, "",
                                       dir.path());
    const std::string erase = "\r\x1b[K";
    std::size_t from = 0;
    for (std::size_t at; (at = t.run.out.find(erase, from)) != std::string::npos; from = at + erase.size())
        t.pieces.push_back(t.run.out.substr(from, at - from));
    t.pieces.push_back(t.run.out.substr(from));
    return t;
}

TEST(ProgressOnTerminal, StatusLinesThenCleared) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) on this system";
    TempDir dir;
    dir.write("aln.fa", kAlignment);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    const TerminalRun t = runOnTerminal(dir, "aln.fa tree.nwk score.txt 3 --progress --output out.fa");
    EXPECT_EQ(t.run.status, 0) << t.run.out;
    const std::string status =
        "node # of 2, pass 1 of 1, window 1 of 1, #:# elapsed, ? left|"
        "node # of 2, pass 1 of 1, window 1 of 1, #:# elapsed, #:# left";
    ASSERT_GE(t.pieces.size(), 3u) << t.run.out;
    EXPECT_EQ(t.pieces.front(), "");
    EXPECT_EQ(t.pieces[1].rfind("node 1 of 2, pass 1 of 1, window 1 of 1, ", 0), 0u) << t.pieces[1];
    for (std::size_t i = 1; i + 1 < t.pieces.size(); ++i)
        EXPECT_TRUE(matches(t.pieces[i], status)) << t.pieces[i];
    EXPECT_EQ(t.pieces.back(), "") << "the status line is cleared last: " << t.run.out;
    EXPECT_EQ(readFile(dir.path("out.fa")), std::optional<std::string>(kRefined));
}

TEST(ProgressOnTerminal, PassSummariesOnLinesOfTheirOwn) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) on this system";
    TempDir dir;
    dir.write("s.fa", kShifted);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    const TerminalRun t = runOnTerminal(dir, "s.fa tree.nwk score.txt 3 --passes 3 --progress");
    EXPECT_EQ(t.run.status, 0) << t.run.out;
    const std::string status =
        "node # of 2, pass # of 3, window 1 of 1, #:# elapsed, ? left|"
        "node # of 2, pass # of 3, window 1 of 1, #:# elapsed, #:# left";
    std::string summaries;
    ASSERT_GE(t.pieces.size(), 2u) << t.run.out;
    EXPECT_EQ(t.pieces.front(), "");
    for (std::size_t i = 1; i < t.pieces.size(); ++i) {
        if (t.pieces[i].rfind("pass ", 0) == 0)
            summaries += t.pieces[i];
        else
            EXPECT_TRUE(matches(t.pieces[i], status)) << t.pieces[i];
    }
    EXPECT_EQ(summaries, kPass1.substr(0, kPass1.size() - 1) + "\r\n" + kPass2.substr(0, kPass2.size() - 1) + "\r\n");
    // The last summary ends the output: its line replaced the status line.
    EXPECT_EQ(t.pieces.back().rfind("pass 2 of 3: ", 0), 0u) << t.run.out;
    EXPECT_EQ(readFile(dir.path("s.fa.rfn")), std::optional<std::string>(kShiftedRefined));
}

// --quiet wins over --progress: nothing at all reaches the terminal.
TEST(ProgressOnTerminal, QuietWins) {
    if (!fs::exists("/usr/bin/script")) GTEST_SKIP() << "no script(1) on this system";
    TempDir dir;
    dir.write("s.fa", kShifted);
    dir.write("tree.nwk", kTree);
    dir.write("score.txt", kScoring);
    const TerminalRun t = runOnTerminal(dir, "s.fa tree.nwk score.txt 3 --passes 3 --progress --quiet");
    EXPECT_EQ(t.run.status, 0);
    EXPECT_EQ(t.run.out, "");
    EXPECT_EQ(readFile(dir.path("s.fa.rfn")), std::optional<std::string>(kShiftedRefined));
}

// Really deflated inputs (the example files through gzip -9) give the same
// refined file and the same standard error as the plain files.
TEST(CompressedExamples, ReadAsIfPlain) {
    const char* gzip = "/bin/gzip";
    if (!fs::exists(gzip)) GTEST_SKIP() << "no gzip on this system";
    TempDir dir;
    const std::vector<std::string> names = {"woodmouse.fa", "woodmouse.nwk", "hoxd70.txt"};
    for (const std::string& name : names) {
        fs::copy_file(fs::path(TRIREFINE_EXAMPLES) / name, dir.path(name));
        const RunResult packed = trirefine_test::runProgram(gzip, {"-9", "-c", name}, "", dir.path());
        ASSERT_EQ(packed.status, 0);
        dir.write(name + ".z", packed.out);
    }
    const RunResult plain = runBinary({"woodmouse.fa", "woodmouse.nwk", "hoxd70.txt", "2"}, dir.path());
    const RunResult packed =
        runBinary({"woodmouse.fa.z", "woodmouse.nwk.z", "hoxd70.txt.z", "2"}, dir.path());
    ASSERT_EQ(plain.status, 0) << plain.err;
    EXPECT_EQ(packed.status, 0) << packed.err;
    EXPECT_EQ(packed.err, plain.err);
    const std::optional<std::string> refined = readFile(dir.path("woodmouse.fa.rfn"));
    ASSERT_TRUE(refined.has_value() && !refined->empty());
    EXPECT_EQ(readFile(dir.path("woodmouse.fa.z.rfn")), refined);
}

}  // namespace

}  // namespace trirefine
