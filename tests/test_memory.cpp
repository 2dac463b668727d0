// A window whose shell could never fit in memory stops the run cleanly with
// "error: out of memory", status 255 and an empty output file, before any
// large allocation is made.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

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
