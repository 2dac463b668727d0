// A window's planes filled in chunks at once, each from a made-up start,
// give what the fill of one plane after another gives wherever a walk can
// look: the same trace code field in every state of every cell that an
// alignment reaches, the same end state and the same walk (also where each
// piece of it is walked during the fill, as the fill proves it); with 32-bit and
// with 64-bit scores, whether the chunks' starts are proven forgotten by
// the filler before or must be filled again by an earlier one.
//
// The suites' names start with "Threads": the ThreadSanitizer build of the
// test command runs them.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "core/thread_pool.h"
#include "realign/plane_chunks.h"
#include "realign/plane_filler.h"
#include "realign/recurrence.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "realign/traceback.h"
#include "realign/window_scorers.h"
#include "realign/workspace.h"
#include "support/random_window.h"
#include "support/reference_realigner.h"

namespace trirefine {

namespace {

using trirefine_test::relatedRows;
using trirefine_test::scaledScores;

#if defined(__SANITIZE_THREAD__)
constexpr int RANDOM_WINDOWS = 12;
constexpr int RELATED_COLUMNS = 300;
#else
constexpr int RANDOM_WINDOWS = 60;
constexpr int RELATED_COLUMNS = 900;
#endif

// The end state: the first state, in number order, with the best score.
int endStateOf(const std::int64_t* end) {
    int best = XYZ;
    for (int s = XYZ + 1; s <= Z; ++s)
        if (end[s] > end[best]) best = s;
    return best;
}

// The one-plane-after-another fill of a window: its trace, its end scores
// and, from the 64-bit fill, which state of which cell is reachable (in
// the trace's cell order, a bit per state).
struct OnePass {
    bool holds = false;
    TraceMatrix trace;
    std::int64_t end[NUM_STATES + 1] = {};
};

template <typename Score>
OnePass fillOnePass(const WindowScorers& scorers, const ShellRuns& runs, const ShellRuns& virtualRuns,
                    std::vector<std::uint8_t>* reachable) {
    OnePass f;
    buildTraceMatrix(runs, f.trace);
    PlaneFiller<Score> filler(scorers, runs, virtualRuns);
    if (reachable) reachable->clear();
    const int last = runs.lastPlane();
    for (int x = 0; x <= last; ++x) {
        if (!filler.fill(x, f.trace)) return f;
        if (!reachable) continue;
        for (int y = runs.ylow(x); y <= runs.yhigh(x); ++y)
            for (int z = runs.zlow(x, y); z <= runs.zhigh(x, y); ++z) {
                std::uint8_t bits = 0;
                for (int s = XYZ; s <= Z; ++s)
                    if (filler.score(x, y, z, s) > UNREACHABLE_SCORE / 2) bits |= static_cast<std::uint8_t>(1 << s);
                reachable->push_back(bits);
            }
    }
    f.holds = true;
    const int y = runs.yhigh(last), z = runs.zhigh(last, y);
    for (int s = XYZ; s <= Z; ++s) f.end[s] = filler.score(last, y, z, s);
    return f;
}

struct Case {
    int chunks;
    int snapshots;
    int every = 1;  // one snapshot every so many planes
};

struct Seen {
    int matched = 0, fellBack = 0;
    int atOnce = 0, afterwards = 0;  // continuations as a chunk's filler ended, and after all chunks
    int walkedAtOnce = 0;            // fills whose pieces were all walked during the fill
};

// The chunked fill against the one-pass fill of the same width, for each
// case, and the walk over it, in one piece and in as many as chunks;
// `expectBound`: whether the one-pass 32-bit fill holds.
template <typename Score>
void checkChunks(const Workspace& ws, const WindowScorers& scorers, const ShellRuns& runs,
                 const ShellRuns& virtualRuns, const Path& points, const std::vector<std::uint8_t>& reachable,
                 ThreadPool& pool, const std::vector<Case>& cases, Seen& seen) {
    const OnePass one = fillOnePass<Score>(scorers, runs, virtualRuns, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << sizeof(Score) * 8 << "-bit, " << c.chunks << " chunks, " << c.snapshots
                                          << " snapshots, one every " << c.every << " planes");
        TraceMatrix trace;
        buildTraceMatrix(runs, trace);
        std::int64_t end[NUM_STATES + 1] = {};
        ChunkReport report;
        // Each piece walked as soon as the fill tells of its chunk.
        PieceWalks atOnce(trace, runs, ws, points, c.chunks);
        const ChunkFilled walkPiece = [&](int chunk, const std::int64_t* scores) {
            atOnce.walk(chunk, scores ? endStateOf(scores) : XYZ);
        };
        const ChunkedFill filled = fillInChunks<Score>(scorers, runs, virtualRuns, KernelIsa::Auto, trace, &pool,
                                                       c.chunks, c.snapshots, c.every, end, &report, &walkPiece);
        if (!one.holds) {
            // (a chunk may keep within 32 bits where the one pass does not)
            if (filled == ChunkedFill::BoundFailed) continue;
        } else {
            ASSERT_NE(filled, ChunkedFill::BoundFailed);
        }
        ASSERT_EQ(filled, ChunkedFill::Filled);  // the current path reaches the end cell
        seen.matched += report.matched;
        seen.fellBack += report.fellBack;
        seen.atOnce += report.atOnce;
        seen.afterwards += std::min(c.chunks, runs.lastPlane() + 1) - 1 - report.atOnce;
        if (c.snapshots == 0 && c.chunks > 1 && runs.lastPlane() > 0) {
            EXPECT_GT(report.fellBack, 0);
        }
        if (!one.holds) continue;
        ASSERT_EQ(trace.codes.size(), one.trace.codes.size());
        ASSERT_EQ(reachable.size(), one.trace.codes.size());
        for (std::size_t i = 0; i < reachable.size(); ++i)
            for (int s = XYZ; s <= Z; ++s) {
                if (!(reachable[i] >> s & 1)) continue;
                const int mask = s == XYZ ? 7 : 3;
                ASSERT_EQ(trace.codes[i] >> TRACE_SHIFT[s] & mask, one.trace.codes[i] >> TRACE_SHIFT[s] & mask)
                    << "cell " << i << ", state " << s;
            }
        const int endState = endStateOf(one.end);
        ASSERT_EQ(endStateOf(end), endState);
        bool okOne = false, okChunks = false, okPieces = false;
        const Columns walkOne = walkTrace(one.trace, runs, endState, ws, okOne);
        const Columns walkChunks = walkTrace(trace, runs, endState, ws, okChunks);
        EXPECT_EQ(okChunks, okOne);
        EXPECT_TRUE(walkChunks == walkOne) << "the walks differ";
        // The walk in as many pieces at once, as a window filled in chunks is.
        const Columns walkPieces = walkTrace(trace, runs, endState, ws, points, &pool, c.chunks, okPieces);
        EXPECT_EQ(okPieces, okOne);
        EXPECT_TRUE(walkPieces == walkOne) << "the walk in pieces differs";
        // Where every chunk was proven by the continuation before it, the
        // pieces walked during the fill give the walk.
        if (report.matched != atOnce.pieces() - 1) continue;
        ++seen.walkedAtOnce;
        bool okAtOnce = false;
        const Columns walkAtOnce = atOnce.join(&pool, endState, okAtOnce);
        EXPECT_EQ(okAtOnce, okOne);
        EXPECT_TRUE(walkAtOnce == walkOne) << "the walk of the pieces walked during the fill differs";
    }
}

// With `serialCases`, those cases again on one thread: the chunks are filled
// one after another, so every continuation runs after them all.
void checkWindow(Workspace& ws, const WindowBlock (&windows)[3], int columns, ThreadPool& pool,
                 const std::vector<Case>& cases, Seen& seen, const std::vector<Case>& serialCases = {}) {
    const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
    const ShellRuns runs(w.points, ws.lengths, ws.settings.radius, false);
    const ShellRuns virtualRuns(w.points, ws.lengths, ws.settings.radius, true);
    const WindowScorers scorers(ws, KernelIsa::Auto);
    std::vector<std::uint8_t> reachable;
    const OnePass wide = fillOnePass<std::int64_t>(scorers, runs, virtualRuns, &reachable);
    ASSERT_TRUE(wide.holds);
    checkChunks<std::int32_t>(ws, scorers, runs, virtualRuns, w.points, reachable, pool, cases, seen);
    checkChunks<std::int64_t>(ws, scorers, runs, virtualRuns, w.points, reachable, pool, cases, seen);
    if (serialCases.empty()) return;
    ThreadPool serial(1);
    Seen alone;
    checkChunks<std::int32_t>(ws, scorers, runs, virtualRuns, w.points, reachable, serial, serialCases, alone);
    EXPECT_EQ(alone.atOnce, 0);
    seen.matched += alone.matched;
    seen.fellBack += alone.fellBack;
    seen.walkedAtOnce += alone.walkedAtOnce;
    seen.afterwards += alone.afterwards;
}

// Three groups of related rows over `columns` columns, `rows[g]` in group g.
void relatedWindow(std::mt19937& rng, int columns, const int (&rows)[3], WindowBlock (&windows)[3]) {
    std::string root(static_cast<std::size_t>(columns), 'A');
    for (char& c : root) c = "ACGT"[rng() % 4];
    for (int g = 0; g < 3; ++g) windows[g] = reference::makeWindow(relatedRows(rng, root, rows[g]));
}

WindowBlock block(const std::vector<std::string>& rows) {
    return rows.empty() ? WindowBlock() : reference::makeWindow(rows);
}

}  // namespace

