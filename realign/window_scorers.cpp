#include "realign/window_scorers.h"

#include "core/thread_pool.h"
#include "realign/recurrence.h"

namespace trirefine {

WindowScorers::WindowScorers(const Workspace& ws, KernelIsa isa) {
    // What depends on group 2 alone is built once, for XZ, and shared by YZ
    // (group 2 is B of both). Each B's tables are laid out at once too.
    ThreadPool* const pool = ws.resources.pool;
    const int threads = ws.resources.threads;
    const auto pair = [&](int a, int b) {
        return std::make_unique<const PairScorer>(groupProfiles(ws, a), ws.lengths[a], groupProfiles(ws, b),
                                                  ws.lengths[b], ws.settings.pairScores, ws.settings.exactGaps, isa,
                                                  PairScorer::Sums::Floats, pool, threads);
    };
    // The caller takes part 0, the longer: it then seldom waits, asleep,
    // for the other part, and goes on to the fill where it was.
    runParts(pool, threads, 2, [&](int part) {
        if (part == 1) {
            xy_ = pair(0, 1);
            return;
        }
        xz_ = pair(0, 2);
        yz_ = std::make_unique<const PairScorer>(groupProfiles(ws, 1), ws.lengths[1], *xz_, isa);
    });
}

}  // namespace trirefine
