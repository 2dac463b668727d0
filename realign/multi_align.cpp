#include "realign/multi_align.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <functional>
#include <optional>

#include "core/thread_pool.h"
#include "realign/memory_limit.h"
#include "realign/plane_chunks.h"
#include "realign/plane_filler.h"
#include "realign/plane_pipeline.h"
#include "realign/recurrence.h"
#include "realign/score_bound.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "realign/window_scorers.h"

namespace trirefine {

namespace {

// The end state: the first state, in number order, that holds the best
// score at the end cell.
int endStateOf(const std::int64_t* end) {
    int state = XYZ;
    for (int s = XYZ + 1; s <= Z; ++s)
        if (end[s] > end[state]) state = s;
    return state;
}

// Fills every plane of the window into ws.trace, consecutive planes at once
// with the threads the window may use where that pays, and reads the seven
// scores at the end cell. False: 32-bit scores could not be proven to hold.
// With chunks > 1 the planes are filled in that many chunks at once (see
// plane_chunks.h), else one after another. With `walks` (of as many pieces
// as chunks), each piece is walked as soon as its codes are final, where
// the fill proves every chunk by the continuation before it; the walks are
// forgotten where it does not.
template <typename Score>
bool fillWindow(Workspace& ws, const WindowScorers& scorers, const ShellRuns& shell, const ShellRuns& virtualShell,
                int chunks, std::int64_t (&end)[NUM_STATES + 1], PieceWalks* walks) {
    if (walks) walks->reset();
    if (chunks > 1) {
        ChunkReport report;
        const ChunkFilled walkPiece = [walks](int chunk, const std::int64_t* scores) {
            walks->walk(chunk, scores ? endStateOf(scores) : XYZ);
        };
        const ChunkedFill filled = fillInChunks<Score>(scorers, shell, virtualShell, ws.settings.kernel.isa, ws.trace,
                                                       ws.resources.pool, chunks, CHUNK_SNAPSHOTS,
                                                       CHUNK_SNAPSHOT_EVERY, end, &report, walks ? &walkPiece : nullptr);
        if (filled == ChunkedFill::BoundFailed) return false;
        if (filled == ChunkedFill::Filled) {
            if (walks && report.matched != walks->pieces() - 1) walks->reset();
            return true;
        }
        if (walks) walks->reset();
    }
    PlaneFiller<Score> filler(scorers, shell, virtualShell, ws.settings.kernel.isa);
    if (!fillPlanes(filler, ws.trace, ws.resources.pool, planeTasks(shell, ws.resources.threads))) return false;
    const int l0 = ws.lengths[0];
    for (int s = XYZ; s <= Z; ++s) end[s] = filler.score(l0, ws.lengths[1], ws.lengths[2], s);
    return true;
}

// Runs part(0) .. part(parts - 1): at once on the threads the window may
// use, where it has more than one, else in order on the caller. Should parts
// fail, the failure of the lowest is rethrown, as in order.
void inParts(const Workspace& ws, int parts, const std::function<void(int)>& part) {
    runParts(ws.resources.pool, ws.resources.threads, parts, part);
}

}  // namespace

void emitInParts(const Workspace& ws, const Columns& walk, const CompactGroup* const (&groups)[3],
                 const RowOutputs& out, std::int64_t partChars) {
    const int rows = groups[0]->rows() + groups[1]->rows() + groups[2]->rows();
    const std::int64_t chars = static_cast<std::int64_t>(rows) * static_cast<std::int64_t>(walk.size());
    const int parts = static_cast<int>(std::max<std::int64_t>(
        1, std::min<std::int64_t>({ws.resources.threads, rows, chars / std::max<std::int64_t>(1, partChars)})));
    if (parts == 1) {
        emitColumns(walk, groups, out);
        return;
    }
    // Part k takes rows k x rows / parts up to (k + 1) x rows / parts of the
    // three groups' rows one after another; the others are left null.
    inParts(ws, parts, [&](int k) {
        const int from = static_cast<int>(static_cast<std::int64_t>(k) * rows / parts);
        const int to = static_cast<int>(static_cast<std::int64_t>(k + 1) * rows / parts);
        RowOutputs mine;
        int first = 0;  // the group's first row, counted over the three groups
        for (std::size_t g = 0; g < 3; ++g) {
            mine[g].assign(out[g].size(), nullptr);
            for (int r = std::max(from - first, 0); r < std::min(to - first, static_cast<int>(out[g].size())); ++r)
                mine[g][static_cast<std::size_t>(r)] = out[g][static_cast<std::size_t>(r)];
            first += static_cast<int>(out[g].size());
        }
        emitColumns(walk, groups, mine);
    });
}

void realignWindow(Workspace& ws, const std::array<GroupWindow, 3>& windows, const RowOutputs& out) {
    // The groups' tables are not written: their readers take the rows from
    // the groups' counts, for this window only.
    struct RowsFromCounts {
        Workspace& ws;
        explicit RowsFromCounts(Workspace& w) : ws(w) { ws.rowsFromCounts = true; }
        ~RowsFromCounts() { ws.rowsFromCounts = false; }
    } const fromCounts(ws);
    CompactGroup* const groups[3] = {&ws.compacted[0], &ws.compacted[1], &ws.compacted[2]};
    CompactGroup::build(groups, {windows[0], windows[1], windows[2]}, ws.settings.kernel.isa,
                        BuildThreads{ws.resources.pool, ws.resources.threads});
    for (int g = 0; g < 3; ++g) ws.lengths[g] = ws.compacted[g].length();

    // The score range is checked before any pair term is formed. Then, in
    // one loop, as they share nothing: the two shells with the trace's
    // layout and storage, and the parts of the pair scorers, the last part
    // of each finishing it. Their failures come out in the order of the
    // steps one after the other: the trace's memory, the score range, the
    // scorers.
    Path& points = ws.points;
    ShellRuns shell, virtualShell;
    std::int64_t cells = 0;
    int chunks = 1;
    std::optional<MemoryReservation> reserved;
    std::optional<WindowScorers> scorers;
    std::exception_ptr rangeFailure, scorerFailure;
    const int rows[3] = {ws.compacted[0].rows(), ws.compacted[1].rows(), ws.compacted[2].rows()};
    try {
        requireScoreRange(ws, rows);
        // The pair scorers serve the 32-bit fill and, should it fail, the
        // 64-bit one.
        scorers.emplace(ws, ws.settings.kernel.isa, WindowScorers::InParts{});
    } catch (...) {
        (scorers ? scorerFailure : rangeFailure) = std::current_exception();
    }
    pathFromKeptColumns(ws.compacted[0].kept(), ws.compacted[1].kept(), ws.compacted[2].kept(), points);
    constexpr int SHELL_PARTS = 2;
    std::exception_ptr failures[SHELL_PARTS + WindowScorers::PARTS];
    std::atomic<int> shellsLeft{SHELL_PARTS};
    const int parts = SHELL_PARTS + (scorers && !scorerFailure ? WindowScorers::PARTS : 0);
    // The shell, the longest part, first: the caller takes it.
    inParts(ws, parts, [&](int part) {
        try {
            if (part >= SHELL_PARTS) {
                scorers->buildPart(part - SHELL_PARTS);
                return;
            }
            if (part == 0) {
                shell = ShellRuns(points, ws.lengths, ws.settings.radius, false);
                // The window's trace codes, counted with those of the other
                // windows in flight.
                cells = layOutTraceMatrix(shell, ws.trace);
                const int chunkThreads =
                    ws.resources.chunkThreads > 0 ? ws.resources.chunkThreads : ws.resources.threads;
                chunks = planeChunks(shell, ws.resources.pool ? chunkThreads : 1);
            } else {
                virtualShell = ShellRuns(points, ws.lengths, ws.settings.radius, true);
            }
            if (shellsLeft.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
            // Both shells are there: the storage, with the snapshots of a
            // fill in chunks besides, where they fit.
            const std::int64_t traceBytes = cells * static_cast<std::int64_t>(sizeof(TraceCode));
            std::int64_t chunkBytes = chunks > 1 ? chunkSnapshotBytes(virtualShell, chunks) : 0;
            if (ws.resources.memory && traceBytes + chunkBytes > ws.resources.memory->limit()) chunks = 1, chunkBytes = 0;
            reserved.emplace(ws.resources.memory, traceBytes + chunkBytes);
            allocateTraceCodes(ws.trace);
        } catch (...) {
            failures[part] = std::current_exception();
        }
    });
    for (int part = 0; part < SHELL_PARTS; ++part)
        if (failures[part]) std::rethrow_exception(failures[part]);
    for (int part = SHELL_PARTS; part < parts && !scorerFailure; ++part) scorerFailure = failures[part];
    if (rangeFailure || scorerFailure) {
        releaseTraceCodes(ws.trace);
        std::rethrow_exception(rangeFailure ? rangeFailure : scorerFailure);
    }
    ws.shellCells += cells;
    // A window filled in chunks is walked in as many pieces at once, each
    // as soon as the fill has proven its codes.
    std::optional<PieceWalks> walks;
    if (chunks > 1 && ws.resources.pool) walks.emplace(ws.trace, shell, ws, points, chunks);
    PieceWalks* const pieces = walks ? &*walks : nullptr;
    std::int64_t end[NUM_STATES + 1];
    if (ws.settings.kernel.width == ScoreWidth::Bits64 ||
        !fillWindow<std::int32_t>(ws, *scorers, shell, virtualShell, chunks, end, pieces))
        fillWindow<std::int64_t>(ws, *scorers, shell, virtualShell, chunks, end, pieces);
    const int endState = endStateOf(end);

    // A walk that would leave the shell (it followed a choice made among
    // unreachable values) is abandoned: the window keeps its alignment.
    bool inShell = false;
    Columns walk = walks ? walks->join(ws.resources.pool, endState, inShell)
                         : walkTrace(ws.trace, shell, endState, ws, inShell);
    // The trace's storage serves whichever window comes next, in this
    // workspace or another.
    releaseTraceCodes(ws.trace);
    if (!inShell) walk = currentPathColumns(points);
    const CompactGroup* const built[3] = {groups[0], groups[1], groups[2]};
    emitInParts(ws, walk, built, out);
}

void MultiAlignOpt(Workspace& ws, const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, int columns, WindowBlock& result0,
                   WindowBlock& result1, WindowBlock& result2) {
    const WindowBlock* windows[3] = {&window0, &window1, &window2};
    WindowBlock* results[3] = {&result0, &result1, &result2};
    std::array<std::vector<const char*>, 3> rows;
    std::array<GroupWindow, 3> groups;
    RowOutputs out;
    std::array<std::vector<std::size_t>, 3> before;
    for (std::size_t g = 0; g < 3; ++g) {
        const int count = ws.numSeqs(static_cast<int>(g));
        for (int k = 0; k < count; ++k) {
            rows[g].push_back((*windows[g])[k].data());
            out[g].push_back(&(*results[g])[k]);
            before[g].push_back((*results[g])[k].size());
        }
        groups[g] = GroupWindow{rows[g].data(), count, columns};
    }
    realignWindow(ws, groups, out);
    // The result rows take the window last column first.
    for (std::size_t g = 0; g < 3; ++g)
        for (std::size_t k = 0; k < out[g].size(); ++k)
            std::reverse(out[g][k]->begin() + static_cast<std::ptrdiff_t>(before[g][k]), out[g][k]->end());
}

}  // namespace trirefine
