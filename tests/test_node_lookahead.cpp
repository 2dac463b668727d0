// Nodes realigned ahead of their turn: whatever the thread count, the pass
// must end with the alignment, the calls (node, then its windows, in order),
// the count of changed nodes and the failure of a node-by-node pass.
//
// The nodes here are stand-ins with a plan each, so that every way a group of
// nodes can end is reached on purpose: a node returns its input, changes it
// (it appends its mark to row 0, so the result shows which inputs the
// changes were made on, and in which order), fails always, or fails only
// when it runs on an alignment other than the one it gets node by node (a
// node run ahead of a change: its failure must never be seen). Each sleeps
// a little at random, so nodes finish in every order.
//
// Suite names start with "Threads" so the ThreadSanitizer build runs them.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "driver/node_lookahead.h"
#include "io/alignment_reader.h"
#include "io/scoring_reader.h"
#include "io/tree_reader.h"

namespace trirefine {

namespace {

enum class Plan { Same, Change, Fail, FailOffItsInput };

const int LEAVES = 40;  // 39 nodes

struct Tree {
    MultiSequence alignment;
    NodeMatrix nodes;
};

Tree randomTree(unsigned seed) {
    std::mt19937 rng(seed);
    std::string fasta;
    std::vector<std::string> names;
    for (int s = 0; s < LEAVES; ++s) {
        names.push_back("s" + std::to_string(s));
        fasta += ">" + names.back() + "\nACGTACGT\n";
    }
    while (names.size() > 2) {
        const std::size_t a = rng() % names.size();
        const std::string left = names[a];
        names.erase(names.begin() + static_cast<std::ptrdiff_t>(a));
        const std::size_t b = rng() % names.size();
        names[b] = "(" + left + "," + names[b] + ")";
    }
    std::ostringstream log;
    std::istringstream alignmentText(fasta), treeText("(" + names[0] + "," + names[1] + ");");
    Tree tree;
    tree.alignment = readAlignment(alignmentText, log);
    tree.nodes = computeNodeMatrix(tree.alignment, treeText, log);
    return tree;
}

std::string row0(const AlignmentRows& rows) { return std::string(rows[0].begin(), rows[0].end()); }

AlignmentRows startRows() {
    AlignmentRows rows(LEAVES, SafeVector<char>());
    const std::string start = "ACGTACGT";
    for (int s = 0; s < LEAVES; ++s) rows[s].append(start.begin(), start.end());
    return rows;
}

// What a pass did, as its caller saw it.
struct PassRecord {
    std::string calls;  // "n3 w0/2 w1/2 n4 ..."
    std::string row0;
    int changed = -1;
    std::string failure;
};

// The stand-in nodes. `inputs[k]` is row 0 as node k gets it node by node.
struct StandIns {
    std::vector<Plan> plans;
    std::vector<std::string> inputs;
    unsigned seed = 1;

    // Windows told by node k: one to three.
    static int windows(int k) { return 1 + k % 3; }

