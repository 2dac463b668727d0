/*
 * Sizes the window tables at construction: three zero lengths and, for each group, one profile
 * table of PROFILE_ROWS and two gap tables of GAP_PROFILE_ROWS value-initialised rows.
 */
#include "realign/workspace.h"

namespace trirefine {

WindowTables::WindowTables()
    : lengths(3, 0),
      Profile0(PROFILE_ROWS, ProfileRow{}),
      Profile1(PROFILE_ROWS, ProfileRow{}),
      Profile2(PROFILE_ROWS, ProfileRow{}),
      GapClose_Profile0(GAP_PROFILE_ROWS, ProfileRow{}),
      GapClose_Profile1(GAP_PROFILE_ROWS, ProfileRow{}),
      GapClose_Profile2(GAP_PROFILE_ROWS, ProfileRow{}),
      GapOpen_Profile0(GAP_PROFILE_ROWS, ProfileRow{}),
      GapOpen_Profile1(GAP_PROFILE_ROWS, ProfileRow{}),
      GapOpen_Profile2(GAP_PROFILE_ROWS, ProfileRow{}) {}

}  // namespace trirefine