// Random windows of up to 400 columns at radii 1 to 8, both gap
// accountings, cut into 2 to 9 chunks, into chunks of 10 to 30 planes
// (about what a start takes to be forgotten: some chunks are proven by the
// filler before, others filled again by an earlier one) and into chunks of
// two planes (far shorter), with snapshots of every one of a chunk's first
// planes, of one plane in every 2 to 8 (the continuation compares at those
// planes only), with one (a continuation that matches at its first planes or
// never) and with none (every chunk filled again by the first filler).
TEST(ThreadsChunkedFill, EqualsTheOnePassFillOnRandomWindows) {
    std::mt19937 rng(909);
    ThreadPool pool(4);
    RunSettings settings{scaledScores(1), 0};
    Workspace ws(settings);
    Seen seen;
    for (int trial = 0; trial < RANDOM_WINDOWS; ++trial) {
        settings.radius = 1 + trial % 8;
        settings.exactGaps = trial % 3 == 2;
        const trirefine_test::RandomWindow rw = trirefine_test::randomWindow(rng, 400);
        int columns = 0;
        for (const auto& group : rw.groups)
            if (!group.empty()) columns = static_cast<int>(group[0].size());
        const WindowBlock windows[3] = {block(rw.groups[0]), block(rw.groups[1]), block(rw.groups[2])};
        const std::vector<Case> cases = {{2 + trial % 8, 128},
                                         {std::max(2, columns / 2), CHUNK_SNAPSHOTS, CHUNK_SNAPSHOT_EVERY},
                                         {std::max(2, columns / (10 + trial % 20)), 128},
                                         {std::max(2, columns / (10 + trial % 20)), 40, 1 + trial % 5},
                                         {3, 1},
                                         {4, 1, 1 + trial % 7},
                                         {5, 0}};
        SCOPED_TRACE(::testing::Message() << "trial " << trial << ", radius " << settings.radius << ", "
                                          << columns << " columns");
        checkWindow(ws, windows, columns, pool, cases, seen);
        if (::testing::Test::HasFailure()) return;
    }
    // Both ways of proving a chunk ran, and fills that proved every chunk
    // by the continuations alone.
    EXPECT_GT(seen.matched, 0);
    EXPECT_GT(seen.fellBack, 0);
    EXPECT_GT(seen.walkedAtOnce, 0);
}

