#include "realign/shell_runs.h"

namespace trirefine {

namespace {

// For every v from `floor` to `length`, the run of points whose coordinate
// on `axis` lies within w of v, walked with two indexes that only advance.
template <typename Run>
void walkRuns(const std::vector<int>& axis, int floor, int length, int w, std::vector<Run>& runs) {
    runs.resize(static_cast<std::size_t>(length - floor + 1));
    const int n = static_cast<int>(axis.size());
    int first = 0, last = 0;
    for (int v = floor; v <= length; ++v) {
        while (axis[static_cast<std::size_t>(first)] < v - w) ++first;
        while (last + 1 < n && axis[static_cast<std::size_t>(last) + 1] <= v + w) ++last;
        runs[static_cast<std::size_t>(v - floor)] = {first, last};
    }
}

}  // namespace

ShellRuns::ShellRuns(const Path& points, const SafeVector<int>& lengths, int radius, bool virtualShell)
    : points_(&points) {
    for (int g = 0; g < 3; ++g) length_[g] = lengths[g];
    // Any radius from the largest length up gives the whole box; clamping
    // keeps p + w within int.
    w_ = std::min(radius, std::max({length_[0], length_[1], length_[2]})) + (virtualShell ? 1 : 0);
    floor_ = virtualShell ? -1 : 0;
    walkRuns(points[0], floor_, length_[0], w_, xRuns_);
    walkRuns(points[1], floor_, length_[1], w_, yRuns_);
    shapes_.resize(xRuns_.size());
    for (int x = floor_; x <= length_[0]; ++x) shapes_[static_cast<std::size_t>(x - floor_)] = shapeOf(x);
}

std::uint64_t ShellRuns::shapeOf(int x) const {
    const Run r = xRun(x);
    if (py(r.first) - w_ < floor_ || pz(r.first) - w_ < floor_ || py(r.last) + w_ > length_[1] ||
        pz(r.last) + w_ > length_[2])
        return NO_SHAPE;
    const int steps = r.last - r.first;
    const std::vector<int>& px = (*points_)[0];
    if (steps > PACKED_STEPS || px[static_cast<std::size_t>(r.first)] != x - w_) return LONG_RUN;
    // The points' coordinates relative to the plane and to the run's first
    // point follow from the steps: where one is not of 0 or 1 on every axis,
    // the points are compared one by one.
    std::uint64_t shape = static_cast<std::uint64_t>(steps + 1) << (3 * PACKED_STEPS);
    for (int k = 0; k < steps; ++k) {
        unsigned step = 0;
        for (int g = 0; g < 3; ++g) {
            const std::vector<int>& axis = (*points_)[static_cast<std::size_t>(g)];
            const int d = axis[static_cast<std::size_t>(r.first + k + 1)] - axis[static_cast<std::size_t>(r.first + k)];
            if (d != 0 && d != 1) return LONG_RUN;
            step |= static_cast<unsigned>(d) << g;
        }
        shape |= static_cast<std::uint64_t>(step) << (3 * k);
    }
    return shape;
}

bool ShellRuns::sameSteps(const Run& a, const Run& b, int dx) const {
    if (a.last - a.first != b.last - b.first) return false;
    const int* const px = (*points_)[0].data();
    const int* const py = (*points_)[1].data();
    const int* const pz = (*points_)[2].data();
    const int dy = py[a.first] - py[b.first], dz = pz[a.first] - pz[b.first];
    for (int i = a.first, j = b.first; i <= a.last; ++i, ++j)
        if (px[i] - px[j] != dx || py[i] - py[j] != dy || pz[i] - pz[j] != dz) return false;
    return true;
}

std::int64_t ShellRuns::planeCells(int x) const {
    std::int64_t n = 0;
    for (int y = ylow(x), hi = yhigh(x); y <= hi; ++y) n += zhigh(x, y) - zlow(x, y) + 1;
    return n;
}

std::int64_t ShellRuns::cells() const {
    std::int64_t n = 0;
    for (int x = 0; x <= length_[0]; ++x) n += planeCells(x);
    return n;
}

}  // namespace trirefine
