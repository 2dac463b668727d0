// The planes of one window filled in chunks at once, each chunk from a start
// of its own.
//
// Each plane depends on the plane before alone, through max-plus steps:
// adding one constant to every value of a plane adds it to every value of
// the next and changes none of its choices. A chunk [b, e) other than the
// first is filled from a made-up plane b - 1 in which every shell cell holds
// 0 in every state. After some planes the start is forgotten: a plane is the
// true one up to a constant, cell by cell and state by state, with the same
// cells reachable, and from there on every choice of a reachable cell is the
// true one.
//
// So, with a filler per chunk, each on its own planes:
// - at once, filler i fills chunk i and keeps snapshots of some of its
//   first planes (one every few planes);
// - filler i - 1 then goes on into chunk i, overwriting its trace codes,
//   until a plane matches chunk i's snapshot of it (PlaneFiller::matches);
//   one plane that matches proves every plane after it. It goes on at once
//   when chunk i has kept its snapshots by then, else once every chunk is
//   filled, again at once with the others;
// - then in chunk order: a chunk is proven when the filler that goes on into
//   it holds the true planes (up to a constant) and matched. Where one did
//   not match within the snapshots, the last filler known to hold the true
//   planes fills on through the chunk and into the next, comparing there,
//   and so on: no code comes from a start that was not proven forgotten.
// Every trace code that a walk from a reachable cell reads is then the one
// of the fill of one plane after another, and the end scores are the true
// ones up to a constant, which leaves the end state as it is.
//
// A 32-bit fill that holds gives every reachable cell the value and the code
// of the 64-bit fill, whatever its offsets and rebases, so a chunk's 32-bit
// bookkeeping, which differs from that of one pass, changes nothing; where
// any chunk's 32-bit bound fails, the window is filled again in 64 bits,
// which gives them too.
#pragma once

#include <cstdint>
#include <functional>

#include "core/thread_pool.h"
#include "realign/kernel_choice.h"
#include "realign/shell_runs.h"
#include "realign/states.h"
#include "realign/trace_matrix.h"
#include "realign/window_scorers.h"

namespace trirefine {

// Into how many chunks the fill of a window with this shell is worth
// cutting with `threads` threads: 1 where the chunks would be too short to
// repay the planes filled twice.
int planeChunks(const ShellRuns& shell, int threads);

// The snapshots a chunk keeps by default, at most, one every
// CHUNK_SNAPSHOT_EVERY planes: of its planes 8, 16, .. 128 (counted from 1).
// On the inputs measured a start is forgotten within 10 to 60 planes; at
// radius 2 one chunk in a hundred takes over 80, and the few that take over
// 128 are filled again by the filler before. The filler that goes on into a
// chunk compares at the planes kept only, which costs it fewer than eight
// planes more than comparing at every plane, for an eighth of the copies.
constexpr int CHUNK_SNAPSHOTS = 16;
constexpr int CHUNK_SNAPSHOT_EVERY = 8;
// The bytes of a chunk's snapshots, at most. Where its planes are large (at
// larger radii) it keeps fewer, further apart, reaching as far.
constexpr std::int64_t CHUNK_SNAPSHOT_BYTES = std::int64_t{256} << 10;

// The bytes that the snapshots of a fill in `chunks` chunks, each keeping
// `snapshots` planes one every `every`, take at most, with either width of
// scores.
std::int64_t chunkSnapshotBytes(const ShellRuns& virtualShell, int chunks, int snapshots = CHUNK_SNAPSHOTS,
                                int every = CHUNK_SNAPSHOT_EVERY);

enum class ChunkedFill {
    Filled,       // every code a walk reads is proven, the end scores read
    BoundFailed,  // some chunk's 32-bit bound failed: fill with 64-bit scores
    EndUnreached  // the best end score is unreachable: fill in one pass
};

// What a chunked fill did, for the tests and the benchmarks.
struct ChunkReport {
    int matched = 0;      // chunks proven by the continuation of the filler before
    int fellBack = 0;     // chunks filled again by an earlier filler
    int longest = 0;      // the most planes a matched continuation took
    std::int64_t refilled = 0;  // planes filled more than once
    int atOnce = 0;       // continuations that ran as soon as their filler's chunk was filled
};

// What a chunked fill tells, where asked, of each chunk whose codes are
// final should the fill prove every chunk by the continuation before it
// (ChunkReport::matched == chunks - 1): the chunk, once it is filled and the
// continuation into it has matched, on the thread that ended the later of
// the two; for the last chunk with the seven scores at the end cell, else
// null. A walk may read those codes at once. Should the fill prove less, or
// fail, what it told is void.
using ChunkFilled = std::function<void(int chunk, const std::int64_t* end)>;

// Fills planes 0..shell.lastPlane() into `trace` in `chunks` chunks, on
// `pool` (in order on the caller without one), each chunk after the first
// keeping `snapshots` of its planes to be matched, one every `every` planes
// (or fewer, further apart, within CHUNK_SNAPSHOT_BYTES: the caller reserves
// them, see chunkSnapshotBytes()); reads the seven scores at the end cell into
// `end`.
template <typename Score>
ChunkedFill fillInChunks(const WindowScorers& scorers, const ShellRuns& shell, const ShellRuns& virtualShell,
                         KernelIsa isa, TraceMatrix& trace, ThreadPool* pool, int chunks, int snapshots, int every,
                         std::int64_t (&end)[NUM_STATES + 1], ChunkReport* report = nullptr,
                         const ChunkFilled* onFilled = nullptr);

extern template ChunkedFill fillInChunks<std::int32_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&,
                                                        KernelIsa, TraceMatrix&, ThreadPool*, int, int, int,
                                                        std::int64_t (&)[NUM_STATES + 1], ChunkReport*,
                                                        const ChunkFilled*);
extern template ChunkedFill fillInChunks<std::int64_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&,
                                                        KernelIsa, TraceMatrix&, ThreadPool*, int, int, int,
                                                        std::int64_t (&)[NUM_STATES + 1], ChunkReport*,
                                                        const ChunkFilled*);

}  // namespace trirefine
