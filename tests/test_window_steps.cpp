// The steps of a window around its fill, run in pieces on several threads:
// a group's build in blocks of window columns and the window's pair
// scorers built at once, each against the same step in one piece.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "realign/compact_group.h"
#include "realign/window_scorers.h"
#include "realign/workspace.h"
#include "support/random_window.h"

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

Built builtBy(CompactGroup& group, const std::vector<std::string>& rows, const BuildThreads& threads) {
    std::vector<std::string> padded = rows;
    for (std::string& row : padded) row += "AAAAAAAA";  // past the window: must not be read
    std::vector<const char*> pointers;
    for (const std::string& row : padded) pointers.push_back(row.data());
    const int columns = rows.empty() ? 0 : static_cast<int>(rows[0].size());
    group.build(GroupWindow{pointers.data(), static_cast<int>(rows.size()), columns}, KernelIsa::Auto, threads);
    Built b;
    b.length = group.length();
    b.kept = group.kept();
    for (int p = 1; p <= group.length(); ++p) b.columnOf.push_back(group.windowColumn(p));
    const PositionCounts& counts = group.counts();
    for (int p = 1; p <= counts.counted(); ++p)
        b.positions.insert(b.positions.end(), counts.position(p), counts.position(p) + PositionCounts::FIELDS);
    return b;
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
                const Built split = builtBy(pieces, rows, BuildThreads{&pool, threads, partChars});
                ASSERT_EQ(split.length, whole.length);
                EXPECT_EQ(split.kept, whole.kept);
                EXPECT_EQ(split.columnOf, whole.columnOf);
                EXPECT_EQ(split.positions, whole.positions);
            }
    }
}

// The scorers built beside each other give every term of the scorers built
// one after another, with the same kind of sums.
TEST(ThreadsWindowScorers, BuiltAtOnceGiveTheTermsOfOneThread) {
    std::mt19937 rng(43);
    const int columns = 160;
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    const int sizes[3] = {2, 5, 9};
    std::vector<std::string> rows[3];
    for (int g = 0; g < 3; ++g) rows[g] = relatedRows(rng, root, sizes[g]);
    ThreadPool pool(4);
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
        ws.resources = WindowResources{&pool, 4, nullptr};
        const WindowScorers atOnce(ws, KernelIsa::Auto);
        const struct {
            const PairScorer &a, &b;
            int g0, g1;
        } pairs[3] = {{alone.xy(), atOnce.xy(), 0, 1}, {alone.xz(), atOnce.xz(), 0, 2}, {alone.yz(), atOnce.yz(), 1, 2}};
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
    }
}

}  // namespace trirefine
