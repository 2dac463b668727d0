#include "realign/plane_chunks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "realign/plane_filler.h"

namespace trirefine {

namespace {

// The fewest planes a chunk is given: each chunk after the first costs the
// planes until its start is forgotten once more, filled by the filler before.
constexpr int CHUNK_PLANES = 300;

// The first plane of chunk i of `chunks` over `planes` planes.
int chunkBegin(int i, int chunks, int planes) {
    return static_cast<int>(static_cast<std::int64_t>(i) * planes / chunks);
}

// How many of planes from .. to - 1 a chunk keeps (at most `snapshots`),
// and their values (state by state, each plane's stored cells), with values
// of `bytes` bytes each.
int snapshotPlanes(const ShellRuns& virtualShell, int from, int to, int snapshots, std::int64_t bytes,
                   std::int64_t& values) {
    int keep = 0;
    values = 0;
    for (int x = from; x < to && keep < snapshots; ++x, ++keep) {
        const std::int64_t more = virtualShell.planeCells(x) * NUM_STATES;
        if ((values + more) * bytes > CHUNK_SNAPSHOT_BYTES) break;
        values += more;
    }
    return keep;
}

}  // namespace

std::int64_t chunkSnapshotBytes(const ShellRuns& virtualShell, int chunks) {
    const int planes = virtualShell.lastPlane() + 1;
    chunks = std::max(1, std::min(chunks, planes));
    std::int64_t bytes = 0;
    for (int i = 1; i < chunks; ++i) {
        std::int64_t values = 0;
        const int from = chunkBegin(i, chunks, planes);
        for (int x = from; x < std::min(chunkBegin(i + 1, chunks, planes), from + CHUNK_SNAPSHOTS); ++x)
            values += virtualShell.planeCells(x) * NUM_STATES;
        bytes += std::min(CHUNK_SNAPSHOT_BYTES, values * static_cast<std::int64_t>(sizeof(std::int64_t)));
    }
    return bytes;
}

int planeChunks(const ShellRuns& shell, int threads) {
    if (threads <= 1) return 1;
    const int planes = shell.lastPlane() + 1;
    return std::max(1, std::min(threads, planes / CHUNK_PLANES));
}

template <typename Score>
ChunkedFill fillInChunks(const WindowScorers& scorers, const ShellRuns& shell, const ShellRuns& virtualShell,
                         KernelIsa isa, TraceMatrix& trace, ThreadPool* pool, int chunks, int snapshots,
                         std::int64_t (&end)[NUM_STATES + 1], ChunkReport* report) {
    using Filler = PlaneFiller<Score>;
    using Snapshots = typename Filler::Snapshots;
    const int last = shell.lastPlane();
    chunks = std::max(1, std::min(chunks, last + 1));
    const auto count = static_cast<std::size_t>(chunks);
    // Chunk i is planes begin[i] .. begin[i + 1] - 1.
    std::vector<int> begin(count + 1);
    for (std::size_t i = 0; i <= count; ++i) begin[i] = chunkBegin(static_cast<int>(i), chunks, last + 1);
    std::vector<std::unique_ptr<Filler>> fillers;
    std::vector<Snapshots> kept(count);
    for (std::size_t i = 0; i < count; ++i) fillers.emplace_back(new Filler(scorers, shell, virtualShell, isa));
    // The planes filler i - 1 went on into chunk i (and overwrote the codes
    // of), and whether the last of them matched.
    std::vector<int> tried(count, 0);
    std::vector<char> matched(count, 0);
    std::atomic<bool> failed{false};

    runParts(pool, chunks, chunks, [&](int task) {
        const auto i = static_cast<std::size_t>(task);
        Filler& filler = *fillers[i];
        // The snapshots: of the chunk's first planes, within the bytes. Their
        // storage is taken on the thread that fills them (from its own
        // arena, where it is found again for the next window).
        int keep = 0;
        if (i > 0) {
            filler.seed(begin[i]);
            std::int64_t values = 0;
            keep = snapshotPlanes(virtualShell, begin[i], begin[i + 1], snapshots, sizeof(Score), values);
            kept[i].reserve(static_cast<std::size_t>(values));
        }
        for (int x = begin[i]; x < begin[i + 1]; ++x) {
            if (failed.load(std::memory_order_relaxed) || !filler.fill(x, trace)) {
                failed.store(true);
                return;
            }
            if (x - begin[i] < keep) filler.snapshot(x, kept[i]);
        }
    });
    if (failed.load()) return ChunkedFill::BoundFailed;
    runParts(pool, chunks, chunks - 1, [&](int task) {
        const auto i = static_cast<std::size_t>(task) + 1;
        Filler& filler = *fillers[i - 1];
        for (std::size_t j = 0; j < kept[i].size(); ++j) {
            const int x = begin[i] + static_cast<int>(j);
            if (failed.load(std::memory_order_relaxed) || !filler.fill(x, trace)) {
                failed.store(true);
                return;
            }
            tried[i] = static_cast<int>(j) + 1;
            if (filler.matches(x, kept[i], j)) {
                matched[i] = 1;
                return;
            }
        }
    });
    if (failed.load()) return ChunkedFill::BoundFailed;

    // In chunk order: `holder` is the filler known to hold the true planes
    // (up to a constant), filled up to plane filled[holder].
    std::vector<int> filled(count);
    for (std::size_t i = 0; i < count; ++i) filled[i] = begin[i + 1] - 1 + (i + 1 < count ? tried[i + 1] : 0);
    std::size_t holder = 0;
    ChunkReport seen;
    for (std::size_t i = 1; i < count; ++i) {
        if (holder == i - 1 && matched[i]) {
            holder = i;
            ++seen.matched;
            seen.longest = std::max(seen.longest, tried[i]);
            continue;
        }
        // The holder fills on through chunk i until a plane matches chunk i's
        // snapshot, and at least over the planes that filler i - 1 went on
        // into (from a start not proven, unless it is the holder).
        ++seen.fellBack;
        Filler& filler = *fillers[holder];
        const int cover = begin[i] + tried[i] - 1;
        bool found = false;
        for (int x = filled[holder] + 1; x < begin[i + 1]; ++x) {
            if (!filler.fill(x, trace)) return ChunkedFill::BoundFailed;
            ++seen.refilled;
            filled[holder] = x;
            const auto j = static_cast<std::size_t>(x - begin[i]);
            if (!found && j < kept[i].size()) found = filler.matches(x, kept[i], j);
            if (found && x >= cover) break;
        }
        if (found) holder = i;
    }
    for (std::size_t i = 1; i < count; ++i) seen.refilled += tried[i];
    if (report) *report = seen;

    // The filler that holds the last plane; the end cell is the path's last
    // point, the last cell of the shell.
    const int y = shell.yhigh(last), z = shell.zhigh(last, y);
    std::int64_t best = UNREACHABLE_SCORE;
    for (int s = XYZ; s <= Z; ++s) {
        end[s] = fillers[holder]->score(last, y, z, s);
        best = std::max(best, end[s]);
    }
    return best > UNREACHABLE_SCORE / 2 ? ChunkedFill::Filled : ChunkedFill::EndUnreached;
}

template ChunkedFill fillInChunks<std::int32_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&, KernelIsa,
                                                 TraceMatrix&, ThreadPool*, int, int,
                                                 std::int64_t (&)[NUM_STATES + 1], ChunkReport*);
template ChunkedFill fillInChunks<std::int64_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&, KernelIsa,
                                                 TraceMatrix&, ThreadPool*, int, int,
                                                 std::int64_t (&)[NUM_STATES + 1], ChunkReport*);

}  // namespace trirefine
