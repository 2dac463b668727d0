#include "realign/window_scorers.h"

#include "core/thread_pool.h"
#include "realign/recurrence.h"

namespace trirefine {

WindowScorers::WindowScorers(const Workspace& ws, KernelIsa isa) : WindowScorers(ws, isa, InParts{}) {
    runParts(ws.resources.pool, ws.resources.threads, PARTS, [&](int part) { buildPart(part); });
}

WindowScorers::WindowScorers(const Workspace& ws, KernelIsa isa, InParts) : isa_(isa) {
    // What depends on group 2 alone is built once, for XZ, and shared by YZ
    // (group 2 is B of both).
    const auto pair = [&](int a, int b) {
        return std::make_unique<PairScorer>(groupProfiles(ws, a), ws.lengths[a], groupProfiles(ws, b), ws.lengths[b],
                                            ws.settings.pairScores, ws.settings.exactGaps, PairScorer::InParts{});
    };
    xy_ = pair(0, 1);
    xz_ = pair(0, 2);
    yz_ = std::make_unique<PairScorer>(groupProfiles(ws, 1), ws.lengths[1], *xz_, PairScorer::InParts{});
    waiting_[0].store(xy_->parts(), std::memory_order_relaxed);
    waiting_[1].store(xz_->parts(), std::memory_order_relaxed);
    waiting_[2].store(xz_->parts() - 1 + yz_->parts(), std::memory_order_relaxed);
}

void WindowScorers::buildPart(int part) {
    // Group 2's tables first, which two scorers wait for, then group 1's,
    // then each scorer's rows of A against B's gap row.
    constexpr int T = PairScorer::B_PARTS;
    PairScorer* const scorers[3] = {xy_.get(), xz_.get(), yz_.get()};
    const auto done = [&](int s) {
        if (waiting_[s].fetch_sub(1, std::memory_order_acq_rel) == 1) scorers[s]->finish(isa_);
    };
    if (part < T) {
        xz_->buildPart(1 + part);
        done(1);
        done(2);
    } else if (part < 2 * T) {
        xy_->buildPart(1 + part - T);
        done(0);
    } else {
        const int s = part - 2 * T;
        scorers[s]->buildPart(0);
        done(s);
    }
}

}  // namespace trirefine
