// The steps of a window around its fill, run in pieces on several threads:
// a group's build in blocks of window columns (and the three groups' blocks
// in one loop), the window's pair scorers built in parts, and the shells
// built beside them, each against the same step in one piece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "core/thread_pool.h"
#include "io/scoring_reader.h"
#include "realign/compact_group.h"
#include "realign/memory_limit.h"
#include "realign/multi_align.h"
#include "realign/window_scorers.h"
#include "realign/workspace.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

namespace trirefine {

namespace {

using trirefine_test::relatedRows;
using trirefine_test::scaledScores;

// `rows` rows of `columns` columns: residues, '-', now and then N or a
// character that is neither (closes by other characters), and runs of
// columns that are '-' in every row, among them the first `leadingGaps`
// (so the first kept column may lie in any block).
std::vector<std::string> windowRows(std::mt19937& rng, int rows, int columns, int gapPercent, int leadingGaps) {
    std::vector<char> dropped(static_cast<std::size_t>(columns));
    for (int j = 0; j < columns; ++j) dropped[static_cast<std::size_t>(j)] = j < leadingGaps || rng() % 6 == 0;
    // Longer runs of dropped columns, some across the blocks' ends.
    for (int run = 0; run < columns / 150; ++run) {
        const int at = static_cast<int>(rng() % static_cast<unsigned>(columns));
        for (int j = at; j < std::min(columns, at + 70); ++j) dropped[static_cast<std::size_t>(j)] = 1;
    }
    std::vector<std::string> out(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '-'));
    for (std::string& row : out)
        for (int j = 0; j < columns; ++j) {
            if (dropped[static_cast<std::size_t>(j)] || static_cast<int>(rng() % 100) < gapPercent) continue;
            const unsigned pick = rng() % 200;
            row[static_cast<std::size_t>(j)] = pick == 0 ? 'x' : pick == 1 ? '.' : pick < 5 ? 'N' : "ACGT"[pick % 4];
        }
    return out;
}

// Everything a build gives its readers.
struct Built {
    int length = 0;
    std::vector<char> kept;
    std::vector<int> columnOf;
    std::vector<std::int32_t> positions;  // every field of positions 1..counted
};

// A group's rows as a window shows them: followed by characters that must
// not be read.
struct PaddedRows {
    std::vector<std::string> padded;
    std::vector<const char*> pointers;
    PaddedRows(const std::vector<std::string>& rows, int columns) : padded(rows) {
        for (std::string& row : padded) row += "AAAAAAAA";
        for (const std::string& row : padded) pointers.push_back(row.data());
        window = GroupWindow{pointers.data(), static_cast<int>(rows.size()), columns};
    }
    GroupWindow window;
};

Built builtOf(const CompactGroup& group) {
    Built b;
    b.length = group.length();
    b.kept = group.kept();
    for (int p = 1; p <= group.length(); ++p) b.columnOf.push_back(group.windowColumn(p));
    const PositionCounts& counts = group.counts();
    for (int p = 1; p <= counts.counted(); ++p)
        b.positions.insert(b.positions.end(), counts.position(p), counts.position(p) + PositionCounts::FIELDS);
    return b;
}

Built builtBy(CompactGroup& group, const std::vector<std::string>& rows, const BuildThreads& threads,
              int columns = -1) {
    const PaddedRows padded(rows, columns >= 0 ? columns : rows.empty() ? 0 : static_cast<int>(rows[0].size()));
    group.build(padded.window, KernelIsa::Auto, threads);
    return builtOf(group);
}

void expectSameBuild(const Built& split, const Built& whole) {
    ASSERT_EQ(split.length, whole.length);
    EXPECT_EQ(split.kept, whole.kept);
    EXPECT_EQ(split.columnOf, whole.columnOf);
    EXPECT_EQ(split.positions, whole.positions);
}

}  // namespace

