// The fused pass over a group's window (kept columns, compacted rows and
// profile tables in one go) and the emission of a walk's columns into the
// output rows, each against the separate straightforward steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

#include "realign/compact_group.h"
#include "realign/compaction.h"
#include "realign/plane_filler.h"
#include "realign/profile.h"
#include "realign/traceback.h"
#include "realign/workspace.h"

namespace trirefine {

namespace {

struct Tables {
    ProfileTable profile{PROFILE_ROWS, ProfileRow{}}, gapClose{GAP_PROFILE_ROWS, ProfileRow{}},
        gapOpen{GAP_PROFILE_ROWS, ProfileRow{}};
};

// What a reader of a profile row sees: the entries up to the first zero
// count, and the two extra counts.
std::vector<int> seen(const ProfileRow& row) {
    std::vector<int> v;
    for (int k = 0; k < NUM_CODES && row.count[k] != 0; ++k) {
        v.push_back(row.count[k]);
        v.push_back(row.code[k]);
    }
    v.push_back(row.extra);
    v.push_back(row.nonClosing);
    return v;
}

// A window of `rows` rows: `columns` real columns (residues of both cases,
// other letters, '.', and gaps, with some columns all-gap), then letters that
// must not be read. A letter is A, C, G, T or N, except that one in four is
// any of the twelve; with `rareInMillion`, instead, that many in a million
// are N or another character.
WindowBlock randomWindow(std::mt19937& rng, int rows, int columns, int gapPercent, int rareInMillion = -1) {
    const char letters[] = "ACGTNacgtnX.";
    WindowBlock w(static_cast<std::size_t>(rows), SafeVector<char>(static_cast<std::size_t>(columns) + 7, 'A'));
    std::vector<char> allGap(static_cast<std::size_t>(columns));
    for (char& c : allGap) c = rng() % 5 == 0;
    for (int r = 0; r < rows; ++r)
        for (int j = 0; j < columns; ++j) {
            const bool gap = allGap[static_cast<std::size_t>(j)] || static_cast<int>(rng() % 100) < gapPercent;
            if (gap) w[r][j] = '-';
            else if (rareInMillion < 0) w[r][j] = letters[rng() % (rng() % 4 == 0 ? 12 : 5)];
            else if (static_cast<int>(rng() % 1000000) < rareInMillion) w[r][j] = letters[4 + rng() % 8];
            else w[r][j] = letters[rng() % 4];
        }
    return w;
}

std::vector<const char*> rowPointers(const WindowBlock& w) {
    std::vector<const char*> rows;
    for (int r = 0; r < static_cast<int>(w.size()); ++r) rows.push_back(w[r].data());
    return rows;
}

void expectSameAsSeparateSteps(const WindowBlock& window, int n, int columns, CompactGroup& fused,
                               KernelIsa isa = KernelIsa::Auto) {
    CompactBlock block = makeCompactBlock(n);
    int length = -1;
    computeCopyMultiAlign(window, block, n, columns, length);
    Tables separate, together;
    computeProfile(block, separate.profile, separate.gapClose, separate.gapOpen, n, length);

    const std::vector<const char*> rows = rowPointers(window);
    fused.build(GroupWindow{rows.data(), n, columns}, together.profile, together.gapClose, together.gapOpen, isa);

    ASSERT_EQ(fused.length(), length);
    ASSERT_EQ(fused.rows(), n);
    EXPECT_EQ(fused.kept(), keptColumns(window, n, columns));
    for (int r = 0; r < n; ++r) {
        std::string row;
        for (int p = 1; p <= length; ++p) row += fused.at(r, p);
        EXPECT_EQ(row, std::string(&block[r][1], &block[r][1] + length)) << "row " << r;
        EXPECT_EQ(fused.at(r, fused.gapPosition()), '-');
    }
    // Every row the recurrence reads: 0..length + 1 and the all-gap row.
    const int counted = std::min(length + 1, WINDOW_SIZE);
    for (int j = 0; j <= counted; ++j) {
        ASSERT_EQ(seen(together.profile[j]), seen(separate.profile[j])) << "Profile row " << j;
        ASSERT_EQ(seen(together.gapClose[j]), seen(separate.gapClose[j])) << "GapClose row " << j;
        ASSERT_EQ(seen(together.gapOpen[j]), seen(separate.gapOpen[j])) << "GapOpen row " << j;
    }
    EXPECT_EQ(seen(together.profile[GAP_PROFILE_ROW]), seen(separate.profile[GAP_PROFILE_ROW]));

    // The same rows taken from the counts, after this build and after one
    // that writes no tables.
    for (const bool tablesWritten : {true, false}) {
        if (!tablesWritten) fused.build(GroupWindow{rows.data(), n, columns}, isa);
        const PositionCounts& counts = fused.counts();
        ASSERT_EQ(counts.rows(), n);
        ASSERT_EQ(counts.length(), length);
        ASSERT_EQ(counts.counted(), counted);
        for (int j = 0; j <= counted; ++j) {
            ASSERT_EQ(seen(counts.row(ProfileKind::Profile, j)), seen(separate.profile[j])) << "Profile row " << j;
            ASSERT_EQ(seen(counts.row(ProfileKind::GapClose, j)), seen(separate.gapClose[j])) << "GapClose row " << j;
            ASSERT_EQ(seen(counts.row(ProfileKind::GapOpen, j)), seen(separate.gapOpen[j])) << "GapOpen row " << j;
        }
        EXPECT_EQ(seen(counts.row(ProfileKind::Profile, GAP_PROFILE_ROW)), seen(separate.profile[GAP_PROFILE_ROW]));
        // Row by row and column by column, by code.
        const struct {
            ProfileKind kind;
            const ProfileTable& table;
        } kinds[3] = {{ProfileKind::Profile, separate.profile},
                      {ProfileKind::GapClose, separate.gapClose},
                      {ProfileKind::GapOpen, separate.gapOpen}};
        const auto byCode = [](const CodeRow& r) {
            std::vector<int> v(r.count, r.count + NUM_CODES);
            v.push_back(r.extra);
            v.push_back(r.nonClosing);
            return v;
        };
        for (int j = 0; j <= counted; ++j) {
            CodeRow three[3];
            counts.codeRows(j, three);
            for (int t = 0; t < 3; ++t)
                ASSERT_EQ(byCode(three[t]), byCode(codeRowOf(kinds[t].table[j]))) << "table " << t << " row " << j;
        }
        for (const auto& k : kinds) {
            for (int j = 0; j <= counted; ++j)
                ASSERT_EQ(byCode(counts.codeRow(k.kind, j)), byCode(codeRowOf(k.table[j]))) << "row " << j;
            ASSERT_EQ(byCode(counts.codeRow(ProfileKind::Profile, GAP_PROFILE_ROW)),
                      byCode(codeRowOf(separate.profile[GAP_PROFILE_ROW])));
            for (const int upTo : {counted, std::max(length, 0), std::min(counted, 3)}) {
                std::vector<std::int32_t> column(static_cast<std::size_t>(upTo) + 1);
                for (int code = -2; code < NUM_CODES; ++code) {
                    if (code < 0 && k.kind != ProfileKind::Profile) continue;
                    std::fill(column.begin(), column.end(), -7);
                    counts.codeColumn(k.kind, code, upTo, column.data());
                    for (int j = 0; j <= upTo; ++j) {
                        const CodeRow want = codeRowOf(k.table[j]);
                        ASSERT_EQ(column[static_cast<std::size_t>(j)],
                                  code == -1 ? want.extra : code == -2 ? want.nonClosing : want.count[code])
                            << "code " << code << " row " << j << " of " << upTo;
                    }
                }
            }
        }
    }
}

struct WindowShape {
    const char* name;
    int rows, columns, gapPercent;
    int rareInMillion = -1;  // see randomWindow()
};
void PrintTo(const WindowShape& s, std::ostream* os) { *os << s.name; }

class FusedPass : public ::testing::TestWithParam<WindowShape> {};

// One CompactGroup for all windows of a shape, as a workspace reuses it, so
// nothing of an earlier, larger window may show through; each build of the
// counting loop that the processor runs has one of its own.
TEST_P(FusedPass, GivesTheSeparateStepsResults) {
    const WindowShape& shape = GetParam();
    std::mt19937 rng(static_cast<unsigned>(shape.rows * 7919 + shape.columns));
    const KernelIsa isas[] = {KernelIsa::Baseline, KernelIsa::Avx2, KernelIsa::Avx512};
    CompactGroup fused[3];
    for (int round = 0; round < 6; ++round) {
        const int columns = round % 2 == 0 ? shape.columns : static_cast<int>(rng() % (shape.columns + 1));
        const WindowBlock window = randomWindow(rng, shape.rows, columns, shape.gapPercent, shape.rareInMillion);
        for (int i = 0; i < 3; ++i) {
            if (!kernelAvailable(isas[i])) continue;
            SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(columns) + " columns, kernel " +
                         std::to_string(i));
            expectSameAsSeparateSteps(window, shape.rows, columns, fused[i], isas[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, FusedPass,
    ::testing::Values(WindowShape{"NoRows", 0, 30, 30}, WindowShape{"OneRow", 1, 40, 30},
                      WindowShape{"FourRows", 4, 50, 40}, WindowShape{"SevenRows", 7, 60, 50},
                      WindowShape{"NoColumns", 5, 0, 0}, WindowShape{"FewGaps", 9, 200, 3},
                      WindowShape{"MostlyGaps", 6, 200, 90},
                      // More rows than the 8-bit counters hold between flushes.
                      WindowShape{"ManyRows", 1030, 70, 30},
                      // Enough rows for the columns to be counted in tiles of
                      // 256, with runs of dropped columns across their ends.
                      WindowShape{"ManyTiles", 2100, 900, 30},
                      WindowShape{"FullWindow", 3, WINDOW_SIZE, 20},
                      // N and other characters in a few columns, counted
                      // column by column, and in many, counted row by row
                      // over part of a tile.
                      WindowShape{"FewRareColumns", 300, 1500, 30, 40},
                      WindowShape{"SomeRareColumns", 40, 3000, 30, 3000},
                      WindowShape{"NoRareCharacter", 64, 700, 30, 0}),
    [](const ::testing::TestParamInfo<WindowShape>& info) { return std::string(info.param.name); });

// A random walk from (l0, l1, l2) to the origin, as walkTrace emits it: each
// step consumes a column of one to three groups.
Columns randomWalk(std::mt19937& rng, std::array<int, 3> at) {
    Columns walk;
    while (at[0] + at[1] + at[2] > 0) {
        std::array<int, 3> column;
        bool any = false;
        for (std::size_t g = 0; g < 3; ++g) {
            const bool takes = at[g] > 0 && rng() % 3 != 0;
            column[g] = takes ? at[g]-- : GAP_COLUMN;
            any = any || takes;
        }
        if (any) walk.push_back(column);
    }
    return walk;
}

// The same compacted rows given to both emitters: the fused pass's and a
// compacted block of the same window.
TEST(EmitColumns, ExtendsEachRowByTheColumnsInAlignmentOrder) {
    std::mt19937 rng(5);
    const RunSettings settings;
    Workspace ws(settings);
    // Rounds 40 on: groups of more rows than the copies fetch ahead by.
    for (int round = 0; round < 48; ++round) {
        WindowBlock windows[3];
        CompactBlock blocks[3];
        CompactGroup groups[3];
        std::vector<const char*> pointers[3];
        Tables tables;
        std::array<int, 3> lengths{};
        // Long runs of shared columns (rows copied run by run) and walks
        // that break them up at every column (rows copied one at a time).
        const int columns = round % 2 == 0 ? 300 : 12;
        for (int g = 0; g < 3; ++g) {
            const int n = static_cast<int>(rng() % 4) + (round >= 40 ? 5 : 0);
            windows[g] = randomWindow(rng, n, columns, 20);
            blocks[g] = makeCompactBlock(n);
            computeCopyMultiAlign(windows[g], blocks[g], n, columns, lengths[static_cast<std::size_t>(g)]);
            pointers[g] = rowPointers(windows[g]);
            groups[g].build(GroupWindow{pointers[g].data(), n, columns}, tables.profile, tables.gapClose, tables.gapOpen);
        }
        Columns walk;
        if (round % 4 == 2) {
            // The current alignment's own walk, which copies window columns
            // in runs across the columns that a group drops; some columns
            // are '-' in all three groups and are dropped from the output.
            if (round % 8 == 2)
                for (int j = 0; j < columns; j += 5)
                    for (int g = 0; g < 3; ++g)
                        for (int r = 0; r < static_cast<int>(windows[g].size()); ++r) windows[g][r][j] = '-';
            for (int g = 0; g < 3; ++g) {
                const int n = static_cast<int>(windows[g].size());
                blocks[g] = makeCompactBlock(n);
                computeCopyMultiAlign(windows[g], blocks[g], n, columns, lengths[static_cast<std::size_t>(g)]);
                groups[g].build(GroupWindow{pointers[g].data(), n, columns}, tables.profile, tables.gapClose,
                                tables.gapOpen);
            }
            Path points;
            pathFromKeptColumns(groups[0].kept(), groups[1].kept(), groups[2].kept(), points);
            walk = currentPathColumns(points);
        } else if (round % 4 == 0) {
            for (int x = lengths[0], y = lengths[1], z = lengths[2]; x + y + z > 0;)
                walk.push_back({x > 0 ? x-- : GAP_COLUMN, y > 0 ? y-- : GAP_COLUMN, z > 0 ? z-- : GAP_COLUMN});
        } else {
            walk = randomWalk(rng, lengths);
        }

        // Rows that already hold an earlier window.
        WindowBlock expected[3], actual[3];
        RowOutputs out;
        for (int g = 0; g < 3; ++g) {
            const std::size_t n = windows[g].size();
            expected[g] = WindowBlock(n, SafeVector<char>(3, 'x'));
            actual[g] = expected[g];
            for (int r = 0; r < static_cast<int>(n); ++r) out[static_cast<std::size_t>(g)].push_back(&actual[g][r]);
        }
        ws.node() = NodeGroups{static_cast<int>(windows[0].size()), static_cast<int>(windows[1].size()),
                               static_cast<int>(windows[2].size())};
        WindowBlock lastFirst[3];
        for (int g = 0; g < 3; ++g) lastFirst[g] = WindowBlock(windows[g].size(), SafeVector<char>());
        emitColumns(walk, lastFirst[0], lastFirst[1], lastFirst[2], blocks[0], blocks[1], blocks[2], ws);
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < static_cast<int>(windows[g].size()); ++r)
                expected[g][r].append(lastFirst[g][r].rbegin(), lastFirst[g][r].rend());

        const CompactGroup* const fused[3] = {&groups[0], &groups[1], &groups[2]};
        emitColumns(walk, fused, out);
        for (int g = 0; g < 3; ++g)
            for (int r = 0; r < static_cast<int>(windows[g].size()); ++r)
                ASSERT_EQ(std::string(actual[g][r].begin(), actual[g][r].end()),
                          std::string(expected[g][r].begin(), expected[g][r].end()))
                    << "round " << round << ", group " << g << ", row " << r;
    }
}

}  // namespace

}  // namespace trirefine
