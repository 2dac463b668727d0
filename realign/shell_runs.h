// A shell held as the runs of path points that reach each plane and each y
// value, instead of one z range per row. The path is monotone in every
// coordinate, so the points within w of plane x form one run of indexes,
// those within w of y another, and the points that reach row (x, y) are the
// intersection of the two runs; every bound is then read off the first or
// the last point of a run. Memory grows with the window's lengths, not with
// its cells, and any row's bounds cost O(1).
//
// The bounds equal those of computeShell (radius r) and computeVirtualShell
// (radius r + 1, reaching -1) for the same path.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/safe_vector.h"
#include "realign/compaction.h"

namespace trirefine {

class ShellRuns {
public:
    ShellRuns() = default;
    // The shell of `radius` around the path, or its virtual shell.
    ShellRuns(const Path& points, const SafeVector<int>& lengths, int radius, bool virtualShell);

    int firstPlane() const { return floor_; }
    int lastPlane() const { return length_[0]; }

    int ylow(int x) const { return std::max(floor_, py(xRun(x).first) - w_); }
    int yhigh(int x) const { return std::min(length_[1], py(xRun(x).last) + w_); }
    int zlow(int x, int y) const { return std::max(floor_, pz(std::max(xRun(x).first, yRun(y).first)) - w_); }
    int zhigh(int x, int y) const { return std::min(length_[2], pz(std::min(xRun(x).last, yRun(y).last)) + w_); }
    // The z hull of y's rows over all planes.
    int yzLow(int y) const { return std::max(floor_, pz(yRun(y).first) - w_); }
    int yzHigh(int y) const { return std::min(length_[2], pz(yRun(y).last) + w_); }

    // The z bounds of plane x's rows, y = ylow(x) upwards, into low and high.
    void rowBounds(int x, int* low, int* high) const {
        forEachRow(x, [low, high](int k, int zlow, int zhigh) {
            low[k] = zlow;
            high[k] = zhigh;
        });
    }
    // row(k, zlow, zhigh) for each row of plane x, k = y - ylow(x) upwards:
    // a caller that derives more from the bounds does it in the same pass.
    template <typename Row>
    void forEachRow(int x, Row&& row) const {
        const Run xr = xRun(x);
        const int* const pz = (*points_)[2].data();
        const Run* yr = &yRun(ylow(x));
        for (int k = 0, rows = yhigh(x) - ylow(x) + 1; k < rows; ++k, ++yr)
            row(k, std::max(floor_, pz[std::max(xr.first, yr->first)] - w_),
                std::min(length_[2], pz[std::min(xr.last, yr->last)] + w_));
    }

    // Whether planes x and other have the same rows, moved by dy in y and dz
    // in z: row ylow(x) + k of plane x spans the z values of row
    // ylow(other) + k of plane other, plus dz. Plane x's rows follow from the
    // points within w of it (the rows' y and z runs matter only where they
    // meet that run), so two planes whose runs hold the same steps, with no
    // bound of either clipped at the shell's edges, have the same rows. False
    // says only that this does not show it.
    bool sameRows(int x, int other, int& dy, int& dz) const {
        const std::uint64_t shape = shapes_[static_cast<std::size_t>(x - floor_)];
        if (shape == NO_SHAPE || shape != shapes_[static_cast<std::size_t>(other - floor_)]) return false;
        const Run a = xRun(x), b = xRun(other);
        if (shape == LONG_RUN && !sameSteps(a, b, x - other)) return false;
        dy = py(a.first) - py(b.first);
        dz = pz(a.first) - pz(b.first);
        return true;
    }

    bool contains(int x, int y, int z) const {
        return x >= floor_ && x <= length_[0] && y >= ylow(x) && y <= yhigh(x) && z >= zlow(x, y) &&
               z <= zhigh(x, y);
    }
    std::int64_t planeCells(int x) const;
    std::int64_t cells() const;  // planes 0 to lastPlane()

private:
    struct Run {
        int first, last;  // point indexes, both included
    };
    const Run& xRun(int x) const { return xRuns_[static_cast<std::size_t>(x - floor_)]; }
    const Run& yRun(int y) const { return yRuns_[static_cast<std::size_t>(y - floor_)]; }
    // A plane's shape, for sameRows(): NO_SHAPE where a bound of the plane
    // is clipped at the shell's edges (the points of its run bound every
    // row's y and z); else the run's steps packed with its length, or
    // LONG_RUN where they cannot be (more than PACKED_STEPS steps, a step
    // not of 0 or 1 on every axis, a run that starts less than w before the
    // plane), and the points are then compared one by one (sameSteps()).
    static constexpr std::uint64_t NO_SHAPE = 0, LONG_RUN = 1;
    static constexpr int PACKED_STEPS = 19;  // three bits a step, the length above them
    std::uint64_t shapeOf(int x) const;
    bool sameSteps(const Run& a, const Run& b, int dx) const;
    int py(int i) const { return (*points_)[1][static_cast<std::size_t>(i)]; }
    int pz(int i) const { return (*points_)[2][static_cast<std::size_t>(i)]; }

    const Path* points_ = nullptr;
    int length_[3] = {0, 0, 0};
    int w_ = 0, floor_ = 0;
    std::vector<Run> xRuns_, yRuns_;  // from coordinate floor_ up
    std::vector<std::uint64_t> shapes_;  // of planes floor_ up
};

}  // namespace trirefine
