// The three pair scorers of one window: XY (groups 0 and 1), XZ (0 and 2)
// and YZ (1 and 2, sharing with XZ what depends on group 2 alone). Built
// once per window, they are then only read: by every filler of the window,
// with 32-bit and with 64-bit scores alike. Their parts are built at once
// on the threads the workspace lends the window, or in a loop of the
// caller's beside other work.
#pragma once

#include <atomic>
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
    // Built in parts: buildPart(0 .. PARTS - 1), in any order and on any
    // threads. Each scorer is finished by the part that completes it, so
    // all three are whole once every part has returned.
    struct InParts {};
    WindowScorers(const Workspace& ws, KernelIsa isa, InParts);
    static constexpr int PARTS = 2 * PairScorer::B_PARTS + 3;
    void buildPart(int part);
    WindowScorers(const WindowScorers&) = delete;
    WindowScorers& operator=(const WindowScorers&) = delete;

    const PairScorer& xy() const { return *xy_; }
    const PairScorer& xz() const { return *xz_; }
    const PairScorer& yz() const { return *yz_; }

private:
    std::unique_ptr<PairScorer> xy_, xz_, yz_;
    KernelIsa isa_;
    std::atomic<int> waiting_[3];  // the parts each of XY, XZ and YZ still waits for
};

}  // namespace trirefine
