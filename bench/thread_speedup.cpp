// Speed-up of whole trirefine runs with threads: runs the binary on one input
// at each thread count in turn (1, 2, 4, ... in one round, then the next
// round), and prints per count the median wall time, the median of the
// per-round ratios against --threads 1, and the largest peak resident memory.
// Taking the ratio within a round keeps it meaningful on a machine whose load
// drifts. Every run's output is compared with that of --threads 1.
//
//   trirefine_thread_speedup --binary FILE [--runs N] [--threads 1,2,4,8,16]
//                            ALN TREE SCORING RADIUS
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Options {
    std::string binary;
    int runs = 3;
    std::vector<int> threads = {1, 2, 4, 8, 16};
    std::vector<std::string> inputs;
};

[[noreturn]] void usage(const char* program) {
    std::fprintf(stderr,
                 "usage: %s --binary FILE [--runs N] [--threads 1,2,4,8,16] ALN TREE SCORING RADIUS\n",
                 program);
    std::exit(2);
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--binary" && i + 1 < argc) {
            o.binary = argv[++i];
        } else if (a == "--runs" && i + 1 < argc) {
            o.runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--threads" && i + 1 < argc) {
            o.threads.clear();
            std::stringstream list(argv[++i]);
            for (std::string t; std::getline(list, t, ',');) o.threads.push_back(std::max(1, std::atoi(t.c_str())));
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.binary.empty() || o.inputs.size() != 4 || o.threads.empty() || o.threads[0] != 1) usage(argv[0]);
    return o;
}

struct Sample {
    double seconds;
    long peakKilobytes;
};

// One run, its output to `output`; exits the benchmark if the run fails.
Sample runOnce(const Options& o, int threads, const std::string& output) {
    const std::string count = std::to_string(threads);
    std::vector<std::string> args = {o.binary, "--quiet", "--threads", count, "--output", output};
    args.insert(args.end(), o.inputs.begin(), o.inputs.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "the run with %d threads failed (status %d)\n", threads, status);
        std::exit(1);
    }
    return {seconds, usage.ru_maxrss};
}

std::string contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    const Options o = parse(argc, argv);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trirefine-speedup-XXXXXX";
    char* dir = mkdtemp(pattern.data());
    if (!dir) return 1;
    const std::string reference = std::string(dir) + "/threads-1.rfn";
    const std::string output = std::string(dir) + "/threads-n.rfn";

    const std::size_t counts = o.threads.size();
    std::vector<std::vector<double>> seconds(counts), ratios(counts);
    std::vector<long> peak(counts, 0);
    for (int round = 0; round < o.runs; ++round) {
        double one = 0;
        for (std::size_t c = 0; c < counts; ++c) {
            const int t = o.threads[c];
            const Sample s = runOnce(o, t, t == 1 ? reference : output);
            if (t != 1 && contents(output) != contents(reference)) {
                std::fprintf(stderr, "the output with %d threads differs from that with 1\n", t);
                return 1;
            }
            if (t == 1) one = s.seconds;
            seconds[c].push_back(s.seconds);
            ratios[c].push_back(one / s.seconds);
            peak[c] = std::max(peak[c], s.peakKilobytes);
        }
    }
    std::remove(reference.c_str());
    std::remove(output.c_str());
    rmdir(dir);

    std::printf("%s, radius %s: %d rounds, outputs identical\n", o.inputs[0].c_str(), o.inputs[3].c_str(), o.runs);
    // The slowest round too: one stalled round moves neither the median nor the minimum.
    std::printf("%8s %12s %12s %12s %12s %14s\n", "threads", "median s", "min s", "max s", "speed-up", "peak RSS MB");
    for (std::size_t c = 0; c < counts; ++c) {
        const auto range = std::minmax_element(seconds[c].begin(), seconds[c].end());
        std::printf("%8d %12.2f %12.2f %12.2f %11.2fx %14.1f\n", o.threads[c], median(seconds[c]), *range.first,
                    *range.second, median(ratios[c]), static_cast<double>(peak[c]) / 1024.0);
    }
    return 0;
}
