#include "realign/shell.h"

#include <algorithm>
#include <new>

#include "realign/memory_limit.h"

namespace trirefine {

// A cell belongs to a shell of half-width w when some path point lies within
// w of it in every coordinate. The path is monotone in every coordinate, so
// the points within w of plane x form one run of indexes, and so do those
// within w of row (x, y) inside it. Along a run each coordinate takes every
// value between its ends, so the hull of the run's cubes is their union and
// each bound is read off the first or the last point of the run.
namespace {

struct Run {
    int first, last;  // point indexes, both included
};

// The points whose coordinate on one axis lies within w of v, among points
// first..last (where that coordinate is nondecreasing).
Run within(const std::vector<int>& axis, Run range, int v, int w) {
    const auto begin = axis.begin() + range.first;
    const auto end = axis.begin() + range.last + 1;
    const auto lo = std::lower_bound(begin, end, v - w);
    const auto hi = std::upper_bound(lo, end, v + w);
    return {static_cast<int>(lo - axis.begin()), static_cast<int>(hi - axis.begin()) - 1};
}

void build(const Path& points, const SafeVector<int>& lengths, int radius, int floor, int widen,
           int firstPlane, Shell& shell) {
    const int l0 = lengths[0], l1 = lengths[1], l2 = lengths[2];
    // Any radius from the largest length up gives the whole box; clamping
    // keeps p + r + 1 within int.
    const int r = std::min(radius, std::max({l0, l1, l2})) + widen;
    const std::vector<int>& px = points[0];
    const std::vector<int>& py = points[1];
    const std::vector<int>& pz = points[2];
    const Run all{0, static_cast<int>(px.size()) - 1};

    shell.ylow = SafeVector<int>(static_cast<std::size_t>(l0) + 2, l1, -1);
    shell.yhigh = SafeVector<int>(static_cast<std::size_t>(l0) + 2, 0, -1);
    shell.zlow = SafeVector<SafeVector<int>>(static_cast<std::size_t>(l0) + 2, SafeVector<int>(), -1);
    shell.zhigh = SafeVector<SafeVector<int>>(static_cast<std::size_t>(l0) + 2, SafeVector<int>(), -1);

    std::vector<Run> planes(static_cast<std::size_t>(l0 - firstPlane + 1));
    std::int64_t rows = 0;
    for (int x = firstPlane; x <= l0; ++x) {
        const Run plane = planes[static_cast<std::size_t>(x - firstPlane)] = within(px, all, x, r);
        shell.ylow[x] = std::max(floor, py[static_cast<std::size_t>(plane.first)] - r);
        shell.yhigh[x] = std::min(l1, py[static_cast<std::size_t>(plane.last)] + r);
        rows += shell.yhigh[x] - shell.ylow[x] + 1;
    }
    requireMemory(rows * 2 * static_cast<std::int64_t>(sizeof(int)));

    for (int x = firstPlane; x <= l0; ++x) {
        const Run plane = planes[static_cast<std::size_t>(x - firstPlane)];
        const int lo = shell.ylow[x], hi = shell.yhigh[x];
        SafeVector<int>& zl = shell.zlow[x];
        SafeVector<int>& zh = shell.zhigh[x];
        zl = SafeVector<int>(static_cast<std::size_t>(hi - lo + 1), l2, lo);
        zh = SafeVector<int>(static_cast<std::size_t>(hi - lo + 1), 0, lo);
        for (int y = lo; y <= hi; ++y) {
            const Run row = within(py, plane, y, r);
            zl[y] = std::max(floor, pz[static_cast<std::size_t>(row.first)] - r);
            zh[y] = std::min(l2, pz[static_cast<std::size_t>(row.last)] + r);
        }
    }
}

}  // namespace

std::int64_t Shell::layOut(int x, SafeVector<std::int64_t>& rowBase) const {
    rowBase.assign(static_cast<std::size_t>(yhigh[x] - ylow[x] + 1), 0, ylow[x]);
    std::int64_t next = 0;
    for (int y = ylow[x]; y <= yhigh[x]; ++y) {
        rowBase[y] = next - zlow[x][y];
        next += zhigh[x][y] - zlow[x][y] + 1;
    }
    return next;
}

std::int64_t Shell::planeCells(int x) const {
    std::int64_t n = 0;
    for (int y = ylow[x]; y <= yhigh[x]; ++y) n += zhigh[x][y] - zlow[x][y] + 1;
    return n;
}

std::int64_t Shell::cells(int first) const {
    std::int64_t n = 0;
    for (int x = first; x <= ylow.last(); ++x) n += planeCells(x);
    return n;
}

void computeShell(const Path& points, const SafeVector<int>& lengths, int radius, Shell& shell) {
    build(points, lengths, radius, 0, 0, 0, shell);
}

void computeVirtualShell(const Path& points, const SafeVector<int>& lengths, int radius,
                         Shell& shell) {
    build(points, lengths, radius, -1, 1, -1, shell);
}

}  // namespace trirefine
