// The three pair scorers of one window: XY (groups 0 and 1), XZ (0 and 2)
// and YZ (1 and 2, sharing with XZ what depends on group 2 alone). Built
// once per window, they are then only read: by every filler of the window,
// with 32-bit and with 64-bit scores alike. XY is built beside XZ and YZ on
// the threads the workspace lends the window.
#pragma once

#include <memory>

#include "realign/kernel_choice.h"
#include "realign/pair_scorer.h"
#include "realign/workspace.h"

namespace trirefine {

class WindowScorers {
public:
    // The workspace's profiles and lengths must be those of the window, and
    // stay so while the scorers are in use.
    WindowScorers(const Workspace& ws, KernelIsa isa);
    WindowScorers(const WindowScorers&) = delete;
    WindowScorers& operator=(const WindowScorers&) = delete;

    const PairScorer& xy() const { return *xy_; }
    const PairScorer& xz() const { return *xz_; }
    const PairScorer& yz() const { return *yz_; }

private:
    std::unique_ptr<const PairScorer> xy_, xz_, yz_;
};

}  // namespace trirefine
