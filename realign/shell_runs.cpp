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
