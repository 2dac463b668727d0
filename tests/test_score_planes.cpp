// Score plane storage: two slots per matrix, each plane rebuilt over the
// virtual shell with every state unreachable.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/score_planes.h"

namespace trirefine {

namespace {

constexpr std::int64_t kUnreachable = -(std::int64_t{1} << 62);

struct Plane {
    int x;
    int ylow;
    std::vector<std::pair<int, int>> z;  // z range of each row from ylow up
};

// A virtual shell written out plane by plane, planes -1 up.
Shell makeShell(const std::vector<Plane>& planes) {
    Shell s;
    const std::size_t n = planes.size();
    s.ylow = SafeVector<int>(n, 0, -1);
    s.yhigh = SafeVector<int>(n, 0, -1);
    s.zlow = SafeVector<SafeVector<int>>(n, SafeVector<int>(), -1);
    s.zhigh = SafeVector<SafeVector<int>>(n, SafeVector<int>(), -1);
    for (const Plane& p : planes) {
        s.ylow[p.x] = p.ylow;
        s.yhigh[p.x] = p.ylow + static_cast<int>(p.z.size()) - 1;
        s.zlow[p.x] = SafeVector<int>(p.z.size(), 0, p.ylow);
        s.zhigh[p.x] = SafeVector<int>(p.z.size(), 0, p.ylow);
        for (std::size_t k = 0; k < p.z.size(); ++k) {
            s.zlow[p.x][p.ylow + static_cast<int>(k)] = p.z[k].first;
            s.zhigh[p.x][p.ylow + static_cast<int>(k)] = p.z[k].second;
        }
    }
    return s;
}

// The virtual shell of the small worked window (lengths 3, 2, 2) at radius 0.
Shell workedVirtualShell() {
    return makeShell({{-1, -1, {{-1, 1}, {-1, 1}, {-1, 1}}},
                      {0, -1, {{-1, 2}, {-1, 2}, {-1, 2}}},
                      {1, -1, {{-1, 2}, {-1, 2}, {-1, 2}, {0, 2}}},
                      {2, -1, {{0, 2}, {0, 2}, {0, 2}, {0, 2}}},
                      {3, 0, {{0, 2}, {0, 2}, {0, 2}}}});
}

std::size_t cellsOf(const Shell& v, int x) {
    std::size_t n = 0;
    for (int y = v.ylow[x]; y <= v.yhigh[x]; ++y)
        n += static_cast<std::size_t>(v.zhigh[x][y] - v.zlow[x][y] + 1);
    return n;
}

// The plane holds exactly the virtual shell's cells of plane x, each with
// storage of its own, and every state of every cell is unreachable.
void expectFreshPlane(const ScorePlane& plane, const Shell& v, int x) {
    SCOPED_TRACE("plane x = " + std::to_string(x));
    ASSERT_EQ(plane.rowBase.base(), v.ylow[x]);
    ASSERT_EQ(plane.rowBase.size(), static_cast<std::size_t>(v.yhigh[x] - v.ylow[x] + 1));
    ASSERT_EQ(plane.cells.size(), cellsOf(v, x));
    std::vector<bool> seen(plane.cells.size(), false);
    for (int y = v.ylow[x]; y <= v.yhigh[x]; ++y)
        for (int z = v.zlow[x][y]; z <= v.zhigh[x][y]; ++z) {
            const std::ptrdiff_t index = &plane.at(y, z) - plane.cells.data();
            ASSERT_GE(index, 0) << y << " " << z;
            ASSERT_LT(static_cast<std::size_t>(index), seen.size()) << y << " " << z;
            ASSERT_FALSE(seen[static_cast<std::size_t>(index)]) << "cell shared: " << y << " " << z;
            seen[static_cast<std::size_t>(index)] = true;
            for (int state = XYZ; state <= Z; ++state)
                ASSERT_EQ(plane.at(y, z).score[state], kUnreachable) << "state " << state;
        }
}

TEST(ScorePlanes, PlaneXLivesInSlotXMod2AndLeavesTheOtherSlotAlone) {
    const Shell v = workedVirtualShell();
    ScoreMatrices m;
    EXPECT_EQ(&m.plane(-1), &m.slot[1]);
    EXPECT_EQ(&m.plane(0), &m.slot[0]);
    EXPECT_EQ(&m.plane(1), &m.slot[1]);
    EXPECT_EQ(&m.plane(2), &m.slot[0]);

    allocate(m, -1, v);
    expectFreshPlane(m.slot[1], v, -1);
    EXPECT_TRUE(m.slot[0].cells.empty());
    m.slot[1].at(0, 0).score[Y] = 7;

    allocate(m, 0, v);
    expectFreshPlane(m.slot[0], v, 0);
    EXPECT_EQ(m.slot[1].cells.size(), 9u);
    EXPECT_EQ(m.slot[1].at(0, 0).score[Y], 7);  // plane -1 still there
    m.slot[0].at(1, 2).score[X] = 11;

    allocate(m, 1, v);  // discards plane -1
    expectFreshPlane(m.slot[1], v, 1);
    EXPECT_EQ(m.slot[0].at(1, 2).score[X], 11);

    allocate(m, 2, v);  // discards plane 0
    expectFreshPlane(m.slot[0], v, 2);
    allocate(m, 3, v);
    expectFreshPlane(m.slot[1], v, 3);
}

// Writing one state of one cell touches nothing else of the plane.
TEST(ScorePlanes, CellsAndStatesAreIndependent) {
    const Shell v = workedVirtualShell();
    ScoreMatrices m;
    allocate(m, 1, v);
    ScorePlane& plane = m.plane(1);
    plane.at(2, 0).score[XZ] = 0;
    plane.at(-1, 2).score[XYZ] = 5;
    std::size_t written = 0;
    for (int y = -1; y <= 2; ++y)
        for (int z = v.zlow[1][y]; z <= v.zhigh[1][y]; ++z)
            for (int state = XYZ; state <= Z; ++state)
                written += plane.at(y, z).score[state] != kUnreachable;
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(plane.at(2, 0).score[XZ], 0);
    EXPECT_EQ(plane.at(-1, 2).score[XYZ], 5);
}

// A window of nothing but filler: planes -1 and 0 each have rows y = -1 and
// 0 of two cells, z = -1 and 0.
TEST(ScorePlanes, AllLengthsZeroGiveTwoRowsOfTwoCells) {
    const Shell v = makeShell({{-1, -1, {{-1, 0}, {-1, 0}}}, {0, -1, {{-1, 0}, {-1, 0}}}});
    ScoreMatrices m;
    allocate(m, -1, v);
    allocate(m, 0, v);
    for (int x : {-1, 0}) {
        expectFreshPlane(m.plane(x), v, x);
        EXPECT_EQ(m.plane(x).cells.size(), 4u);
    }
}

}  // namespace

}  // namespace trirefine
