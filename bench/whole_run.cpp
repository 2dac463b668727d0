// Benchmark of a whole refinement: runs every node of the tree over every
// window, as the program does (without writing the result), and prints the
// shell cells filled, the CPU time, nanoseconds per shell cell and the peak
// resident memory.
//
//   trirefine_whole_run ALN TREE SCORES RADIUS [--isa auto|baseline|avx2|avx512] [--width auto|64]
//
// The figures cover the whole process from the reading of the inputs on, as
// a run of the program does; compare them with other builds through the
// program itself (same inputs, same radius), whose shell cells are the same.
#include <sys/resource.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/windows.h"
#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/workspace.h"

using namespace trirefine;

namespace {

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s ALN TREE SCORES RADIUS [--isa auto|baseline|avx2|avx512] [--width auto|64]\n",
                 program);
    std::exit(2);
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) usage(argv[0]);
    KernelChoice kernel;
    for (int i = 5; i + 1 < argc; i += 2) {
        const std::string a = argv[i], v = argv[i + 1];
        if (a == "--isa")
            kernel.isa = v == "baseline" ? KernelIsa::Baseline : v == "avx2" ? KernelIsa::Avx2
                       : v == "avx512" ? KernelIsa::Avx512 : KernelIsa::Auto;
        else if (a == "--width") kernel.width = v == "64" ? ScoreWidth::Bits64 : ScoreWidth::Auto;
        else usage(argv[0]);
    }
    std::ifstream alnFile(argv[1], std::ios::binary), treeFile(argv[2], std::ios::binary), scoreFile(argv[3]);
    if (!alnFile || !treeFile || !scoreFile) {
        std::fprintf(stderr, "cannot open an input\n");
        return 1;
    }
    std::ostringstream log;
    MultiSequence alignment = readAlignment(alnFile, log);
    const NodeMatrix nodes = computeNodeMatrix(alignment, treeFile, log);
    RunSettings settings{initScores(scoreFile), std::atoi(argv[4])};
    settings.kernel = kernel;

    const int n = static_cast<int>(alignment.sequences.size());
    const int length = n == 0 ? 0 : alignment.sequences[0].length;
    AlignmentRows current(static_cast<std::size_t>(n), SafeVector<char>());
    AlignmentRows next(static_cast<std::size_t>(n), SafeVector<char>());
    for (int s = 0; s < n; ++s) {
        const SafeVector<char>& data = alignment.sequences[s].data;
        current[s].append(data.begin() + 1, data.begin() + 1 + length);
    }

    Workspace ws(settings);
    std::array<SafeVector<int>, 3> groups;
    std::vector<char> scratch;
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
        nodes.groups(k, groups, scratch);
        ws.node() = NodeGroups{static_cast<int>(groups[0].size()), static_cast<int>(groups[1].size()),
                               static_cast<int>(groups[2].size())};
        realignNode(ws, current, groups[0], groups[1], groups[2], next);
        std::swap(current, next);
        for (int s = 0; s < n; ++s) next[s].clear();
    }
    const double seconds = cpuSeconds();
    std::printf("%d sequences x %d columns, %d nodes; shell cells %lld; cpu %.3f s; %.1f ns per cell; peak RSS %.1f MiB\n",
                n, length, static_cast<int>(nodes.size()), static_cast<long long>(ws.shellCells), seconds,
                seconds * 1e9 / static_cast<double>(ws.shellCells ? ws.shellCells : 1),
                static_cast<double>(peakKilobytes()) / 1024.0);
    return 0;
}