// Long windows of related rows, as real groups are, in chunks of hundreds
// of planes and of 36 to 60: HOXD70 as it is (the chunks' starts are
// forgotten within the snapshots, kept of every plane or one in three or
// eight), times 100 (32-bit planes are rebased, at other planes in each
// chunk than in one pass) and times 5000 (the 32-bit bound fails; the 64-bit
// fills still agree). A filler goes on into the next chunk as soon as its
// own is filled, or, on one thread, after every chunk is.
TEST(ThreadsChunkedFill, EqualsTheOnePassFillOnRelatedRows) {
    std::mt19937 rng(31);
    ThreadPool pool(8);
    Seen seen;
    for (const int scale : {1, 100, 5000}) {
        for (const int radius : {2, 5, 10}) {
            SCOPED_TRACE(::testing::Message() << "scale " << scale << ", radius " << radius);
            WindowBlock windows[3];
            relatedWindow(rng, RELATED_COLUMNS, {2, 5, 8}, windows);
            RunSettings settings{scaledScores(scale), radius};
            Workspace ws(settings);
            const std::vector<Case> cases = {{2, CHUNK_SNAPSHOTS, CHUNK_SNAPSHOT_EVERY},
                                             {8, CHUNK_SNAPSHOTS, CHUNK_SNAPSHOT_EVERY},
                                             {16, 4},
                                             {3, 0},
                                             {RELATED_COLUMNS / 15, 128},
                                             {RELATED_COLUMNS / 25, CHUNK_SNAPSHOTS, CHUNK_SNAPSHOT_EVERY},
                                             {RELATED_COLUMNS / 25, 20, 3}};
            checkWindow(ws, windows, RELATED_COLUMNS, pool, cases, seen, {{8, CHUNK_SNAPSHOTS, CHUNK_SNAPSHOT_EVERY}});
            if (::testing::Test::HasFailure()) return;
        }
    }
    EXPECT_GT(seen.matched, 0);
    EXPECT_GT(seen.fellBack, 0);
    EXPECT_GT(seen.walkedAtOnce, 0);
    // Both times of going on into a chunk ran.
    EXPECT_GT(seen.atOnce, 0);
    EXPECT_GT(seen.afterwards, 0);
}

