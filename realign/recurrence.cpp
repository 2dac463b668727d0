/*
 * Binds one group's tables from the workspace by reference, copying nothing, so the workspace must
 * outlive the result.
 */
#include "realign/recurrence.h"

namespace trirefine {

GroupProfiles groupProfiles(const Workspace& ws, int g) {
    // Null makes the row readers fall back to the tables.
    const PositionCounts* const counts = ws.rowsFromCounts ? &ws.compacted[g].counts() : nullptr;
    switch (g) {
    case 0: return {ws.Profile0, ws.GapClose_Profile0, ws.GapOpen_Profile0, counts};
    case 1: return {ws.Profile1, ws.GapClose_Profile1, ws.GapOpen_Profile1, counts};
    default: return {ws.Profile2, ws.GapClose_Profile2, ws.GapOpen_Profile2, counts};
    }
}

}  // namespace trirefine
