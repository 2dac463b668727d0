// A window whose shell could never fit in memory stops the run cleanly with
// "error: out of memory", status 255 and an empty output file, before any
// large allocation is made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <new>
#include <optional>
#include <string>

#include "driver/memory_estimate.h"
#include "support/run_binary.h"

namespace trirefine {

using trirefine_test::readFile;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

TEST(MemoryLimit, ShellLargerThanMemoryStopsTheRun) {
    // Radius 1000000 over three gap-free rows of 50000 columns makes every
    // cell of the 50001^3 box a shell cell: its 2.5e9 rows of z bounds alone
    // need 40 GB.
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    if (memory >= 32e9) GTEST_SKIP() << "the machine could hold the shell's bounds";

    std::string row;
    for (int i = 0; i < 50000; ++i) row += "ACGT"[(i * 7 + i / 3) % 4];
    TempDir dir;
    dir.write("aln.fa", ">a\n" + row + "\n>b\n" + row + "\n>c\n" + row + "\n");
    dir.write("tree.nwk", "((a,b),c);\n");
    dir.write("scores.txt", "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\n"
                            "G -31 -125 100 -114 -43\nT -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n");
    dir.write("aln.fa.rfn", "stale");

    const auto r = runBinary({dir.path("aln.fa").string(), dir.path("tree.nwk").string(),
                              dir.path("scores.txt").string(), "1000000"});
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, ">a\n>b\n>c\n\nThe tree is: ((a,b),c);\nAlignment Groups:\nGroup 0\n>b \n\nGroup 1\n>a \n\n"
                     "Group 2\n>c \n\nerror: out of memory\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(""));
}

}  // namespace trirefine

namespace trirefine {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool UNDER_ASAN = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool UNDER_ASAN = true;
#else
constexpr bool UNDER_ASAN = false;
#endif
#else
constexpr bool UNDER_ASAN = false;
#endif

// The address space a run of small inputs may use in these tests: far more
// than it needs, far less than the machine has, so that a structure that
// grows out of hand fails at once instead of exhausting the machine.
constexpr long long RUN_ADDRESS_SPACE = 3LL << 30;

const std::string SCORES = "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\n"
                           "G -31 -125 100 -114 -43\nT -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n";

}  // namespace

// A caterpillar 100000 nodes deep over 100001 sequences: the tree's node
// groups must take memory linear in the sequences (a matrix of every node's
// groups takes tens of gigabytes). The negative radius stops the run right
// after every input is read.
TEST(MemoryLimit, DeepCaterpillarOverManySequencesIsReadInLinearMemory) {
    constexpr int N = 100001;
    std::string alignment, echo, tree;
    for (int s = 0; s < N; ++s) {
        const std::string name = "s" + std::to_string(s);
        alignment += ">" + name + "\nACGT\n";
        echo += ">" + name + "\n";
    }
    tree = std::string(N - 1, '(') + "s0";
    for (int s = 1; s < N; ++s) tree += ",s" + std::to_string(s) + ")";
    tree += ";";
    TempDir dir;
    dir.write("aln.fa", alignment);
    dir.write("tree.nwk", tree + "\n");
    dir.write("scores.txt", SCORES);
    trirefine_test::ChildSetup setup;
    setup.workDir = dir.path();
    if (!UNDER_ASAN) setup.addressSpaceLimit = RUN_ADDRESS_SPACE;
    const auto r = runBinary({"aln.fa", "tree.nwk", "scores.txt", "-1"}, setup);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.status, 255);
    EXPECT_TRUE(r.err == echo + "\nThe tree is: " + tree + "\nInvalid radius\n")
        << "stderr ends with: " << r.err.substr(r.err.size() > 200 ? r.err.size() - 200 : 0);
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(""));
}

// An alignment file larger than the machine's memory is refused before a
// byte of it is read (a sparse file: it takes no room on disk).
TEST(MemoryLimit, AlignmentFileLargerThanMemoryIsRefusedBeforeReading) {
    if (UNDER_ASAN) GTEST_SKIP() << "a failing check would read the file without any limit";
    const double memory = static_cast<double>(sysconf(_SC_PHYS_PAGES)) * static_cast<double>(sysconf(_SC_PAGESIZE));
    TempDir dir;
    dir.write("aln.fa", ">a\nACGT\n");
    std::filesystem::resize_file(dir.path("aln.fa"), static_cast<std::uintmax_t>(memory * 1.25));
    dir.write("tree.nwk", "(a,b);\n");
    dir.write("scores.txt", SCORES);
    trirefine_test::ChildSetup setup;
    setup.workDir = dir.path();
    setup.addressSpaceLimit = RUN_ADDRESS_SPACE;
    const auto r = runBinary({"aln.fa", "tree.nwk", "scores.txt", "2"}, setup);
    EXPECT_EQ(r.status, 255);
    EXPECT_EQ(r.err, "error: out of memory\n");
    EXPECT_EQ(readFile(dir.path("aln.fa.rfn")), std::optional<std::string>(""));
}

// The rows of the node loop are estimated from the sequences and the
// alignment's length before any is built.
TEST(MemoryLimit, NodeLoopRowsBeyondMemoryAreRefused) {
    EXPECT_NO_THROW(requireNodeLoopMemory(1000, 100000));
    EXPECT_THROW(requireNodeLoopMemory(1000000, 100000000), std::bad_alloc);
}

}  // namespace trirefine