// Blocks that start inside runs of dropped columns and of kept ones, a
// first kept column in a later block, more rows than the 8-bit counters
// hold, fewer rows than blocks: every block count gives the build in one
// piece, with one object reused from window to window as a workspace does.
TEST(ThreadsGroupBuild, EveryBlockCountGivesTheBuildInOnePiece) {
    struct Case {
        const char* name;
        int rows, columns, gapPercent, leadingGaps;
    };
    const Case cases[] = {
        {"one row", 1, 700, 30, 0},
        {"three rows, many blocks", 3, 1000, 20, 0},
        {"first kept column late", 5, 900, 30, 400},
        {"no kept column", 4, 600, 0, 600},
        {"fewer columns than a block", 6, 40, 30, 0},
        {"no column", 6, 0, 0, 0},
        {"mostly gaps", 20, 1500, 85, 10},
        {"many rows", 600, 800, 30, 65},
        {"many tiles", 2100, 900, 30, 0},
    };
    std::mt19937 rng(41);
    ThreadPool pool(8);
    CompactGroup one, pieces;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::string> rows = windowRows(rng, c.rows, c.columns, c.gapPercent, c.leadingGaps);
        const Built whole = builtBy(one, rows, BuildThreads{});
        for (const int threads : {2, 3, 5, 8})
            for (const std::int64_t partChars : {std::int64_t{1}, std::int64_t{20000}}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << partChars << " characters");
                expectSameBuild(builtBy(pieces, rows, BuildThreads{&pool, threads, partChars}), whole);
            }
    }
}

// The three groups of a window counted in one loop: a large group beside
// small ones (which take a thread each), three that all split, an empty
// group, and one with more blocks than threads; each group as built alone
// in one piece, with the three objects reused from window to window.
TEST(ThreadsGroupBuild, ThreeGroupsInOneLoopGiveEachBuiltAlone) {
    struct Case {
        const char* name;
        int rows[3], columns, gapPercent, leadingGaps;
    };
    const Case cases[] = {
        {"one large, two small", {1, 3, 600}, 1000, 30, 0},
        {"three that split", {300, 150, 260}, 900, 30, 130},
        {"an empty group", {40, 0, 250}, 700, 20, 0},
        {"all small, late first kept column", {2, 1, 2}, 800, 30, 500},
        {"no column", {3, 5, 2}, 0, 0, 0},
    };
    std::mt19937 rng(47);
    ThreadPool pool(8);
    CompactGroup one, three[3];
    CompactGroup* const groups[3] = {&three[0], &three[1], &three[2]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> rows[3];
        Built whole[3];
        for (int g = 0; g < 3; ++g) {
            rows[g] = windowRows(rng, c.rows[g], c.columns, c.gapPercent, c.leadingGaps);
            whole[g] = builtBy(one, rows[g], BuildThreads{}, c.columns);
        }
        const PaddedRows padded[3] = {{rows[0], c.columns}, {rows[1], c.columns}, {rows[2], c.columns}};
        const GroupWindow windows[3] = {padded[0].window, padded[1].window, padded[2].window};
        for (const int threads : {1, 2, 3, 5, 8})
            for (const std::int64_t partChars : {std::int64_t{1}, std::int64_t{20000}}) {
                SCOPED_TRACE(::testing::Message() << threads << " threads, blocks of " << partChars << " characters");
                CompactGroup::build(groups, windows, KernelIsa::Auto, BuildThreads{&pool, threads, partChars});
                for (int g = 0; g < 3; ++g) {
                    SCOPED_TRACE(::testing::Message() << "group " << g);
                    expectSameBuild(builtOf(three[g]), whole[g]);
                }
            }
    }
}

