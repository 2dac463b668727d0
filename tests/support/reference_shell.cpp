#include "support/reference_shell.h"

#include <algorithm>
#include <cstdint>

namespace trirefine {

namespace reference {
namespace {

// The two shells differ only in the half-width of the cubes, the lowest
// coordinate they may reach and the first plane that gets z rows.
struct Kind {
    std::int64_t widen;  // half-width = radius + widen
    std::int64_t floor;  // lowest coordinate of a range
    int firstRowPlane;   // first x whose z rows are built
};

void build(const Path& points, const SafeVector<int>& lengths, int radius, Kind kind,
           Shell& shell) {
    const int l0 = lengths[0], l1 = lengths[1], l2 = lengths[2];
    const std::int64_t w = std::int64_t{radius} + kind.widen;
    const std::size_t planes = static_cast<std::size_t>(l0) + 2;

    // Step 1: the y bounds start inverted (low L1, high 0), every z row empty.
    shell.ylow = SafeVector<int>(planes, l1, -1);
    shell.yhigh = SafeVector<int>(planes, 0, -1);
    shell.zlow = SafeVector<SafeVector<int>>(planes, SafeVector<int>(), -1);
    shell.zhigh = SafeVector<SafeVector<int>>(planes, SafeVector<int>(), -1);

    const auto low = [&](int p) { return static_cast<int>(std::max(kind.floor, p - w)); };
    const auto high = [&](int p, int length) {
        return static_cast<int>(std::min(std::int64_t{length}, p + w));
    };
    // The path points, each run of equal points taken once: a repeated point
    // has the same cube and adds nothing.
    std::vector<std::array<int, 3>> visit;
    const int* xs = points[0].data();
    const int* ys = points[1].data();
    const int* zs = points[2].data();
    for (std::size_t i = 0; i < points[0].size(); ++i)
        if (i == 0 || xs[i] != xs[i - 1] || ys[i] != ys[i - 1] || zs[i] != zs[i - 1])
            visit.push_back({xs[i], ys[i], zs[i]});

    // Step 2: every plane that a point's cube reaches takes in its y range.
    for (const std::array<int, 3>& p : visit) {
        const int px = p[0], py = p[1];
        const int ylo = low(py), yhi = high(py, l1);
        for (int x = low(px); x <= high(px, l0); ++x) {
            shell.ylow[x] = std::min(shell.ylow[x], ylo);
            shell.yhigh[x] = std::max(shell.yhigh[x], yhi);
        }
    }

    // Step 3: z rows over each plane's y range, low L2 and high 0.
    for (int x = kind.firstRowPlane; x <= l0; ++x) {
        const int lo = shell.ylow[x];
        const std::size_t rows = static_cast<std::size_t>(shell.yhigh[x] - lo + 1);
        shell.zlow[x] = SafeVector<int>(rows, l2, lo);
        shell.zhigh[x] = SafeVector<int>(rows, 0, lo);
    }

    // Step 4: every row that a point's cube reaches takes in its z range.
    for (const std::array<int, 3>& p : visit) {
        const int px = p[0], py = p[1], pz = p[2];
        const int zlo = low(pz), zhi = high(pz, l2);
        for (int x = low(px); x <= high(px, l0); ++x) {
            for (int y = low(py); y <= high(py, l1); ++y) {
                shell.zlow[x][y] = std::min(shell.zlow[x][y], zlo);
                shell.zhigh[x][y] = std::max(shell.zhigh[x][y], zhi);
            }
        }
    }
}

}  // namespace

void computeShell(const Path& points, const SafeVector<int>& lengths, int radius, Shell& shell) {
    build(points, lengths, radius, Kind{0, 0, 0}, shell);
}

void computeVirtualShell(const Path& points, const SafeVector<int>& lengths, int radius,
                         Shell& shell) {
    build(points, lengths, radius, Kind{1, -1, -1}, shell);
}

Path makePath(const std::vector<std::array<int, 3>>& points) {
    Path path;
    for (std::size_t g = 0; g < 3; ++g) {
        path[g].assign(WINDOW_SIZE + 1, points.empty() ? 0 : points.back()[g]);
        for (std::size_t i = 0; i < points.size() && i <= WINDOW_SIZE; ++i)
            path[g][i] = points[i][g];
    }
    return path;
}

}  // namespace reference

}  // namespace trirefine
