// The planes of one window filled by several tasks at once.
//
// Row (x, y) reads rows y - 1 and y of plane x - 1 and rows of its own plane
// only, so plane x can follow plane x - 1 a row or two behind. Each task
// claims the next few consecutive planes (a group) and fills them row by
// row, each plane a row or two behind the one before it: the group's first
// plane waits before its rows for the cells of plane x - 1 that they read,
// and its last plane tells after its rows which of its cells are final. The
// planes between read and are read by their own task alone, so their cells
// stay in one core's cache and they tell nothing but their checks. Groups
// are claimed in order and each plane is checked after the one before it,
// so the planes in flight are at most tasks x group consecutive ones: they
// take a ring of one slot more, and a slot is reused only once the plane
// that last read it has been checked.
//
// With 32-bit scores a plane starts from the offset and ceiling of the plane
// before while that one is still being filled; whether the plane before's
// values fit the new plane's limits is known only once it is finished, so
// that check, and the check of the plane's own values, are made in plane
// order. Where the plane before must be rebased first (as the one-task fill
// does), every plane after it is dropped, it is rebased, and the fill goes
// on from there. The planes, the trace codes and the outcome are thus those
// of PlaneFiller::fill plane after plane, at every number of tasks.
#pragma once

#include <cstdint>

#include "core/thread_pool.h"
#include "realign/plane_filler.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"

namespace trirefine {

// How many tasks the fill of a window with this shell is worth with
// `threads` threads: a plane follows the one before it about two rows
// behind, so short planes (small radii) leave nothing to share.
int planeTasks(const ShellRuns& shell, int threads);

// Fills planes 0..lastPlane() of a filler that has filled none, with up to
// `tasks` tasks on `pool` (on the caller alone without a pool or with one
// task). False: the 32-bit bound failed.
template <typename Score>
bool fillPlanes(PlaneFiller<Score>& filler, TraceMatrix& trace, ThreadPool* pool, int tasks);

extern template bool fillPlanes(PlaneFiller<std::int32_t>&, TraceMatrix&, ThreadPool*, int);
extern template bool fillPlanes(PlaneFiller<std::int64_t>&, TraceMatrix&, ThreadPool*, int);

}  // namespace trirefine
