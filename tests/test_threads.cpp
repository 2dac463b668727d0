// Threads change how fast a run is, never what it writes: the refined
// alignment, standard error and the status are the same at every thread
// count. Checked here on the pieces that run in parallel (the pool, the
// memory shared by the windows in flight, the windows of a node) and on
// whole runs of the binary.
//
// Every suite's name starts with "Threads": the ThreadSanitizer build of the
// test command runs exactly these.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <optional>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/thread_pool.h"
#include "driver/passes.h"
#include "driver/windows.h"
#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"
#include "realign/memory_limit.h"
#include "support/run_binary.h"

namespace trirefine {

namespace {

namespace fs = std::filesystem;
using trirefine_test::readFile;
using trirefine_test::RunResult;
using trirefine_test::runBinary;
using trirefine_test::TempDir;

// Under ThreadSanitizer (ten times slower or more) whole runs use fewer
// thread counts and leave out the longest inputs; its point is the races.
#if defined(__SANITIZE_THREAD__)
constexpr bool SANITIZING_THREADS = true;
const std::vector<int> THREAD_COUNTS = {3, 8};
#else
constexpr bool SANITIZING_THREADS = false;
const std::vector<int> THREAD_COUNTS = {2, 3, 8, 16};
#endif

const char* const SCORING =
    "A C G T N\n"
    "A 10 -5 -5 -5 -5\n"
    "C -5 10 -5 -5 -5\n"
    "G -5 -5 10 -5 -5\n"
    "T -5 -5 -5 10 -5\n"
    "N -5 -5 -5 -5 -5\n"
    "-40 -3\n";

PairScores scoring(const char* text) {
    std::istringstream in(text);
    return initScores(in);
}

// ------------------------------------------------------------------ the pool

// Both with idle threads that watch for work and with ones that sleep at once.
TEST(ThreadsPool, RunsEveryTaskOnceAndRethrowsTheLowestFailure) {
    for (const ThreadPool::Idle idle : {ThreadPool::Idle::Watch, ThreadPool::Idle::Sleep}) {
        for (int threads : {1, 2, 5}) {
            SCOPED_TRACE(threads);
            SCOPED_TRACE(idle == ThreadPool::Idle::Watch ? "watch" : "sleep");
            ThreadPool pool(threads, idle);
            EXPECT_EQ(pool.threads(), threads);
            std::vector<std::atomic<int>> runs(100);
            pool.parallelFor(100, [&](int i) { ++runs[static_cast<std::size_t>(i)]; });
            for (const auto& r : runs) EXPECT_EQ(r.load(), 1);

            // Tasks 7 and 3 fail; task 3's exception comes out, and the loop
            // still ends (no task is left running behind it).
            std::atomic<int> finished{0};
            try {
                pool.parallelFor(10, [&](int i) {
                    if (i == 7) throw std::runtime_error("7");
                    if (i == 3) throw std::runtime_error("3");
                    ++finished;
                });
                ADD_FAILURE() << "no exception";
            } catch (const std::runtime_error& e) {
                EXPECT_EQ(std::string(e.what()), "3");
            }
            EXPECT_LE(finished.load(), 8);
        }
    }
}

// A task that starts a loop of its own gets it done even when every thread
// is busy with the outer loop: the caller runs its loop's tasks itself.
TEST(ThreadsPool, NestedLoopsFinishWhenEveryThreadIsBusy) {
    for (const ThreadPool::Idle idle : {ThreadPool::Idle::Watch, ThreadPool::Idle::Sleep}) {
        ThreadPool pool(3, idle);
        std::atomic<int> inner{0};
        pool.parallelFor(6, [&](int) { pool.parallelFor(4, [&](int) { ++inner; }); });
        EXPECT_EQ(inner.load(), 24);
    }
}

// Workers start as loops need them: none before the first loop, then as
// many as the widest loop so far could keep busy, never more than the pool
// holds; the tasks run once each whatever was started.
TEST(ThreadsPool, StartsOnlyTheWorkersItsLoopsUse) {
    ThreadPool pool(8);
    EXPECT_EQ(pool.threads(), 8);
    EXPECT_EQ(pool.started(), 0);
    std::atomic<int> runs{0};
    pool.parallelFor(1, [&](int) { ++runs; });  // on the caller
    EXPECT_EQ(pool.started(), 0);
    pool.parallelFor(3, [&](int) { ++runs; });
    EXPECT_LE(pool.started(), 2);
    EXPECT_GE(pool.started(), 1);
    pool.parallelFor(3, [&](int) { ++runs; });
    EXPECT_LE(pool.started(), 2);
    pool.parallelFor(50, [&](int) { ++runs; });
    EXPECT_EQ(pool.started(), 7);
    // Nested loops start none beyond the pool's size either.
    pool.parallelFor(8, [&](int) { pool.parallelFor(8, [&](int) { ++runs; }); });
    EXPECT_EQ(pool.started(), 7);
    EXPECT_EQ(runs.load(), 1 + 3 + 3 + 50 + 64);
}

// A worker that comes free helps the open loop with the fewest tasks handed
// out, not the oldest: loop A has its caller and a helper on it, loop B its
// caller alone, and the worker freed next takes B's second task. Every task
// but that one waits for it (up to a bound), so the worker would sit in A's
// third task instead, and B's second would start only at the bound.
TEST(ThreadsPool, AFreedWorkerHelpsTheLoopWithTheLeastHelp) {
    ThreadPool pool(4);
    std::atomic<bool> a1{false}, b0{false}, b1{false}, late{false};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    const auto until = [&](const std::atomic<bool>& flag) {
        while (!flag.load()) {
            if (std::chrono::steady_clock::now() > deadline) {
                late = true;
                return;
            }
            std::this_thread::yield();
        }
    };
    pool.parallelFor(3, [&](int outer) {
        if (outer == 0) {
            pool.parallelFor(3, [&](int i) {
                if (i == 1) a1 = true;
                until(b1);
            });
        } else if (outer == 1) {
            until(a1);
            pool.parallelFor(2, [&](int i) {
                if (i == 1) {
                    b1 = true;
                    return;
                }
                b0 = true;
                until(b1);
            });
        } else {
            until(b0);  // then this worker comes free
        }
    });
    EXPECT_TRUE(b1.load());
    EXPECT_FALSE(late.load()) << "B's second task waited for A's third";
}

TEST(ThreadsPool, OneThreadRunsOnTheCallerInOrder) {
    ThreadPool pool(1);
    std::vector<int> order;
    const std::thread::id caller = std::this_thread::get_id();
    pool.parallelFor(5, [&](int i) {
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

// ------------------------------------------------------ memory of the windows

// A window that does not fit beside the others waits for them instead of
// failing; one that could not fit alone is refused at once.
TEST(ThreadsMemoryBudget, WaitsForRoomAndRefusesWhatCannotFitAlone) {
    MemoryBudget budget(100);
    EXPECT_THROW(budget.acquire(101), std::bad_alloc);
    budget.acquire(60);
    std::atomic<bool> got{false};
    std::thread second([&] {
        budget.acquire(60);
        got = true;
        budget.release(60);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(got.load()) << "60 + 60 do not fit in 100";
    budget.release(60);
    second.join();
    EXPECT_TRUE(got.load());
    EXPECT_EQ(budget.peak(), 60);
}

// ------------------------------------------------------- windows of a node

std::string randomBases(std::size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::string s(n, 'A');
    for (char& c : s) c = "ACGT"[rng() % 4];
    return s;
}

// Three windows realigned by three workers in a budget that holds only one
// window's structures at a time: the windows take turns, and the alignment
// is the one a single worker makes.
TEST(ThreadsWindows, ABudgetForOneWindowRunsThemInTurnWithTheSameResult) {
    const std::size_t length = 2 * 50000 + 700;
    AlignmentRows current(3, SafeVector<char>());
    std::mt19937 rng(5);
    const std::string base = randomBases(length, 3);
    for (int s = 0; s < 3; ++s) {
        std::string row = base;
        for (std::size_t c = 0; c < length; ++c)
            if (rng() % 50 == 0) row[c] = '-';
        current[s].append(row.begin(), row.end());
    }
    const SafeVector<int> g0(1, 0), g1(1, 1), g2(1, 2);
    const RunSettings settings{scoring(SCORING), 0};

    auto realign = [&](int threads, std::int64_t limit, std::int64_t& peak) {
        WindowWorkers workers(settings, threads, limit);
        AlignmentRows next(3, SafeVector<char>());
        realignNode(workers, current, g0, g1, g2, next);
        peak = workers.memory().peak();
        return next;
    };
    std::int64_t largest = 0, peak = 0;
    const AlignmentRows alone = realign(1, windowMemoryLimit(), largest);
    ASSERT_GT(largest, 0);
    const AlignmentRows shared = realign(3, largest, peak);
    EXPECT_LE(peak, largest);
    for (int s = 0; s < 3; ++s)
        EXPECT_EQ(std::string(shared[s].begin(), shared[s].end()), std::string(alone[s].begin(), alone[s].end()))
            << "row " << s;
}

// ------------------------------------------------------------- whole runs

struct Outcome {
    int status;
    std::string err;
    std::optional<std::string> rfn;
};

Outcome runIn(const TempDir& dir, const std::vector<std::string>& options, const std::string& radius) {
    std::vector<std::string> args = options;
    for (const char* name : {"aln.fa", "tree.nwk", "scoring.txt"}) args.push_back(dir.path(name).string());
    args.push_back(radius);
    const RunResult r = runBinary(args);
    return {r.status, r.err, readFile(dir.path("aln.fa.rfn"))};
}

std::string fasta(const std::vector<std::pair<std::string, std::string>>& records) {
    std::string text;
    for (const auto& [header, row] : records) {
        text += header + "\n";
        for (std::size_t i = 0; i < row.size(); ++i) {
            text += row[i];
            if ((i + 1) % 75 == 0) text += '\n';
        }
        text += '\n';
    }
    return text;
}

// Three windows, each with one gap to move. s1 and s2 are the same gap-free
// sequence B; s0 is B without the A at column k of each window, written with
// its gap four columns early (B[k-4..k] is ACGTA, B[k+1] is C). Within its
// window the best alignment puts that gap against B[k], the only column whose
// removal leaves s0's residues, so every pair is at its match bound; the move
// is one column on the axis of s0, within radius 1. One node ({s2}, {s1},
// {s0}). Windows appended out of order, or one realigned with another's
// columns, would show in the output.
TEST(ThreadsRun, EveryWindowOfANodeAtEveryThreadCount) {
    const std::size_t length = 2 * 50000 + 3000;
    std::string b = randomBases(length, 29);
    std::string s0, refined;
    const std::size_t ks[] = {20000, 50000 + 31000, 2 * 50000 + 1500};
    for (std::size_t k : ks) b.replace(k - 4, 6, "ACGTAC");
    s0 = refined = b;
    for (std::size_t k : ks) {
        s0 = s0.substr(0, k - 4) + "-ACGT" + s0.substr(k + 1);
        refined[k] = '-';
    }
    TempDir dir;
    dir.write("aln.fa", fasta({{">s0", s0}, {">s1", b}, {">s2", b}}));
    dir.write("tree.nwk", "(s0,s1,s2);\n");
    dir.write("scoring.txt", SCORING);
    const std::string rfn = fasta({{">s0", refined}, {">s1", b}, {">s2", b}});
    const std::string err = ">s0\n>s1\n>s2\n\nThe tree is: (s0,s1,s2);\n"
                            "Alignment Groups:\nGroup 0\n>s2 \n\nGroup 1\n>s1 \n\nGroup 2\n>s0 \n\n";
    const std::vector<int> counts = SANITIZING_THREADS ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3, 8, 16};
    for (int threads : counts) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        const Outcome r = runIn(dir, {"--threads", std::to_string(threads)}, "1");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.rfn, std::optional<std::string>(rfn));
    }
}

// A random tree over `names`, in Newick text.
std::string randomTree(std::mt19937& rng, std::vector<std::string> names) {
    while (names.size() > 2) {
        const std::size_t a = rng() % names.size();
        std::string left = names[a];
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(a));
        const std::size_t b = rng() % names.size();
        names[b] = "(" + left + "," + names[b] + ")";
    }
    return "(" + names[0] + "," + names[1] + ");";
}

// Related sequences with substitutions and indels, as an alignment.
std::vector<std::string> randomAlignment(std::mt19937& rng, int rows, int columns) {
    const std::string root = randomBases(static_cast<std::size_t>(columns), static_cast<unsigned>(rng()));
    std::vector<std::string> out(static_cast<std::size_t>(rows), root);
    std::uniform_int_distribution<int> permille(0, 999);
    for (std::string& row : out) {
        bool gap = false;
        for (char& c : row) {
            const int p = permille(rng);
            if (p < 15) gap = !gap;
            if (gap) c = '-';
            else if (p < 120) c = "ACGTN"[p % 5];
        }
    }
    return out;
}

// Random inputs, the same bytes at every thread count: short alignments at
// larger radii, and alignments of two or three windows.
TEST(ThreadsRun, RandomInputsGiveTheSameBytesAtEveryThreadCount) {
    struct Shape {
        int rows, columns, radius;
    };
    const Shape shapes[] = {{5, 300, 9}, {7, 240, 12}, {4, 500, 6}, {3, 50000 + 4000, 1}, {4, 2 * 50000 + 17, 0}};
    std::mt19937 rng(909);
    for (const Shape& shape : shapes) {
        if (SANITIZING_THREADS && shape.columns > 50000) break;
        SCOPED_TRACE(::testing::Message() << shape.rows << " x " << shape.columns << ", radius " << shape.radius);
        const std::vector<std::string> rows = randomAlignment(rng, shape.rows, shape.columns);
        std::vector<std::pair<std::string, std::string>> records;
        std::vector<std::string> names;
        for (int s = 0; s < shape.rows; ++s) {
            names.push_back("s" + std::to_string(s));
            records.emplace_back(">" + names.back(), rows[static_cast<std::size_t>(s)]);
        }
        TempDir dir;
        dir.write("aln.fa", fasta(records));
        dir.write("tree.nwk", randomTree(rng, names) + "\n");
        dir.write("scoring.txt", SCORING);
        // Both gap accountings: the exact one changes the pair terms that
        // every worker computes for itself.
        for (const char* gaps : {"", "--exact-gaps"}) {
            SCOPED_TRACE(gaps);
            std::vector<std::string> options = {"--threads=1"};
            if (*gaps != '\0') options.push_back(gaps);
            const Outcome one = runIn(dir, options, std::to_string(shape.radius));
            ASSERT_EQ(one.status, 0) << one.err;
            ASSERT_TRUE(one.rfn.has_value());
            for (int threads : THREAD_COUNTS) {
                SCOPED_TRACE(::testing::Message() << threads << " threads");
                options[0] = "--threads=" + std::to_string(threads);
                const Outcome r = runIn(dir, options, std::to_string(shape.radius));
                EXPECT_EQ(r.status, one.status);
                EXPECT_EQ(r.err, one.err);
                EXPECT_EQ(r.rfn, one.rfn);
            }
        }
    }
}

// Nodes that return their input let later nodes run ahead of their turn; a
// node that fails after them must fail as it does node by node, after the
// listings of the nodes before it and its own, and none after. 300 records of
// A only, gap-free, on a caterpillar ((((s0,s1),s2),s3)...): the node
// that adds leaf s_m has groups {s_m}, the m leaves so far (last first) and the
// other 299 - m. Every entry and both gap values are 2147483647; a step of a
// window scores at most (2147483647 + 1073741823) per pair of rows in
// different groups (a residue against a residue, and against a closing
// one), that is 3221225470 x (299 + m (299 - m)), and a window of
// L columns has 3L + 3 steps. Radius 0 keeps every gap-free row as it is.
// - L = 600: the largest bound, at m = 149, is 3221225470 x 22649 x 1803 =
//   1.3e17, below 2^60 = 1.15e18: every node returns its input, and the run
//   writes the rows back.
// - L = 6000: the bound passes 2^60 when 299 + m (299 - m) > 2^60 /
//   (3221225470 x 18003) = 19880.8, first at m = 97 (19893; m = 96 gives
//   19787): nodes 1..96 return their input, node 97 is refused.
TEST(ThreadsRun, NodesRunAheadGiveTheNodeByNodeListingsAndFailure) {
    const int n = 300;
    std::string score = "A C G T N\n";
    for (const char* r : {"A", "C", "G", "T", "N"}) {
        score += r;
        for (int k = 0; k < 5; ++k) score += " 2147483647";
        score += "\n";
    }
    score += "2147483647\n2147483647\n";
    std::string tree = "s0";
    for (int s = 1; s < n; ++s) tree = "(" + tree + ",s" + std::to_string(s) + ")";
    tree += ";";
    // The listing of the node that adds leaf m.
    auto listing = [&](int m) {
        std::string text = "Alignment Groups:\nGroup 0\n>s" + std::to_string(m) + " \n\nGroup 1\n";
        for (int s = m - 1; s >= 0; --s) text += ">s" + std::to_string(s) + " ";
        text += "\n\nGroup 2\n";
        for (int s = m + 1; s < n; ++s) text += ">s" + std::to_string(s) + " ";
        return text + "\n\n";
    };
    struct Case {
        int columns;
        int lastNode;  // the leaf of the last node listed
        int status;
        const char* error;
    };
    const Case cases[] = {{600, n - 1, 0, ""},
                          {6000, 97, 255, "Scores too large: sums could overflow 64 bits for this alignment\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.columns << " columns");
        std::vector<std::pair<std::string, std::string>> records;
        std::string err;
        for (int s = 0; s < n; ++s) {
            records.emplace_back(">s" + std::to_string(s), std::string(static_cast<std::size_t>(c.columns), 'A'));
            err += ">s" + std::to_string(s) + "\n";
        }
        err += "\nThe tree is: " + tree + "\n";
        for (int m = 1; m <= c.lastNode; ++m) err += listing(m);
        err += c.error;
        TempDir dir;
        dir.write("aln.fa", fasta(records));
        dir.write("tree.nwk", tree + "\n");
        dir.write("scoring.txt", score);
        const std::string rfn = c.status == 0 ? fasta(records) : "";
        const std::vector<int> counts = SANITIZING_THREADS ? std::vector<int>{3} : std::vector<int>{1, 2, 3, 8, 16};
        for (int threads : counts) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            const Outcome r = runIn(dir, {"--threads", std::to_string(threads)}, "0");
            EXPECT_EQ(r.status, c.status);
            EXPECT_TRUE(r.err == err) << "standard error differs; its last 300 bytes:\n"
                                      << r.err.substr(r.err.size() > 300 ? r.err.size() - 300 : 0);
            EXPECT_EQ(r.rfn, std::optional<std::string>(rfn));
        }
    }
}

// Nodes that change the alignment among many that do not, over several
// passes (later passes change fewer nodes): the same bytes at every thread
// count as at one thread.
TEST(ThreadsRun, PassesWithChangedAndUnchangedNodesGiveTheSameBytes) {
    std::mt19937 rng(3131);
    const int rows = 48, columns = 400;
    std::vector<std::string> aligned = randomAlignment(rng, rows, columns);
    // Mostly clean rows: only a few carry the random gaps and substitutions.
    const std::string clean = aligned[0];
    std::vector<std::pair<std::string, std::string>> records;
    std::vector<std::string> names;
    for (int s = 0; s < rows; ++s) {
        names.push_back("s" + std::to_string(s));
        records.emplace_back(">" + names.back(), s % 6 == 0 ? aligned[static_cast<std::size_t>(s)] : clean);
    }
    TempDir dir;
    dir.write("aln.fa", fasta(records));
    dir.write("tree.nwk", randomTree(rng, names) + "\n");
    dir.write("scoring.txt", SCORING);
    const Outcome one = runIn(dir, {"--threads=1", "--passes", "3"}, "2");
    ASSERT_EQ(one.status, 0) << one.err;
    // Pass 1 changes some nodes, not all.
    const std::size_t at = one.err.find("pass 1 of 3: ");
    ASSERT_NE(at, std::string::npos) << one.err;
    const int changed = std::atoi(one.err.c_str() + at + 13);
    EXPECT_GT(changed, 0);
    EXPECT_LT(changed, rows - 2);
    for (int threads : THREAD_COUNTS) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        const Outcome r = runIn(dir, {"--threads=" + std::to_string(threads), "--passes", "3"}, "2");
        EXPECT_EQ(r.status, one.status);
        EXPECT_EQ(r.err, one.err);
        EXPECT_EQ(r.rfn, one.rfn);
    }
}

// The --passes objective scored on a pool's threads is the sum scored node by
// node on the caller.
TEST(ThreadsObjective, EveryPoolGivesTheSameSum) {
    std::mt19937 rng(77);
    const int rows = 30;
    const std::vector<std::string> aligned = randomAlignment(rng, rows, 500);
    std::string text;
    std::vector<std::string> names;
    for (int s = 0; s < rows; ++s) {
        names.push_back("s" + std::to_string(s));
        text += ">" + names.back() + "\n" + aligned[static_cast<std::size_t>(s)] + "\n";
    }
    std::ostringstream log;
    std::istringstream alignmentText(text), treeText(randomTree(rng, names));
    const MultiSequence alignment = readAlignment(alignmentText, log);
    const NodeMatrix nodes = computeNodeMatrix(alignment, treeText, log);
    AlignmentRows current(static_cast<std::size_t>(rows), SafeVector<char>());
    for (int s = 0; s < rows; ++s) {
        const std::string& row = aligned[static_cast<std::size_t>(s)];
        current[s].append(row.begin(), row.end());
    }
    const PairScores scores = scoring(SCORING);
    for (bool exact : {false, true}) {
        const std::int64_t alone = treeObjective(nodes, current, scores, exact);
        for (int threads : {1, 2, 3, 8, 16}) {
            ThreadPool pool(threads);
            EXPECT_EQ(treeObjective(nodes, current, scores, exact, &pool), alone) << threads << " threads";
        }
    }
}

// A bad thread count is one error line and status 255, before the output
// file is created; a good one, in either form, runs.
TEST(ThreadsOption, BadCountsStopBeforeTheOutputFileIsCreated) {
    struct Case {
        std::vector<std::string> options;
        std::string err;
    };
    const std::string wanted = "trirefine: option '--threads' needs a whole number of at least 1, not '";
    const Case cases[] = {
        {{"--threads", "0"}, wanted + "0'\n"},
        {{"--threads=-2"}, wanted + "-2'\n"},
        {{"--threads", "four"}, wanted + "four'\n"},
        {{"--threads", "2x"}, wanted + "2x'\n"},
        {{"--threads", " 2"}, wanted + " 2'\n"},
        {{"--threads="}, "trirefine: option '--threads' needs a value\n"},
    };
    TempDir dir;
    dir.write("aln.fa", ">a\nACGT\n>b\nACGT\n");
    dir.write("tree.nwk", "(a,b);\n");
    dir.write("scoring.txt", SCORING);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.back());
        const Outcome r = runIn(dir, c.options, "2");
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(fs::exists(dir.path("aln.fa.rfn")));
    }
    // The value is missing when the option ends the command line.
    const RunResult last = runBinary({dir.path("aln.fa").string(), dir.path("tree.nwk").string(),
                                      dir.path("scoring.txt").string(), "2", "--threads"});
    EXPECT_EQ(last.status, 255);
    EXPECT_EQ(last.err, "trirefine: option '--threads' needs a value\n");
    EXPECT_FALSE(fs::exists(dir.path("aln.fa.rfn")));

    const std::string err = ">a\n>b\n\nThe tree is: (a,b);\nAlignment Groups:\nGroup 0\n>b \n\nGroup 1\n>a \n\nGroup 2\n\n\n";
    for (const std::vector<std::string>& good :
         {std::vector<std::string>{"--threads", "3"}, {"--threads=1"}, {"--threads", "100000"}}) {
        const Outcome r = runIn(dir, good, "2");
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, err);
        EXPECT_EQ(r.rfn, std::optional<std::string>(">a\nACGT\n>b\nACGT\n"));
    }
}

TEST(ThreadsOption, HelpStatesTheDefault) {
    const RunResult r = runBinary({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("--threads N"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(default: one per processor this\n                  process may run on)"), std::string::npos)
        << r.out;
}

}  // namespace

}  // namespace trirefine
