#include "realign/plane_chunks.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>

#include "realign/plane_filler.h"

namespace trirefine {

namespace {

// The fewest planes a chunk is given: each chunk after the first costs the
// planes until its start is forgotten once more, filled by the filler before
// (10 to 60 on the inputs measured). At 200 a window of 1600 planes still
// takes eight chunks, for about a tenth more planes filled.
constexpr int CHUNK_PLANES = 200;

// The first plane of chunk i of `chunks` over `planes` planes.
int chunkBegin(int i, int chunks, int planes) {
    return static_cast<int>(static_cast<std::int64_t>(i) * planes / chunks);
}

// The planes a chunk keeps snapshots of: `count` of them, one every `every`
// planes from its first (counted from 1), and their values (state by state,
// each plane's stored cells).
struct KeptPlanes {
    int count = 0, every = 1;
    std::int64_t values = 0;

    // The plane of snapshot k (from 0) of a chunk from plane `from`.
    int plane(int from, int k) const { return static_cast<int>(from + (std::int64_t{k} + 1) * every - 1); }
    // The snapshot that plane x of that chunk is, or -1.
    int snapshot(int from, int x) const {
        if (x < from || (x - from + 1) % every != 0) return -1;
        const int k = (x - from + 1) / every - 1;
        return k < count ? k : -1;
    }
};

// The planes of a chunk of planes from .. to - 1 that keeps at most
// `snapshots`, one every `every` planes, with values of `bytes` bytes each,
// within CHUNK_SNAPSHOT_BYTES. Where the chunk's planes are too large for so
// many, fewer are kept further apart, so that they reach as far into the
// chunk.
KeptPlanes keptPlanes(const ShellRuns& virtualShell, int from, int to, int snapshots, int every, std::int64_t bytes) {
    KeptPlanes kept;
    kept.every = std::max(1, every);
    if (snapshots <= 0 || from >= to) return kept;
    const std::int64_t reach = std::int64_t{snapshots} * kept.every;
    const std::int64_t planeBytes = virtualShell.planeCells(from) * NUM_STATES * bytes;
    const std::int64_t fit = std::max<std::int64_t>(1, CHUNK_SNAPSHOT_BYTES / std::max<std::int64_t>(1, planeBytes));
    if (fit < snapshots) {
        snapshots = static_cast<int>(fit);
        kept.every = static_cast<int>(std::min<std::int64_t>((reach + fit - 1) / fit, to - from));
    }
    for (; kept.count < snapshots; ++kept.count) {
        const int x = kept.plane(from, kept.count);
        if (x >= to) break;
        const std::int64_t more = virtualShell.planeCells(x) * NUM_STATES;
        if ((kept.values + more) * bytes > CHUNK_SNAPSHOT_BYTES) break;
        kept.values += more;
    }
    return kept;
}

}  // namespace

std::int64_t chunkSnapshotBytes(const ShellRuns& virtualShell, int chunks, int snapshots, int every) {
    const int planes = virtualShell.lastPlane() + 1;
    chunks = std::max(1, std::min(chunks, planes));
    std::int64_t bytes = 0;
    for (int i = 1; i < chunks; ++i) {
        const int from = chunkBegin(i, chunks, planes), to = chunkBegin(i + 1, chunks, planes);
        const std::int64_t narrow = keptPlanes(virtualShell, from, to, snapshots, every, sizeof(std::int32_t)).values;
        const std::int64_t wide = keptPlanes(virtualShell, from, to, snapshots, every, sizeof(std::int64_t)).values;
        bytes += std::max(narrow * std::int64_t{sizeof(std::int32_t)}, wide * std::int64_t{sizeof(std::int64_t)});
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
                         KernelIsa isa, TraceMatrix& trace, ThreadPool* pool, int chunks, int snapshots, int every,
                         std::int64_t (&end)[NUM_STATES + 1], ChunkReport* report, const ChunkFilled* onFilled) {
    using Filler = PlaneFiller<Score>;
    using Snapshots = typename Filler::Snapshots;
    const int last = shell.lastPlane();
    chunks = std::max(1, std::min(chunks, last + 1));
    const auto count = static_cast<std::size_t>(chunks);
    // Chunk i is planes begin[i] .. begin[i + 1] - 1.
    std::vector<int> begin(count + 1);
    for (std::size_t i = 0; i <= count; ++i) begin[i] = chunkBegin(static_cast<int>(i), chunks, last + 1);
    // Each filler is made by the task that fills its chunk: the storage it
    // writes at every plane is then taken on that thread (from its own
    // arena), not next to the other fillers' on the caller's.
    std::vector<std::unique_ptr<Filler>> fillers(count);
    std::vector<Snapshots> kept(count);
    std::vector<KeptPlanes> planes(count);  // which planes kept[i] holds
    // The planes filler i - 1 went on into chunk i (and overwrote the codes
    // of), and whether the last of them matched.
    std::vector<int> tried(count, 0);
    std::vector<char> matched(count, 0);
    std::atomic<bool> failed{false};
    // Whether chunk i has kept all its snapshots, and whether filler i - 1
    // went on into it already.
    std::unique_ptr<std::atomic<bool>[]> ready(new std::atomic<bool>[count]);
    for (std::size_t i = 0; i < count; ++i) ready[i].store(false);
    std::vector<char> continued(count, 0);
    // A filler's seven scores at the end cell, the path's last point (the
    // last cell of the shell).
    const auto endScores = [&](const Filler& filler, std::int64_t* scores) {
        const int y = shell.yhigh(last), z = shell.zhigh(last, y);
        for (int s = XYZ; s <= Z; ++s) scores[s] = filler.score(last, y, z, s);
    };
    // How many of chunk i's two ends (its fill, the continuation into it)
    // have come; the later tells onFilled of the chunk.
    std::unique_ptr<std::atomic<int>[]> ends(new std::atomic<int>[count]);
    for (std::size_t i = 0; i < count; ++i) ends[i].store(i == 0 ? 1 : 0);
    const auto ended = [&](std::size_t i) {
        if (!onFilled || failed.load(std::memory_order_relaxed) || ends[i].fetch_add(1, std::memory_order_acq_rel) != 1)
            return;
        std::int64_t scores[NUM_STATES + 1] = {};
        const bool isLast = i + 1 == count;
        if (isLast) endScores(*fillers[i], scores);
        (*onFilled)(static_cast<int>(i), isLast ? scores : nullptr);
    };

    // Filler i - 1 goes on into chunk i until a plane matches the chunk's
    // snapshot of it.
    const auto goOn = [&](std::size_t i) {
        Filler& filler = *fillers[i - 1];
        if (planes[i].count == 0) return;
        const int last = planes[i].plane(begin[i], planes[i].count - 1);
        for (int x = begin[i]; x <= last; ++x) {
            if (failed.load(std::memory_order_relaxed) || !filler.fill(x, trace)) {
                failed.store(true);
                return;
            }
            tried[i] = x - begin[i] + 1;
            const int k = planes[i].snapshot(begin[i], x);
            if (k >= 0 && filler.matches(x, kept[i], static_cast<std::size_t>(k))) {
                matched[i] = 1;
                return;
            }
        }
    };

    // Filler i fills chunk i, then goes on into chunk i + 1 at once where that
    // chunk has kept its snapshots by then (as it has, but where its thread
    // started late); the others go on after all chunks are filled. Either
    // way each filler fills the same planes from the same start.
    runParts(pool, chunks, chunks, [&](int task) {
        const auto i = static_cast<std::size_t>(task);
        fillers[i].reset(new Filler(scorers, shell, virtualShell, isa));
        Filler& filler = *fillers[i];
        // The snapshots: of some of the chunk's first planes, within the
        // bytes. Their storage is taken on the thread that fills them (from
        // its own arena, where it is found again for the next window).
        if (i > 0) {
            filler.seed(begin[i]);
            planes[i] = keptPlanes(virtualShell, begin[i], begin[i + 1], snapshots, every, sizeof(Score));
            kept[i].reserve(static_cast<std::size_t>(planes[i].values));
            if (planes[i].count == 0) ready[i].store(true, std::memory_order_release);
        }
        for (int x = begin[i]; x < begin[i + 1]; ++x) {
            if (failed.load(std::memory_order_relaxed) || !filler.fill(x, trace)) {
                failed.store(true);
                return;
            }
            const int k = i > 0 ? planes[i].snapshot(begin[i], x) : -1;
            if (k >= 0) {
                filler.snapshot(x, kept[i]);
                if (k + 1 == planes[i].count) ready[i].store(true, std::memory_order_release);
            }
        }
        // (The continuation first: the fill waits for it, a walk does not.)
        if (i + 1 < count && ready[i + 1].load(std::memory_order_acquire)) {
            continued[i + 1] = 1;
            goOn(i + 1);
            if (matched[i + 1]) ended(i + 1);
        }
        ended(i);
    });
    if (failed.load()) return ChunkedFill::BoundFailed;
    std::vector<std::size_t> later;
    for (std::size_t i = 1; i < count; ++i)
        if (!continued[i]) later.push_back(i);
    runParts(pool, chunks, static_cast<int>(later.size()), [&](int task) {
        const std::size_t i = later[static_cast<std::size_t>(task)];
        goOn(i);
        if (matched[i]) ended(i);
    });
    if (failed.load()) return ChunkedFill::BoundFailed;

    // In chunk order: `holder` is the filler known to hold the true planes
    // (up to a constant), filled up to plane filled[holder].
    std::vector<int> filled(count);
    for (std::size_t i = 0; i < count; ++i) filled[i] = begin[i + 1] - 1 + (i + 1 < count ? tried[i + 1] : 0);
    std::size_t holder = 0;
    ChunkReport seen;
    seen.atOnce = static_cast<int>(count - 1 - later.size());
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
            const int k = planes[i].snapshot(begin[i], x);
            if (!found && k >= 0)
                found = filler.matches(x, kept[i], static_cast<std::size_t>(k));
            if (found && x >= cover) break;
        }
        if (found) holder = i;
    }
    for (std::size_t i = 1; i < count; ++i) seen.refilled += tried[i];
    if (report) *report = seen;

    // The end scores, from the filler that holds the last plane.
    endScores(*fillers[holder], end);
    std::int64_t best = UNREACHABLE_SCORE;
    for (int s = XYZ; s <= Z; ++s) best = std::max(best, end[s]);
    return best > UNREACHABLE_SCORE / 2 ? ChunkedFill::Filled : ChunkedFill::EndUnreached;
}

template ChunkedFill fillInChunks<std::int32_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&, KernelIsa,
                                                 TraceMatrix&, ThreadPool*, int, int, int,
                                                 std::int64_t (&)[NUM_STATES + 1], ChunkReport*, const ChunkFilled*);
template ChunkedFill fillInChunks<std::int64_t>(const WindowScorers&, const ShellRuns&, const ShellRuns&, KernelIsa,
                                                 TraceMatrix&, ThreadPool*, int, int, int,
                                                 std::int64_t (&)[NUM_STATES + 1], ChunkReport*, const ChunkFilled*);

}  // namespace trirefine