// The scorers built in parts give every term of the scorers built one part
// after another, with the same kind of sums: their parts on 2 to 8 threads,
// and in orders where a scorer's last part is each kind of part (the rows
// against B's gap row, one of B's tables, the shared B's).
TEST(ThreadsWindowScorers, BuiltInPartsGiveTheTermsOfOneThread) {
    std::mt19937 rng(43);
    const int columns = 160;
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    const int sizes[3] = {2, 5, 9};
    std::vector<std::string> rows[3];
    for (int g = 0; g < 3; ++g) rows[g] = relatedRows(rng, root, sizes[g]);
    ThreadPool pool(8);
    std::vector<int> reversed, shuffled;
    for (int part = WindowScorers::PARTS - 1; part >= 0; --part) reversed.push_back(part);
    shuffled = reversed;
    std::shuffle(shuffled.begin(), shuffled.end(), rng);
    for (const int scale : {1, 100000}) {  // sums in floats, and in 64-bit integers
        SCOPED_TRACE("scale " + std::to_string(scale));
        const RunSettings settings{scaledScores(scale), 2};
        Workspace ws(settings);
        std::vector<const char*> pointers[3];
        for (int g = 0; g < 3; ++g) {
            for (const std::string& row : rows[g]) pointers[g].push_back(row.data());
            ws.compacted[g].build(GroupWindow{pointers[g].data(), sizes[g], columns});
            ws.lengths[g] = ws.compacted[g].length();
        }
        ws.rowsFromCounts = true;
        const WindowScorers alone(ws, KernelIsa::Auto);
        const auto expectSameTerms = [&](const WindowScorers& built) {
            const struct {
                const PairScorer &a, &b;
                int g0, g1;
            } pairs[3] = {{alone.xy(), built.xy(), 0, 1}, {alone.xz(), built.xz(), 0, 2}, {alone.yz(), built.yz(), 1, 2}};
            for (const auto& p : pairs) {
                EXPECT_EQ(p.a.sums(), p.b.sums());
                for (int i = 0; i <= ws.lengths[p.g0]; ++i)
                    for (int j = 0; j <= ws.lengths[p.g1]; ++j) {
                        const PairTerms x = p.a.terms(i, j), y = p.b.terms(i, j);
                        for (int t = 0; t < NUM_PAIR_TERMS; ++t)
                            ASSERT_EQ(termOf(x, static_cast<PairTerm>(t)), termOf(y, static_cast<PairTerm>(t)))
                                << "groups " << p.g0 << p.g1 << " term " << t << " at " << i << ", " << j;
                    }
            }
        };
        for (const int threads : {2, 3, 5, 8}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads");
            ws.resources = WindowResources{&pool, threads, nullptr};
            expectSameTerms(WindowScorers(ws, KernelIsa::Auto));
        }
        ws.resources = WindowResources{};
        for (const std::vector<int>* order : {&reversed, &shuffled}) {
            SCOPED_TRACE(order == &reversed ? "parts in reverse order" : "parts shuffled");
            WindowScorers inParts(ws, KernelIsa::Auto, WindowScorers::InParts{});
            for (const int part : *order) inParts.buildPart(part);
            expectSameTerms(inParts);
        }
    }
}

// The shell and the trace's storage are made beside the score range's check
// and the pair scorers; a window that fails both ways fails as when they
// run one after the other: for the trace's memory first. Two groups of 128
// rows of 20000 A under entries 2147483647 overflow; a budget of 1000 bytes
// holds no trace of theirs.
TEST(ThreadsWindowSteps, FailuresComeInTheOrderOfTheSteps) {
    std::string text = "A C G T N\n";
    for (const char* r : {"A", "C", "G", "T", "N"})
        text += std::string(r) + " 2147483647 2147483647 2147483647 2147483647 2147483647\n";
    std::istringstream in(text + "2147483647\n2147483647\n");
    const RunSettings settings{initScores(in), 0};
    const WindowBlock big = reference::makeWindow(std::vector<std::string>(128, std::string(20000, 'A')));
    const WindowBlock none;
    ThreadPool pool(4);
    for (const int threads : {1, 2, 4})
        for (const bool roomForTheTrace : {false, true}) {
            SCOPED_TRACE(::testing::Message() << threads << " threads, room for the trace: " << roomForTheTrace);
            Workspace ws(settings);
            ws.numSeqs0 = ws.numSeqs1 = 128;
            ws.numSeqs2 = 0;
            MemoryBudget budget(roomForTheTrace ? std::int64_t{1} << 30 : 1000);
            ws.resources = WindowResources{&pool, threads, &budget};
            WindowBlock r0(128, SafeVector<char>()), r1(128, SafeVector<char>()), r2;
            try {
                MultiAlignOpt(ws, big, big, none, 20000, r0, r1, r2);
                ADD_FAILURE() << "the window was not refused";
            } catch (const std::bad_alloc&) {
                EXPECT_FALSE(roomForTheTrace) << "refused for its memory";
            } catch (const RunError& e) {
                EXPECT_TRUE(roomForTheTrace) << "refused for its scores";
                EXPECT_STREQ(e.what(), "Scores too large: sums could overflow 64 bits for this alignment");
            }
        }
}

}  // namespace trirefine
