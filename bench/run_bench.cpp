// Benchmark of whole runs: CPU time per shell cell of the trirefine binary,
// optionally side by side with a second (baseline) binary.
//
//   trirefine_run_bench --aln FILE --tree FILE --scoring FILE --radius R
//                       [--runs N] BINARY [BASELINE]
//
// First the run is replayed in process to count what it does: the shell
// cells of every window of every node, and the sequence x column x node
// products. The replay also times (in CPU time) the per-node work outside
// the dynamic program (the fused pass of the three groups and the emission of the
// window's columns into the new rows), per sequence x column x node. Then
// BINARY (and BASELINE, in turn: B A B A ...) runs the same inputs N times in
// a scratch directory; each run's user + system time and peak memory come
// from the operating system. Printed: medians, ns per shell cell, and the
// median of the pairwise ratios BASELINE / BINARY.
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/windows.h"
#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/compact_group.h"
#include "realign/shell.h"
#include "realign/traceback.h"
#include "realign/workspace.h"

using namespace trirefine;
namespace fs = std::filesystem;

namespace {

struct Options {
    std::string aln, tree, scoring;
    int radius = 2, runs = 5;
    std::vector<std::string> binaries;
};

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --aln FILE --tree FILE --scoring FILE --radius R [--runs N] BINARY [BASELINE]\n",
                 program);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("--", 0) != 0) {
            o.binaries.push_back(fs::absolute(a).string());
            continue;
        }
        if (i + 1 >= argc) usage(argv[0]);
        const std::string v = argv[++i];
        if (a == "--aln") o.aln = v;
        else if (a == "--tree") o.tree = v;
        else if (a == "--scoring") o.scoring = v;
        else if (a == "--radius") o.radius = std::atoi(v.c_str());
        else if (a == "--runs") o.runs = std::max(1, std::atoi(v.c_str()));
        else usage(argv[0]);
    }
    if (o.aln.empty() || o.tree.empty() || o.scoring.empty() || o.binaries.empty() || o.binaries.size() > 2)
        usage(argv[0]);
    return o;
}

struct Counts {
    double cells = 0, seqColumnNodes = 0, perNodeSeconds = 0, emitSeconds = 0;
    int nodes = 0, windows = 0;
};

// CPU time of this thread: on a loaded machine wall time counts the waits.
double cpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}
double since(double start) { return cpuNow() - start; }

// The run, node by node, as the driver does it, counting as it goes.
Counts replay(const Options& o) {
    std::ifstream alnFile(o.aln, std::ios::binary), treeFile(o.tree, std::ios::binary),
        scoringFile(o.scoring, std::ios::binary);
    if (!alnFile || !treeFile || !scoringFile) {
        std::fprintf(stderr, "cannot open the inputs\n");
        std::exit(1);
    }
    std::ostringstream log;
    MultiSequence alignment = readAlignment(alnFile, log);
    const NodeMatrix nodes = computeNodeMatrix(alignment, treeFile, log);
    const RunSettings settings{initScores(scoringFile), o.radius};
    const int n = static_cast<int>(alignment.sequences.size());
    AlignmentRows current(static_cast<std::size_t>(n), SafeVector<char>()), next = current;
    for (int s = 0; s < n; ++s) {
        const SafeVector<char>& data = alignment.sequences[s].data;
        current[s].append(data.begin() + 1, data.end());
    }

    Counts counts;
    WindowWorkers workers(settings, 1);
    Workspace scratch(settings);
    std::array<SafeVector<int>, 3> groups;
    std::vector<char> flags;
    std::vector<SafeVector<char>> emitted(static_cast<std::size_t>(n));
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
        nodes.groups(k, groups, flags);
        scratch.node() = NodeGroups{static_cast<int>(groups[0].size()), static_cast<int>(groups[1].size()),
                                    static_cast<int>(groups[2].size())};
        const int length = n == 0 ? 0 : static_cast<int>(current[0].size());
        for (int start = 0;; start += WINDOW_SIZE) {
            const int columns = std::min(WINDOW_SIZE, length - start);
            std::array<std::vector<const char*>, 3> rows;
            RowOutputs out;
            const CompactGroup* compacted[3];
            const double passStart = cpuNow();
            for (std::size_t g = 0; g < 3; ++g) {
                for (int s : groups[g]) {
                    rows[g].push_back(current[s].data() + (columns > 0 ? start : 0));
                    out[g].push_back(&emitted[static_cast<std::size_t>(s)]);
                }
                // As the realigner builds them: without the tables, whose
                // rows its readers take from the groups' counts.
                scratch.compacted[g].build(GroupWindow{rows[g].data(), static_cast<int>(rows[g].size()), columns});
                scratch.lengths[static_cast<int>(g)] = scratch.compacted[g].length();
                compacted[g] = &scratch.compacted[g];
            }
            counts.perNodeSeconds += since(passStart);
            Path points;
            pathFromKeptColumns(compacted[0]->kept(), compacted[1]->kept(), compacted[2]->kept(), points);
            // The emission of as many columns as the current path has.
            const Columns walk = currentPathColumns(points);
            const double emitStart = cpuNow();
            const CompactGroup* const emitFrom[3] = {compacted[0], compacted[1], compacted[2]};
            emitColumns(walk, emitFrom, out);
            const double emitSeconds = since(emitStart);
            counts.perNodeSeconds += emitSeconds;
            counts.emitSeconds += emitSeconds;
            for (SafeVector<char>& row : emitted) row.clear();

            Shell shell;
            computeShell(points, scratch.lengths, o.radius, shell);
            counts.cells += static_cast<double>(shell.cells(0));
            counts.seqColumnNodes += static_cast<double>(n) * std::max(columns, 0);
            ++counts.windows;
            if (columns < WINDOW_SIZE) break;
        }
        realignNode(workers, current, groups[0], groups[1], groups[2], next);
        std::swap(current, next);
        for (int s = 0; s < n; ++s) next[s].clear();
        ++counts.nodes;
    }
    return counts;
}