// A plane matches its own snapshot; the same plane filled from a made-up
// start does not at first, and once it does, so does every plane after it.
TEST(ThreadsChunkedFill, SnapshotsMatchUpToAConstantOnly) {
    std::mt19937 rng(77);
    const int columns = 400;
    WindowBlock windows[3];
    relatedWindow(rng, columns, {3, 3, 3}, windows);
    RunSettings settings{scaledScores(1), 4};
    Workspace ws(settings);
    const reference::PreparedWindow w = reference::prepareWindow(ws, windows, columns);
    const ShellRuns runs(w.points, ws.lengths, settings.radius, false);
    const ShellRuns virtualRuns(w.points, ws.lengths, settings.radius, true);
    const WindowScorers scorers(ws, KernelIsa::Auto);
    TraceMatrix trace;
    buildTraceMatrix(runs, trace);

    const int from = 100, to = runs.lastPlane() + 1;
    ASSERT_GT(to, from + 100);
    PlaneFiller<std::int32_t> truth(scorers, runs, virtualRuns), seeded(scorers, runs, virtualRuns);
    PlaneFiller<std::int32_t>::Snapshots kept;
    for (int x = 0; x < from; ++x) ASSERT_TRUE(truth.fill(x, trace));
    seeded.seed(from);
    int first = -1;  // the first plane of the seeded fill that matches the truth
    for (int x = from; x < to; ++x) {
        ASSERT_TRUE(truth.fill(x, trace));
        ASSERT_TRUE(seeded.fill(x, trace));
        truth.snapshot(x, kept);
        EXPECT_TRUE(truth.matches(x, kept, kept.size() - 1));
        const bool same = seeded.matches(x, kept, kept.size() - 1);
        if (first < 0 && same) first = x;
        // Once matched, every plane after matches.
        if (first >= 0) {
            EXPECT_TRUE(same) << "plane " << x;
        }
    }
    ASSERT_GE(first, from);
    EXPECT_GT(first, from) << "the made-up start matches the truth at once";
}

}  // namespace trirefine
