// The search shell and the virtual shell: the worked path of a small window,
// the degenerate windows, and the run-based construction against the
// straightforward one on random monotone paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "realign/shell.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "support/reference_shell.h"

namespace trirefine {

namespace {

using Point = std::array<int, 3>;

// One plane of a shell as written out by hand: the y range and, for each y
// from its low end up, the z range of the row.
struct Plane {
    int x;
    int ylow, yhigh;
    std::vector<std::pair<int, int>> z;
};

SafeVector<int> lengthsOf(int l0, int l1, int l2) {
    SafeVector<int> lengths(3, 0);
    lengths[0] = l0;
    lengths[1] = l1;
    lengths[2] = l2;
    return lengths;
}

std::int64_t countCells(const Shell& s, int firstPlane) {
    std::int64_t n = 0;
    for (int x = firstPlane; x <= s.ylow.last(); ++x)
        for (int y = s.ylow[x]; y <= s.yhigh[x]; ++y) n += s.zhigh[x][y] - s.zlow[x][y] + 1;
    return n;
}

void expectPlanes(const Shell& s, const std::vector<Plane>& planes) {
    ASSERT_EQ(s.ylow.base(), -1);
    ASSERT_EQ(s.ylow.last(), planes.back().x);
    for (const Plane& p : planes) {
        SCOPED_TRACE("plane x = " + std::to_string(p.x));
        EXPECT_EQ(s.ylow[p.x], p.ylow);
        EXPECT_EQ(s.yhigh[p.x], p.yhigh);
        ASSERT_EQ(s.zlow[p.x].base(), p.ylow);
        ASSERT_EQ(s.zhigh[p.x].base(), p.ylow);
        ASSERT_EQ(s.zlow[p.x].size(), p.z.size());
        ASSERT_EQ(s.zhigh[p.x].size(), p.z.size());
        for (int k = 0; k < static_cast<int>(p.z.size()); ++k) {
            const int y = p.ylow + k;
            EXPECT_EQ(s.zlow[p.x][y], p.z[static_cast<std::size_t>(k)].first) << "y = " << y;
            EXPECT_EQ(s.zhigh[p.x][y], p.z[static_cast<std::size_t>(k)].second) << "y = " << y;
        }
    }
}

// Every field of the two shells, bases and sizes included. Rows that are
// empty (plane -1 of the shell) have no meaningful base.
void expectSameShell(const Shell& fast, const Shell& ref) {
    ASSERT_EQ(fast.ylow.base(), ref.ylow.base());
    ASSERT_EQ(fast.ylow.size(), ref.ylow.size());
    ASSERT_EQ(fast.yhigh.base(), ref.yhigh.base());
    ASSERT_EQ(fast.yhigh.size(), ref.yhigh.size());
    ASSERT_EQ(fast.zlow.base(), ref.zlow.base());
    ASSERT_EQ(fast.zlow.size(), ref.zlow.size());
    ASSERT_EQ(fast.zhigh.base(), ref.zhigh.base());
    ASSERT_EQ(fast.zhigh.size(), ref.zhigh.size());
    for (int x = ref.ylow.base(); x <= ref.ylow.last(); ++x) {
        SCOPED_TRACE("plane x = " + std::to_string(x));
        ASSERT_EQ(fast.ylow[x], ref.ylow[x]);
        ASSERT_EQ(fast.yhigh[x], ref.yhigh[x]);
        const SafeVector<int>* rows[2][2] = {{&fast.zlow[x], &ref.zlow[x]},
                                             {&fast.zhigh[x], &ref.zhigh[x]}};
        for (const auto& pair : rows) {
            const SafeVector<int>& f = *pair[0];
            const SafeVector<int>& r = *pair[1];
            ASSERT_EQ(f.size(), r.size());
            if (r.empty()) continue;
            ASSERT_EQ(f.base(), r.base());
            for (int y = r.base(); y <= r.last(); ++y) ASSERT_EQ(f[y], r[y]) << "y = " << y;
        }
    }
}

// The run form of a shell against its reference construction: every bound,
// the z hull of every y over the planes, the cell count and membership on
// and just outside the box.
void expectSameRuns(const ShellRuns& runs, const Shell& ref, int firstPlane) {
    ASSERT_EQ(runs.firstPlane(), firstPlane);
    ASSERT_EQ(runs.lastPlane(), ref.ylow.last());
    std::vector<int> yzLow, yzHigh;
    std::int64_t cells = 0;
    for (int x = firstPlane; x <= ref.ylow.last(); ++x) {
        SCOPED_TRACE("plane x = " + std::to_string(x));
        ASSERT_EQ(runs.ylow(x), ref.ylow[x]);
        ASSERT_EQ(runs.yhigh(x), ref.yhigh[x]);
        for (int y = ref.ylow[x]; y <= ref.yhigh[x]; ++y) {
            ASSERT_EQ(runs.zlow(x, y), ref.zlow[x][y]) << "y = " << y;
            ASSERT_EQ(runs.zhigh(x, y), ref.zhigh[x][y]) << "y = " << y;
            const std::size_t k = static_cast<std::size_t>(y - firstPlane);
            if (yzLow.size() <= k) yzLow.resize(k + 1, INT_MAX), yzHigh.resize(k + 1, INT_MIN);
            yzLow[k] = std::min(yzLow[k], ref.zlow[x][y]);
            yzHigh[k] = std::max(yzHigh[k], ref.zhigh[x][y]);
            if (x >= 0) cells += ref.zhigh[x][y] - ref.zlow[x][y] + 1;
            for (int z = ref.zlow[x][y] - 1; z <= ref.zhigh[x][y] + 1; ++z)
                ASSERT_EQ(runs.contains(x, y, z), z >= ref.zlow[x][y] && z <= ref.zhigh[x][y]);
        }
        ASSERT_FALSE(runs.contains(x, ref.ylow[x] - 1, 0));
        ASSERT_FALSE(runs.contains(x, ref.yhigh[x] + 1, 0));
    }
    ASSERT_FALSE(runs.contains(firstPlane - 1, 0, 0));
    ASSERT_FALSE(runs.contains(ref.ylow.last() + 1, 0, 0));
    for (std::size_t k = 0; k < yzLow.size(); ++k) {
        if (yzLow[k] == INT_MAX) continue;
        ASSERT_EQ(runs.yzLow(static_cast<int>(k) + firstPlane), yzLow[k]) << "y = " << k;
        ASSERT_EQ(runs.yzHigh(static_cast<int>(k) + firstPlane), yzHigh[k]) << "y = " << k;
    }
    if (firstPlane == 0) {
        ASSERT_EQ(runs.cells(), cells);
    }
}

bool inShell(const Shell& s, int x, int y, int z) {
    if (x < s.ylow.base() || x > s.ylow.last()) return false;
    if (s.zlow[x].empty() || y < s.ylow[x] || y > s.yhigh[x]) return false;
    return z >= s.zlow[x][y] && z <= s.zhigh[x][y];
}

// The path of the small window: lengths (3, 2, 2).
const std::vector<Point> kWorkedPath = {{0, 0, 0}, {1, 0, 1}, {2, 1, 1}, {2, 2, 1}, {3, 2, 2}};

TEST(Shell, WorkedPathAtRadiusZeroIsTheDistinctPathPoints) {
    const Path path = reference::makePath(kWorkedPath);
    const SafeVector<int> lengths = lengthsOf(3, 2, 2);
    Shell shell;
    computeShell(path, lengths, 0, shell);
    expectPlanes(shell, {{0, 0, 0, {{0, 0}}},
                         {1, 0, 0, {{1, 1}}},
                         {2, 1, 2, {{1, 1}, {1, 1}}},
                         {3, 2, 2, {{2, 2}}}});
    EXPECT_EQ(countCells(shell, 0), 5);
    EXPECT_EQ(shell.cells(0), 5);
    // Plane -1 of the shell keeps its initial bounds and has no rows.
    EXPECT_EQ(shell.ylow[-1], 2);
    EXPECT_EQ(shell.yhigh[-1], 0);
    EXPECT_TRUE(shell.zlow[-1].empty());
    EXPECT_TRUE(shell.zhigh[-1].empty());
}

TEST(Shell, WorkedPathAtRadiusZeroHasAVirtualShellOf57Cells) {
    const Path path = reference::makePath(kWorkedPath);
    Shell virt;
    computeVirtualShell(path, lengthsOf(3, 2, 2), 0, virt);
    expectPlanes(virt, {{-1, -1, 1, {{-1, 1}, {-1, 1}, {-1, 1}}},
                        {0, -1, 1, {{-1, 2}, {-1, 2}, {-1, 2}}},
                        {1, -1, 2, {{-1, 2}, {-1, 2}, {-1, 2}, {0, 2}}},
                        {2, -1, 2, {{0, 2}, {0, 2}, {0, 2}, {0, 2}}},
                        {3, 0, 2, {{0, 2}, {0, 2}, {0, 2}}}});
    EXPECT_EQ(countCells(virt, -1), 57);
}

TEST(Shell, WorkedPathAtRadiusOne) {
    const Path path = reference::makePath(kWorkedPath);
    const SafeVector<int> lengths = lengthsOf(3, 2, 2);
    Shell shell, virt;
    computeShell(path, lengths, 1, shell);
    computeVirtualShell(path, lengths, 1, virt);
    const std::pair<int, int> all{0, 2};
    expectPlanes(shell, {{0, 0, 1, {all, all}},
                         {1, 0, 2, {all, all, all}},
                         {2, 0, 2, {all, all, all}},
                         {3, 0, 2, {all, all, all}}});
    EXPECT_EQ(countCells(shell, 0), 33);
    EXPECT_EQ(countCells(virt, -1), 80);  // the whole box -1..3 x -1..2 x -1..2
    for (int x = -1; x <= 3; ++x) {
        EXPECT_EQ(virt.ylow[x], -1);
        EXPECT_EQ(virt.yhigh[x], 2);
        for (int y = -1; y <= 2; ++y) {
            EXPECT_EQ(virt.zlow[x][y], -1);
            EXPECT_EQ(virt.zhigh[x][y], 2);
        }
    }
}

// From the largest length upwards every radius gives the whole box; the
// largest int must not overflow the ends of the cubes.
TEST(Shell, RadiusFromTheLargestLengthUpGivesTheWholeBox) {
    const Path path = reference::makePath(kWorkedPath);
    const SafeVector<int> lengths = lengthsOf(3, 2, 2);
    for (int radius : {3, 4, 1000, INT_MAX - 1, INT_MAX}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        Shell shell, virt;
        computeShell(path, lengths, radius, shell);
        computeVirtualShell(path, lengths, radius, virt);
        EXPECT_EQ(countCells(shell, 0), 4 * 3 * 3);
        EXPECT_EQ(countCells(virt, -1), 5 * 4 * 4);
        for (int x = 0; x <= 3; ++x) {
            EXPECT_EQ(shell.ylow[x], 0);
            EXPECT_EQ(shell.yhigh[x], 2);
        }
        for (int x = -1; x <= 3; ++x) {
            EXPECT_EQ(virt.ylow[x], -1);
            EXPECT_EQ(virt.yhigh[x], 2);
        }
    }
}

// A window of nothing but '-' filler: every path point is the origin.
TEST(Shell, AllGapWindowIsTheOriginAndEightVirtualCells) {
    const Path path = reference::makePath({});
    const SafeVector<int> lengths = lengthsOf(0, 0, 0);
    for (int radius : {0, 1, 5, INT_MAX}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        Shell shell, virt;
        computeShell(path, lengths, radius, shell);
        computeVirtualShell(path, lengths, radius, virt);
        expectPlanes(shell, {{0, 0, 0, {{0, 0}}}});
        expectPlanes(virt, {{-1, -1, 0, {{-1, 0}, {-1, 0}}}, {0, -1, 0, {{-1, 0}, {-1, 0}}}});
        EXPECT_EQ(countCells(virt, -1), 8);
    }
}

// An empty third group: every z range is 0..0 in the shell, -1..0 in the
// virtual shell.
TEST(Shell, AxisOfLengthZeroKeepsEveryRowAtZero) {
    const Path path = reference::makePath({{0, 0, 0}, {1, 1, 0}, {2, 1, 0}, {3, 2, 0}});
    const SafeVector<int> lengths = lengthsOf(3, 2, 0);
    for (int radius : {0, 1, 2, 7}) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        Shell shell, virt;
        computeShell(path, lengths, radius, shell);
        computeVirtualShell(path, lengths, radius, virt);
        for (int x = 0; x <= 3; ++x)
            for (int y = shell.ylow[x]; y <= shell.yhigh[x]; ++y) {
                EXPECT_EQ(shell.zlow[x][y], 0);
                EXPECT_EQ(shell.zhigh[x][y], 0);
            }
        for (int x = -1; x <= 3; ++x)
            for (int y = virt.ylow[x]; y <= virt.yhigh[x]; ++y) {
                EXPECT_EQ(virt.zlow[x][y], -1);
                EXPECT_EQ(virt.zhigh[x][y], 0);
            }
    }
}

// Columns that are all-gap in all three groups only repeat path points.
TEST(Shell, RepeatedPathPointsChangeNothing) {
    const Path plain = reference::makePath(kWorkedPath);
    const Path repeated = reference::makePath({{0, 0, 0}, {0, 0, 0}, {1, 0, 1}, {1, 0, 1},
                                               {1, 0, 1}, {2, 1, 1}, {2, 2, 1}, {2, 2, 1},
                                               {3, 2, 2}});
    const SafeVector<int> lengths = lengthsOf(3, 2, 2);
    for (int radius = 0; radius <= 3; ++radius) {
        SCOPED_TRACE("radius " + std::to_string(radius));
        Shell a, b;
        computeShell(plain, lengths, radius, a);
        computeShell(repeated, lengths, radius, b);
        expectSameShell(b, a);
        computeVirtualShell(plain, lengths, radius, a);
        computeVirtualShell(repeated, lengths, radius, b);
        expectSameShell(b, a);
    }
}

// A random monotone path: each move steps every axis by 0 or 1, each axis
// with its own chance of stepping (some axes never move).
std::vector<Point> randomPath(std::mt19937& rng, int moves) {
    int chance[3];
    for (int& c : chance) {
        const unsigned pick = rng() % 5;
        c = pick == 0 ? 0 : pick == 1 ? 20 : pick == 2 ? 50 : pick == 3 ? 80 : 100;
    }
    std::vector<Point> path = {{0, 0, 0}};
    for (int m = 0; m < moves; ++m) {
        Point p = path.back();
        for (int g = 0; g < 3; ++g)
            if (static_cast<int>(rng() % 100) < chance[g]) ++p[static_cast<std::size_t>(g)];
        path.push_back(p);
    }
    return path;
}

// The shell of half-width w is the union of the cubes around the path
// points, clipped to floor..length on every axis. Cells just outside the
// clipping box are checked too, through the shell's own membership test as
// well.
void expectUnionOfCubes(const Shell& s, const std::vector<Point>& points,
                        const SafeVector<int>& lengths, int w, int floor) {
    for (int x = floor - 1; x <= lengths[0] + 1; ++x)
        for (int y = floor - 1; y <= lengths[1] + 1; ++y)
            for (int z = floor - 1; z <= lengths[2] + 1; ++z) {
                const bool inBox = x >= floor && x <= lengths[0] && y >= floor &&
                                   y <= lengths[1] && z >= floor && z <= lengths[2];
                const bool near =
                    inBox && std::any_of(points.begin(), points.end(), [&](const Point& p) {
                        return std::abs(p[0] - x) <= w && std::abs(p[1] - y) <= w &&
                               std::abs(p[2] - z) <= w;
                    });
                ASSERT_EQ(inShell(s, x, y, z), near) << "cell " << x << " " << y << " " << z;
                ASSERT_EQ(s.contains(x, y, z), near) << "cell " << x << " " << y << " " << z;
            }
}

TEST(Shell, MatchesTheStraightforwardConstructionOnRandomPaths) {
    std::mt19937 rng(20261218);
    for (int trial = 0; trial < 32; ++trial) {
        // Mostly short paths (whole box small enough to check cell by cell),
        // a few long ones.
        const int moves = trial % 8 == 7 ? 300 + static_cast<int>(rng() % 300)
                                           : static_cast<int>(rng() % 25);
        const std::vector<Point> points = randomPath(rng, moves);
        const Path path = reference::makePath(points);
        const Point& end = points.back();
        const SafeVector<int> lengths = lengthsOf(end[0], end[1], end[2]);
        const int largest = std::max({end[0], end[1], end[2]});
        std::vector<int> radii = {0, 1, 2, 3, 4, 5, 6, largest + 1 + static_cast<int>(rng() % 3)};
        if (trial % 4 == 0) radii.push_back(INT_MAX);
        const bool small = moves < 25;
        const bool checkCells = (end[0] + 3) * (end[1] + 3) * (end[2] + 3) <= 4000;
        for (int radius : radii) {
            if (!small && radius > 3) continue;
            SCOPED_TRACE("trial " + std::to_string(trial) + ", lengths " +
                         std::to_string(end[0]) + " " + std::to_string(end[1]) + " " +
                         std::to_string(end[2]) + ", radius " + std::to_string(radius));
            Shell fast, ref;
            computeShell(path, lengths, radius, fast);
            reference::computeShell(path, lengths, radius, ref);
            expectSameShell(fast, ref);
            expectSameRuns(ShellRuns(path, lengths, radius, false), ref, 0);
            if (checkCells && radius < INT_MAX) expectUnionOfCubes(fast, points, lengths, radius, 0);

            Shell fastVirtual, refVirtual;
            computeVirtualShell(path, lengths, radius, fastVirtual);
            reference::computeVirtualShell(path, lengths, radius, refVirtual);
            expectSameShell(fastVirtual, refVirtual);
            expectSameRuns(ShellRuns(path, lengths, radius, true), refVirtual, -1);
            if (checkCells && radius < INT_MAX)
                expectUnionOfCubes(fastVirtual, points, lengths, radius + 1, -1);

            // Every path point is a shell cell, and every predecessor of a
            // shell cell (any coordinates lowered by one) is stored.
            for (const Point& p : points)
                ASSERT_TRUE(inShell(fast, p[0], p[1], p[2]));
            for (int x = 0; x <= lengths[0]; ++x)
                for (int y = fast.ylow[x]; y <= fast.yhigh[x]; ++y)
                    for (int z = fast.zlow[x][y]; z <= fast.zhigh[x][y]; ++z)
                        for (int step = 1; step < 8; ++step)
                            ASSERT_TRUE(inShell(fastVirtual, x - (step & 1), y - ((step >> 1) & 1),
                                                z - ((step >> 2) & 1)));
        }
    }
}

// A path that mostly steps on every axis at once, as that of closely related
// groups does: `bends` percent of its steps move on one or two axes only.
std::vector<Point> straightPath(std::mt19937& rng, int moves, int bends) {
    std::vector<Point> path = {{0, 0, 0}};
    for (int m = 0; m < moves; ++m) {
        Point p = path.back();
        const bool bend = static_cast<int>(rng() % 100) < bends;
        const unsigned axes = bend ? 1 + rng() % 6 : 7;  // which axes step
        for (int g = 0; g < 3; ++g)
            if (axes >> g & 1) ++p[static_cast<std::size_t>(g)];
        path.push_back(p);
    }
    return path;
}

// Planes whose rows sameRows() calls alike have the rows of each other
// moved by the offsets it gives, in both shells; and along a straight path
// it finds such planes (the fill, the trace's layout and the walk take
// their rows from the plane before where it does).
TEST(ShellRuns, PlanesWithTheSameRowsHaveTheRowsOfEachOtherMoved) {
    std::mt19937 rng(20261220);
    int same = 0;
    for (int trial = 0; trial < 40; ++trial) {
        const std::vector<Point> points = straightPath(rng, 20 + static_cast<int>(rng() % 120), trial % 4 * 8);
        const Path path = reference::makePath(points);
        const Point& end = points.back();
        const SafeVector<int> lengths = lengthsOf(end[0], end[1], end[2]);
        for (int radius : {0, 1, 2, 3, 5}) {
            for (bool virtualShell : {false, true}) {
                SCOPED_TRACE("trial " + std::to_string(trial) + ", radius " + std::to_string(radius) +
                             (virtualShell ? ", virtual shell" : ", shell"));
                const ShellRuns runs(path, lengths, radius, virtualShell);
                for (int x = runs.firstPlane(); x <= runs.lastPlane(); ++x)
                    for (int other = std::max(runs.firstPlane(), x - 3); other <= std::min(runs.lastPlane(), x + 3); ++other) {
                        int dy = 0, dz = 0;
                        if (!runs.sameRows(x, other, dy, dz)) continue;
                        ++same;
                        ASSERT_EQ(runs.ylow(x), runs.ylow(other) + dy) << "planes " << x << ", " << other;
                        ASSERT_EQ(runs.yhigh(x), runs.yhigh(other) + dy) << "planes " << x << ", " << other;
                        for (int y = runs.ylow(x); y <= runs.yhigh(x); ++y) {
                            ASSERT_EQ(runs.zlow(x, y), runs.zlow(other, y - dy) + dz) << "planes " << x << ", " << other << ", y " << y;
                            ASSERT_EQ(runs.zhigh(x, y), runs.zhigh(other, y - dy) + dz) << "planes " << x << ", " << other << ", y " << y;
                        }
                    }
            }
        }
    }
    EXPECT_GT(same, 1000);
}

// The fill writes a plane's rows in order from plane(x); at() and the walk's
// reader must find every shell cell where that order put it, over either
// shell form, also when the matrix is built again into the storage of the
// trial before.
TEST(TraceMatrix, FindsEveryShellCellWhereThePlaneOrderPutsIt) {
    std::mt19937 rng(20261219);
    TraceMatrix overRuns, overShell;
    for (int trial = 0; trial < 24; ++trial) {
        // Every fourth path mostly steps on every axis at once: its planes
        // then have the cells of the plane before them, which the layout
        // takes from there.
        const int moves = trial % 6 == 5 ? 200 + static_cast<int>(rng() % 200) : static_cast<int>(rng() % 25);
        const std::vector<Point> points = trial % 4 == 3 ? straightPath(rng, moves + 20, 10) : randomPath(rng, moves);
        const Path path = reference::makePath(points);
        const SafeVector<int> lengths = lengthsOf(points.back()[0], points.back()[1], points.back()[2]);
        const int radius = static_cast<int>(rng() % 5);
        SCOPED_TRACE("trial " + std::to_string(trial) + ", radius " + std::to_string(radius));
        Shell shell;
        computeShell(path, lengths, radius, shell);
        const ShellRuns runs(path, lengths, radius, false);
        buildTraceMatrix(runs, overRuns);
        buildTraceMatrix(shell, lengths[0], overShell);
        const std::int64_t cells = shell.cells(0);
        ASSERT_EQ(static_cast<std::int64_t>(overRuns.codes.size()), cells);
        ASSERT_EQ(static_cast<std::int64_t>(overShell.codes.size()), cells);
        EXPECT_EQ(overRuns.bytes(), cells * 2 + (lengths[0] + 1) * 8);

        const auto codeOf = [](std::int64_t k) { return static_cast<TraceCode>(k % 65521); };
        std::int64_t k = 0;
        for (int x = 0; x <= lengths[0]; ++x) {
            TraceCode* row = overRuns.plane(x);
            ASSERT_EQ(row, overRuns.codes.data() + k);
            for (int y = shell.ylow[x]; y <= shell.yhigh[x]; ++y)
                for (int z = shell.zlow[x][y]; z <= shell.zhigh[x][y]; ++z, ++k) {
                    *row++ = codeOf(k);
                    ASSERT_EQ(overRuns.index(x, y, z), static_cast<std::size_t>(k));
                    ASSERT_EQ(overShell.index(x, y, z), static_cast<std::size_t>(k));
                }
        }
        // A walk's order (last plane first, rows downwards), then planes and
        // rows upwards, each row found anew.
        TraceReader reader(overRuns);
        for (int pass = 0; pass < 2; ++pass)
            for (int i = 0; i <= lengths[0]; ++i) {
                const int x = pass == 0 ? lengths[0] - i : i;
                for (int j = 0; j <= shell.yhigh[x] - shell.ylow[x]; ++j) {
                    const int y = pass == 0 ? shell.yhigh[x] - j : shell.ylow[x] + j;
                    for (int z = shell.zhigh[x][y]; z >= shell.zlow[x][y]; --z)
                        ASSERT_EQ(reader.at(x, y, z), codeOf(static_cast<std::int64_t>(overShell.index(x, y, z))))
                            << "cell " << x << " " << y << " " << z;
                }
            }
    }
}

// A matrix gives its storage back when its window is done, and the next
// matrix built takes it, whichever matrix that is: workspaces that take
// turns with a large window hold its trace once, not once each.
TEST(TraceMatrix, StorageGivenBackServesTheNextMatrix) {
    std::vector<Point> points;
    for (int i = 0; i <= 40; ++i) points.push_back({i, i, i});
    const Path path = reference::makePath(points);
    const SafeVector<int> lengths = lengthsOf(40, 40, 40);
    const ShellRuns runs(path, lengths, 3, false);
    TraceMatrix first, second;
    buildTraceMatrix(runs, first);
    const TraceCode* storage = first.codes.data();
    releaseTraceCodes(first);
    EXPECT_EQ(first.codes.capacity(), 0u);
    buildTraceMatrix(runs, second);
    EXPECT_EQ(second.codes.data(), storage);
    EXPECT_EQ(static_cast<std::int64_t>(second.codes.size()), runs.cells());
}

}  // namespace

}  // namespace trirefine
