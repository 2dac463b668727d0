// Benchmark of the realigner on one realistic window: for each radius, the
// shell cells of the window, the time of MultiAlignOpt (median of several
// runs), nanoseconds per shell cell, the bytes of the trace per shell cell
// and the peak resident memory.
//
//   trirefine_bench [--aln FILE --tree FILE] [--scoring FILE] [--node first|balanced|K]
//                   [--runs N] [--radii 2,5,10] [--gaps profile|exact|both]
//                   [--isa auto|baseline|avx2|avx512] [--width auto|64]
//
// With an alignment and its tree the window is the first WINDOW_SIZE columns
// of the alignment, split into the three groups of one node of the tree: the
// first node, the node whose two child groups are most even (the default),
// or node K. Without them a window is generated with a fixed seed: 48
// related sequences of about 9900 columns with indels, split 16/16/16. The scoring
// file defaults to HOXD70 (gap opening -400, extension -30). --gaps chooses
// the accounting of gap closes (the default's, that of --exact-gaps, or both,
// timed in turn run by run, with the ratio exact / profile per radius).
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/compaction.h"
#include "realign/multi_align.h"
#include "realign/shell_runs.h"
#include "realign/traceback.h"
#include "realign/workspace.h"

using namespace trirefine;

namespace {

const char* const HOXD70 =
    "A C G T N\nA 91 -114 -31 -123 -44\nC -114 100 -125 -31 -43\nG -31 -125 100 -114 -43\n"
    "T -123 -31 -114 91 -44\nN -44 -43 -43 -44 -43\n-400\n-30\n";

struct Options {
    std::string aln, tree, scoring, node = "balanced";
    int runs = 5;
    KernelChoice kernel;
    std::vector<int> radii = {2, 5, 10};
    std::vector<bool> exactGaps = {false};
};

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s [--aln FILE --tree FILE] [--scoring FILE] [--node first|balanced|K] "
                 "[--runs N] [--radii 2,5,10] [--gaps profile|exact|both] [--isa auto|baseline|avx2|avx512] "
                 "[--width auto|64]\n",
                 program);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) usage(argv[0]);
        const std::string v = argv[++i];
        if (a == "--aln") o.aln = v;
        else if (a == "--tree") o.tree = v;
        else if (a == "--scoring") o.scoring = v;
        else if (a == "--node") o.node = v;
        else if (a == "--isa")
            o.kernel.isa = v == "baseline" ? KernelIsa::Baseline : v == "avx2" ? KernelIsa::Avx2
                         : v == "avx512" ? KernelIsa::Avx512 : KernelIsa::Auto;
        else if (a == "--width") o.kernel.width = v == "64" ? ScoreWidth::Bits64 : ScoreWidth::Auto;
        else if (a == "--runs") o.runs = std::max(1, std::atoi(v.c_str()));
        else if (a == "--gaps" && v == "profile") o.exactGaps = {false};
        else if (a == "--gaps" && v == "exact") o.exactGaps = {true};
        else if (a == "--gaps" && v == "both") o.exactGaps = {false, true};
        else if (a == "--radii") {
            o.radii.clear();
            std::stringstream list(v);
            for (std::string r; std::getline(list, r, ',');) o.radii.push_back(std::atoi(r.c_str()));
        } else usage(argv[0]);
    }
    if (o.aln.empty() != o.tree.empty()) usage(argv[0]);
    return o;
}

// The three groups of the window, as rows of text.
struct Window {
    std::string what;
    std::vector<std::string> groups[3];
    int columns = 0;
};

Window fromFiles(const Options& o) {
    std::ifstream alnFile(o.aln, std::ios::binary), treeFile(o.tree, std::ios::binary);
    if (!alnFile || !treeFile) {
        std::fprintf(stderr, "cannot open %s or %s\n", o.aln.c_str(), o.tree.c_str());
        std::exit(1);
    }
    std::ostringstream log;
    const MultiSequence alignment = readAlignment(alnFile, log);
    const NodeMatrix nodes = computeNodeMatrix(alignment, treeFile, log);
    if (nodes.size() == 0) {
        std::fprintf(stderr, "the tree has no internal node\n");
        std::exit(1);
    }
    int k = 0;
    if (o.node == "balanced") {
        std::size_t best = 0;
        for (int n = 0; n < static_cast<int>(nodes.size()); ++n) {
            const std::size_t even = static_cast<std::size_t>(std::min(nodes.groupSize(n, 0), nodes.groupSize(n, 1)));
            if (even > best) best = even, k = n;
        }
    } else if (o.node != "first") {
        k = std::min(std::max(std::atoi(o.node.c_str()), 0), static_cast<int>(nodes.size()) - 1);
    }
    Window w;
    const int length = alignment.sequences.size() == 0 ? 0 : alignment.sequences[0].length;
    w.columns = std::min(length, WINDOW_SIZE);
    const std::array<SafeVector<int>, 3> groups = nodes.groups(k);
    for (int g = 0; g < 3; ++g)
        for (int s : groups[static_cast<std::size_t>(g)]) {
            const SafeVector<char>& data = alignment.sequences[s].data;
            w.groups[g].emplace_back(data.data() + 1, data.data() + 1 + w.columns);
        }
    w.what = o.aln + ", node " + std::to_string(k) + " of " + std::to_string(nodes.size());
    return w;
}