    void operator()(int k, const AlignmentRows& current, AlignmentRows& next, const WindowHook& onWindow) const {
        std::mt19937 rng(seed * 1000 + static_cast<unsigned>(k) * 7 + static_cast<unsigned>(row0(current).size()));
        std::this_thread::sleep_for(std::chrono::microseconds(rng() % 800));
        for (int w = 0; w < windows(k); ++w)
            if (onWindow) onWindow(w, windows(k));
        const Plan plan = plans[static_cast<std::size_t>(k)];
        if (plan == Plan::Fail || (plan == Plan::FailOffItsInput && row0(current) != inputs[static_cast<std::size_t>(k)]))
            throw std::runtime_error("node " + std::to_string(k) + " failed");
        for (std::size_t s = 0; s < current.size(); ++s) {
            next[static_cast<int>(s)].append(current[static_cast<int>(s)].begin(), current[static_cast<int>(s)].end());
            if (s == 0 && plan == Plan::Change) next[0].push_back(static_cast<char>('a' + k % 26));
        }
    }
};

// The node-by-node pass, written out plainly.
PassRecord nodeByNode(const Tree& tree, StandIns& standIns) {
    PassRecord r;
    AlignmentRows current = startRows();
    int changed = 0;
    standIns.inputs.assign(tree.nodes.size(), "");
    for (int k = 0; k < static_cast<int>(tree.nodes.size()); ++k) {
        r.calls += " n" + std::to_string(k);
        standIns.inputs[static_cast<std::size_t>(k)] = row0(current);
        AlignmentRows next(LEAVES, SafeVector<char>());
        try {
            standIns(k, current, next, [&](int w, int windows) {
                r.calls += " w" + std::to_string(w) + "/" + std::to_string(windows);
            });
        } catch (const std::exception& e) {
            r.failure = e.what();
            r.row0 = row0(current);
            return r;
        }
        if (row0(next) != row0(current)) ++changed;
        current = next;
    }
    r.row0 = row0(current);
    r.changed = changed;
    return r;
}

struct LookaheadRun {
    PassRecord record;
    int widest = 0;
    std::int64_t aheadPeak = 0;
};

LookaheadRun withLookahead(const Tree& tree, const StandIns& standIns, int threads,
                           std::int64_t memoryLimit = windowMemoryLimit()) {
    const RunSettings settings{};
    WindowWorkers workers(settings, threads, memoryLimit);
    NodeLookahead lookahead(workers, tree.nodes,
                            [&](int k, const AlignmentRows& current, const NodeGroupLists&, AlignmentRows& next,
                                const WindowHook& onWindow, const NodeShare&) { standIns(k, current, next, onWindow); });
    LookaheadRun run;
    AlignmentRows current = startRows();
    std::mutex callsMutex;  // the calls must come from one thread at a time; the lock makes a race show as a wrong text
    auto onNode = [&](int k, const NodeGroupLists& groups) {
        std::lock_guard<std::mutex> lock(callsMutex);
        // The groups told are those of node k.
        const NodeGroupLists expected = tree.nodes.groups(k);
        for (int g = 0; g < 3; ++g)
            EXPECT_TRUE(groups[g].size() == expected[g].size() &&
                        std::equal(groups[g].begin(), groups[g].end(), expected[g].begin()))
                << "groups of node " << k;
        run.record.calls += " n" + std::to_string(k);
    };
    auto onWindow = [&](int w, int windows) {
        std::lock_guard<std::mutex> lock(callsMutex);
        run.record.calls += " w" + std::to_string(w) + "/" + std::to_string(windows);
    };
    try {
        run.record.changed = lookahead.refinePass(current, onNode, onWindow);
    } catch (const std::exception& e) {
        run.record.failure = e.what();
    }
    run.record.row0 = row0(current);
    run.widest = lookahead.widest();
    run.aheadPeak = lookahead.aheadPeak();
    return run;
}

void expectSame(const PassRecord& got, const PassRecord& want) {
    EXPECT_EQ(got.calls, want.calls);
    EXPECT_EQ(got.row0, want.row0);
    EXPECT_EQ(got.changed, want.changed);
    EXPECT_EQ(got.failure, want.failure);
}

#if defined(__SANITIZE_THREAD__)
const std::vector<int> COUNTS = {1, 3, 8};
const int ROUNDS = 2;
#else
const std::vector<int> COUNTS = {1, 2, 3, 8, 16};
const int ROUNDS = 6;
#endif

// Plans by pattern: every node alike, a failure after unchanged nodes, runs of
// changes, and random mixes of all four kinds.
TEST(ThreadsNodeLookahead, EveryPlanGivesTheNodeByNodePass) {
    const Tree tree = randomTree(11);
    const int count = static_cast<int>(tree.nodes.size());
    struct Case {
        const char* name;
        std::vector<Plan> plans;
    };
    std::vector<Case> cases;
    cases.push_back({"all unchanged", std::vector<Plan>(count, Plan::Same)});
    cases.push_back({"all changed", std::vector<Plan>(count, Plan::Change)});
    {
        std::vector<Plan> p(count, Plan::Same);
        p[21] = Plan::Fail;
        cases.push_back({"a failure after unchanged nodes", p});
    }
    {
        // Nodes after a change that fail off their own input (run ahead of
        // it), then one that fails for real, preceded by unchanged nodes.
        std::vector<Plan> p(count, Plan::Same);
        p[5] = Plan::Change;
        for (int k = 6; k < 12; ++k) p[k] = Plan::FailOffItsInput;
        p[17] = p[18] = Plan::Change;
        p[30] = Plan::Fail;
        cases.push_back({"failures run ahead of a change, then a real one", p});
    }
    {
        std::vector<Plan> p(count, Plan::Same);
        p[0] = p[9] = p[10] = p[count - 1] = Plan::Change;
        cases.push_back({"changes at both ends and side by side", p});
    }
    std::mt19937 rng(4);
    for (int c = 0; c < 4; ++c) {
        std::vector<Plan> p(count, Plan::Same);
        for (Plan& plan : p) {
            const unsigned d = rng() % 20;
            plan = d < 3 ? Plan::Change : d < 6 ? Plan::FailOffItsInput : Plan::Same;
        }
        if (c % 2 == 1) p[static_cast<std::size_t>(rng() % count)] = Plan::Fail;
        cases.push_back({"random mix", p});
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StandIns standIns{c.plans, {}, 1};
        const PassRecord want = nodeByNode(tree, standIns);
        for (int threads : COUNTS)
            for (int round = 0; round < ROUNDS; ++round) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, round " << round);
                standIns.seed = static_cast<unsigned>(round + 1);
                expectSame(withLookahead(tree, standIns, threads).record, want);
            }
    }
}

// Nodes that all return their input run many at once; where every node
// changes the alignment, one at a time, as node by node.
TEST(ThreadsNodeLookahead, WidensOnlyWhileNodesComeBackUnchanged) {
    const Tree tree = randomTree(12);
    const int count = static_cast<int>(tree.nodes.size());
    for (int threads : {1, 3, 8}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        StandIns same{std::vector<Plan>(count, Plan::Same), {}, 1};
        nodeByNode(tree, same);
        // More nodes than threads, so that no thread waits for the slowest
        // of a group; none beside a node with one thread.
        const int widest = withLookahead(tree, same, threads).widest;
        if (threads == 1) EXPECT_EQ(widest, 1);
        else EXPECT_GT(widest, threads);
        StandIns changing{std::vector<Plan>(count, Plan::Change), {}, 1};
        nodeByNode(tree, changing);
        EXPECT_EQ(withLookahead(tree, changing, threads).widest, 1);
    }
}

// The rows of nodes run ahead stay within half the memory budget: with room
// for two sets, fewer nodes run ahead, with the same pass.
TEST(ThreadsNodeLookahead, RowsOfNodesRunAheadStayWithinTheirShareOfMemory) {
    const Tree tree = randomTree(13);
    const int count = static_cast<int>(tree.nodes.size());
    std::vector<Plan> p(count, Plan::Same);
    p[14] = p[26] = Plan::Change;
    StandIns standIns{p, {}, 1};
    const PassRecord want = nodeByNode(tree, standIns);
    const LookaheadRun roomy = withLookahead(tree, standIns, 8);
    expectSame(roomy.record, want);
    ASSERT_GT(roomy.aheadPeak, 2 * NodeLookahead::resultBytes(LEAVES, 11));
    const std::int64_t set = NodeLookahead::resultBytes(LEAVES, 8 + 3);  // rows of up to 11 columns
    const std::int64_t limit = 2 * (2 * set + set / 2);  // half of it holds two sets
    for (int round = 0; round < ROUNDS; ++round) {
        standIns.seed = static_cast<unsigned>(round + 1);
        const LookaheadRun tight = withLookahead(tree, standIns, 8, limit);
        expectSame(tight.record, want);
        EXPECT_GT(tight.aheadPeak, 0);
        EXPECT_LE(tight.aheadPeak, limit / 2);
    }
}

}  // namespace

}  // namespace trirefine
