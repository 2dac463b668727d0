#include "realign/window_scorers.h"

#include "realign/recurrence.h"

namespace trirefine {

WindowScorers::WindowScorers(const Workspace& ws, KernelIsa isa)
    : xy_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 1), ws.lengths[1], ws.settings.pairScores,
          ws.settings.exactGaps, isa),
      xz_(groupProfiles(ws, 0), ws.lengths[0], groupProfiles(ws, 2), ws.lengths[2], ws.settings.pairScores,
          ws.settings.exactGaps, isa),
      yz_(groupProfiles(ws, 1), ws.lengths[1], xz_, isa) {}  // group 2 is B of both

}  // namespace trirefine