// 48 sequences descended from one root with substitutions and indels, laid
// out as an alignment: every insertion opens a column that the others gap.
Window generated() {
    std::mt19937 rng(12345);
    const int count = 48, rootLength = 9000;
    std::string root(rootLength, 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    // Per alignment column: the root's residue, or an insertion of one row.
    std::vector<std::string> rows(count);
    std::uniform_int_distribution<int> percent(0, 999);
    for (int p = 0; p < rootLength; ++p) {
        if (percent(rng) < 100) {  // an insertion column owned by one sequence
            const int owner = static_cast<int>(rng() % count);
            for (int s = 0; s < count; ++s) rows[static_cast<std::size_t>(s)] += s == owner ? "ACGT"[rng() % 4] : '-';
        }
        for (int s = 0; s < count; ++s) {
            const int r = percent(rng);
            rows[static_cast<std::size_t>(s)] += r < 40 ? '-' : r < 140 ? "ACGT"[rng() % 4] : root[static_cast<std::size_t>(p)];
        }
    }
    Window w;
    w.columns = std::min(static_cast<int>(rows[0].size()), WINDOW_SIZE);
    for (int s = 0; s < count; ++s) w.groups[s % 3].push_back(rows[static_cast<std::size_t>(s)].substr(0, static_cast<std::size_t>(w.columns)));
    w.what = "generated (seed 12345)";
    return w;
}

WindowBlock block(const std::vector<std::string>& rows) {
    WindowBlock b;
    for (const std::string& text : rows) {
        SafeVector<char> row;
        for (char c : text) row.push_back(c);
        b.push_back(row);
    }
    return b;
}

long peakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    PairScores scores;
    {
        std::ifstream file;
        if (!o.scoring.empty()) file.open(o.scoring);
        std::istringstream builtIn(HOXD70);
        scores = initScores(o.scoring.empty() ? static_cast<std::istream&>(builtIn) : file);
    }
    const Window w = o.aln.empty() ? generated() : fromFiles(o);
    const WindowBlock windows[3] = {block(w.groups[0]), block(w.groups[1]), block(w.groups[2])};
    RunSettings settings{scores, 0};
    settings.kernel = o.kernel;
    Workspace ws(settings);
    ws.numSeqs0 = static_cast<int>(windows[0].size());
    ws.numSeqs1 = static_cast<int>(windows[1].size());
    ws.numSeqs2 = static_cast<int>(windows[2].size());

    // The kept lengths and the path, for the shell sizes.
    CompactBlock compact[3];
    for (int g = 0; g < 3; ++g) {
        compact[g] = makeCompactBlock(ws.numSeqs(g));
        computeCopyMultiAlign(windows[g], compact[g], ws.numSeqs(g), w.columns, ws.lengths[g]);
    }
    Path points;
    computePoints(windows[0], windows[1], windows[2], {ws.numSeqs0, ws.numSeqs1, ws.numSeqs2}, w.columns, points);

    std::printf("window: %s\n", w.what.c_str());
    std::printf("groups: %d, %d, %d sequences; %d columns; kept lengths %d, %d, %d; %d runs each\n",
                ws.numSeqs0, ws.numSeqs1, ws.numSeqs2, w.columns, ws.lengths[0], ws.lengths[1], ws.lengths[2],
                o.runs);
    std::printf("%6s %7s %14s %12s %14s %16s %16s\n", "radius", "gaps", "shell cells", "seconds", "ns/cell",
                "trace B/cell", "peak RSS MiB");
    for (int radius : o.radii) {
        const std::int64_t cells = ShellRuns(points, ws.lengths, radius, false).cells();
        settings.radius = radius;
        // The modes take turns run by run, so that both see the same load.
        std::vector<std::vector<double>> seconds(o.exactGaps.size());
        for (int run = 0; run < o.runs; ++run)
            for (std::size_t m = 0; m < o.exactGaps.size(); ++m) {
                settings.exactGaps = o.exactGaps[m];
                WindowBlock results[3];
                for (int g = 0; g < 3; ++g) results[g] = WindowBlock(windows[g].size(), SafeVector<char>());
                const auto start = std::chrono::steady_clock::now();
                MultiAlignOpt(ws, windows[0], windows[1], windows[2], w.columns, results[0], results[1], results[2]);
                seconds[m].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            }
        std::vector<double> medians;
        for (std::size_t m = 0; m < o.exactGaps.size(); ++m) {
            std::sort(seconds[m].begin(), seconds[m].end());
            const double median = seconds[m][seconds[m].size() / 2];
            medians.push_back(median);
            std::printf("%6d %7s %14lld %12.3f %14.1f %16.2f %16.1f\n", radius, o.exactGaps[m] ? "exact" : "profile",
                        static_cast<long long>(cells), median, median * 1e9 / static_cast<double>(cells),
                        static_cast<double>(ws.trace.bytes()) / static_cast<double>(cells),
                        static_cast<double>(peakKilobytes()) / 1024.0);
        }
        if (medians.size() == 2) std::printf("%6d %7s  time ratio exact / profile %.3f\n", radius, "", medians[1] / medians[0]);
        std::fflush(stdout);
    }
    return 0;
}