struct Sample {
    double cpu = 0;
    long peakKb = 0;
};

// One run of `binary` in `dir` on the copied inputs, its output streams
// discarded.
Sample runOnce(const std::string& binary, const fs::path& dir, int radius) {
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(127);
        if (!std::freopen("/dev/null", "w", stdout) || !std::freopen("/dev/null", "w", stderr)) _exit(127);
        const std::string r = std::to_string(radius);
        execl(binary.c_str(), binary.c_str(), "aln.fa", "tree.nwk", "scores.txt", r.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s did not run to a normal end\n", binary.c_str());
        std::exit(1);
    }
    Sample s;
    s.cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
            static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    s.peakKb = usage.ru_maxrss;
    return s;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const Counts counts = replay(o);
    std::printf("inputs: %s, radius %d\n", o.aln.c_str(), o.radius);
    std::printf("nodes %d, windows %d, shell cells %.0f, sequence x column x node %.0f\n", counts.nodes,
                counts.windows, counts.cells, counts.seqColumnNodes);
    std::printf("per-node work outside the dynamic program (this build, in process): %.3f s, %.3f ns per "
                "sequence x column x node\n",
                counts.perNodeSeconds, counts.perNodeSeconds * 1e9 / std::max(counts.seqColumnNodes, 1.0));
    std::printf("  of which the groups' pass %.3f s, the emission %.3f s\n",
                counts.perNodeSeconds - counts.emitSeconds, counts.emitSeconds);

    const fs::path dir = fs::temp_directory_path() / ("trirefine_run_bench." + std::to_string(getpid()));
    fs::create_directories(dir);
    fs::copy_file(o.aln, dir / "aln.fa", fs::copy_options::overwrite_existing);
    fs::copy_file(o.tree, dir / "tree.nwk", fs::copy_options::overwrite_existing);
    fs::copy_file(o.scoring, dir / "scores.txt", fs::copy_options::overwrite_existing);

    const std::size_t b = o.binaries.size();
    std::vector<std::vector<double>> cpu(b);
    std::vector<long> peak(b, 0);
    std::vector<double> ratios;
    for (int run = -1; run < o.runs; ++run) {  // run -1 warms up
        Sample s[2];
        for (std::size_t i = b; i-- > 0;) s[i] = runOnce(o.binaries[i], dir, o.radius);
        if (run < 0) continue;
        for (std::size_t i = 0; i < b; ++i) {
            cpu[i].push_back(s[i].cpu);
            peak[i] = std::max(peak[i], s[i].peakKb);
        }
        if (b == 2) ratios.push_back(s[1].cpu / s[0].cpu);
    }
    fs::remove_all(dir);

    std::printf("%-10s %12s %14s %14s  %s\n", "binary", "median cpu s", "ns/shell cell", "peak RSS MiB", "path");
    const char* names[2] = {"binary", "baseline"};
    for (std::size_t i = 0; i < b; ++i)
        std::printf("%-10s %12.3f %14.1f %14.1f  %s\n", names[i], median(cpu[i]),
                    median(cpu[i]) * 1e9 / std::max(counts.cells, 1.0), static_cast<double>(peak[i]) / 1024.0,
                    o.binaries[i].c_str());
    if (b == 2)
        std::printf("baseline / binary cpu, median of %d pairs: %.3f (min %.3f, max %.3f)\n", o.runs, median(ratios),
                    *std::min_element(ratios.begin(), ratios.end()), *std::max_element(ratios.begin(), ratios.end()));
    return 0;
}
