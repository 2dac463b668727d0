// The plane fill of the recurrence, computed a vector of cells of a row at a
// time.
//
// Pair XY depends on (x, y), pair XZ on (x, z) and pair YZ on (y, z): XY is
// computed per row, XZ per plane over the z values the plane uses, and YZ
// once per (y, z) of the window, kept while y stays within the planes' y
// ranges. Six states of a cell read only row y - 1 of the plane and plane
// x - 1, so a row computes them for a vector of consecutive z at once; state
// Z, which reads the cell before it in the row, follows by a prefix scan over
// the same cells. The planes keep each state's scores side by side over z.
//
// A plane is laid out over the virtual shell, but where its rows are long
// only its halo (the stored cells outside the shell) is set to the
// unreachable value: the fill writes every shell cell before anything reads
// it.
//
// Scores are 64-bit (PlaneFiller<std::int64_t>), with values and trace codes
// equal to those of the straightforward fill that the tests keep
// (tests/support/straightforward_fill.h), or 32-bit (PlaneFiller<std::int32_t>). The
// 32-bit fill keeps each plane's scores relative to an offset (a cell reads
// only its own plane and the one before, which share the offset while the
// plane is filled, so it changes no comparison) and raises every value below
// one unreachable value to it. From the plane's pair terms and extent it
// bounds how far values can move within the plane, and while it fills the
// plane it checks that the reachable values kept clear of the ceiling that
// this puts on the unreachable ones. Where both hold, every reachable cell
// gets the value and the trace code of the 64-bit fill, and every cell that
// no alignment reaches stays below the ceiling (its code is then of no use
// to anyone). Where either fails, fill() returns false and the window must
// be filled again with 64-bit scores.
//
// Several fillers can share one window (the pair scorers, the planes in
// flight and the YZ rows), each with its own per-plane scratch, so that
// consecutive planes are filled at once: see plane_pipeline.h, which
// orchestrates them. The pair scorers are then read by every task at once.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "realign/kernel_choice.h"
#include "realign/pair_scorer.h"
#include "realign/recurrence.h"
#include "realign/shell_runs.h"
#include "realign/trace_matrix.h"
#include "realign/window_scorers.h"
#include "realign/workspace.h"

namespace trirefine {

template <typename Score>
class PlanePipeline;

// An allocator of storage on cache-line boundaries: a plane's vector stores
// from its first cell on then never straddle two lines.
template <typename T>
struct LineAligned {
    using value_type = T;
    static constexpr std::align_val_t LINE{64};
    LineAligned() = default;
    template <typename U>
    LineAligned(const LineAligned<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(::operator new(n * sizeof(T), LINE)); }
    void deallocate(T* p, std::size_t) { ::operator delete(p, LINE); }
    template <typename U>
    bool operator==(const LineAligned<U>&) const { return true; }
    template <typename U>
    bool operator!=(const LineAligned<U>&) const { return false; }
};

template <typename Score>
class PlaneFiller {
public:
    // The workspace's profiles and lengths must be those of the window.
    PlaneFiller(const Workspace& ws, const ShellRuns& shell, const ShellRuns& virtualShell,
                KernelIsa isa = KernelIsa::Auto);
    // With the window's scorers, built already (they must outlive the filler).
    PlaneFiller(const WindowScorers& scorers, const ShellRuns& shell, const ShellRuns& virtualShell,
                KernelIsa isa = KernelIsa::Auto);

    // Builds plane x over the virtual shell and fills its shell cells;
    // planes go in increasing order from 0. False: the 32-bit bound failed.
    bool fill(int x, TraceMatrix& trace);

    // The score of a state at a virtual-shell cell of the last two planes;
    // with 32-bit scores, UNREACHABLE_SCORE for a cell no alignment reaches.
    std::int64_t score(int x, int y, int z, int state) const;
    // 32-bit: how many times a plane's values were moved to a new offset.
    int rebases() const { return rebases_; }

    // Planes' scores set aside, one after another: each state's values
    // over a plane's stored cells, and the value above which one is
    // reachable (the true score of a 32-bit value being value + offset).
    class Snapshots {
    public:
        void reserve(std::size_t values) { values_.reserve(values); }
        std::size_t size() const { return planes_.size(); }

    private:
        friend class PlaneFiller;
        struct Kept {
            std::size_t at;  // its first value: state s's at at + (s - XYZ) x cells
            std::int64_t cells, offset, ceiling;
        };
        std::vector<Kept> planes_;
        std::vector<Score> values_;
    };
    // Makes plane x - 1 (x > 0) a start of the filler's own, in place of
    // the planes before it: every shell cell holds 0 in every state, the
    // stored cells outside the shell are unreachable (32-bit: offset 0, the
    // lowest ceiling). Plane x is filled next.
    void seed(int x);
    // Appends plane x, one of the last two filled, to `into`.
    void snapshot(int x, Snapshots& into) const;
    // Whether plane x, one of the last two filled, equals kept plane k (a
    // plane x too) up to one constant: the same states of the same cells reachable,
    // and every reachable value apart by the same amount. From such a plane
    // on, every plane after it makes the same choices in every reachable
    // cell (a plane reads only the plane before it).
    bool matches(int x, const Snapshots& kept, std::size_t k) const;

    static constexpr int TERMS = 13;     // the fields of PairTerms, in order
    static constexpr int MAX_LANES = 16;  // the widest kernel's lanes

    struct RowArgs;
    struct RowsArgs;
    // The row kernel's vectors: `wide` lanes, or `narrow` for rows that
    // many lanes hold; a row stores whole vectors from its first cell on.
    struct RowStores {
        int wide, narrow;
        std::int64_t cells(int count) const {
            const int lanes = count <= narrow ? narrow : wide;
            return (count + lanes - 1) / lanes * lanes;
        }
    };

private:
    friend class PlanePipeline<Score>;

    struct Plane {
        int ylow = 0;                       // the virtual shell's
        std::vector<std::int64_t> rowBase;  // [y - ylow]: index of (y, 0)
        std::vector<Score, LineAligned<Score>> score[NUM_STATES + 1];
        std::int64_t cells = 0;
        int laidOut = -2;  // the plane laid out in it last (-2: none)
        std::int64_t base(int y) const { return rowBase[static_cast<std::size_t>(y - ylow)]; }
        // 32-bit: a reachable cell's score is its value + offset; every
        // unreachable cell's value is at most ceiling, every reachable one's
        // between low and high (low > high: there is none).
        std::int64_t offset = 0, ceiling = 0, low = 1, high = 0;
        // 32-bit: the least value of a reachable cell; the largest up-step
        // and down-step of the plane's terms, and the longest chain of steps
        // within it (see limits()).
        std::int64_t floor = 0, up = 0, down = 0, steps = 0;
    };
    // Pair terms over a range of z (or of y), one array per term.
    struct TermRow {
        int low = 0;
        PairScorer::Range range{0, 0};  // the smallest and largest term (32-bit only)
        Score* at[TERMS] = {};  // term t of entry k at at[t][k]
        void assign(const PairScorer& scorer, int a, int zlow, int zhigh);
        // This row and `second` at once, for the same row a of two scorers'
        // A (see PairScorer::terms).
        void assign(int a, const PairScorer& scorer, int zlow, int zhigh, TermRow& second,
                    const PairScorer& secondScorer, int low2, int high2);
        TermRow() = default;
        TermRow(const TermRow&) : TermRow() {}  // (the pointers are into its own storage)
        TermRow& operator=(const TermRow&) = delete;
        std::size_t stride() const { return stride_; }  // at[t] = at[0] + t x stride()

    private:
        void reserve(int zlow, int zhigh);  // sets low and room for the terms
        std::vector<Score, LineAligned<Score>> terms_;  // term t at t x stride_ on
        std::size_t stride_ = 0;
    };

    // What the fillers of one window share: the pair scorers, the planes in
    // flight (plane x in slot (x + 1) mod slots; two for one filler) and the
    // ring of YZ rows.
    struct Window {
        // With scorers of its own, or with the caller's.
        Window(const Workspace& ws, KernelIsa isa);
        explicit Window(const WindowScorers& scorers);
        std::unique_ptr<WindowScorers> own;
        const WindowScorers& scorers;
        std::vector<Plane> planes;
        std::vector<TermRow> ring;
        std::vector<int> ringRow;  // the y each ring slot holds, -1 when none
    };
    // A filler of the same window as `other`, for another task.
    explicit PlaneFiller(const PlaneFiller& other);
    PlaneFiller(std::shared_ptr<Window> window, const ShellRuns& shell, const ShellRuns& virtualShell, KernelIsa isa);

    Plane& plane(int x) { return planes_[slot(x)]; }
    const Plane& plane(int x) const { return planes_[slot(x)]; }
    // Plane x's slot, (x + 1) mod the slots: without a division for the two
    // slots of one filler, which takes it several times a plane.
    std::size_t slot(int x) const {
        const std::size_t slots = planes_.size(), k = static_cast<std::size_t>(x + 1);
        return slots == 2 ? k & 1 : k % slots;
    }
    // The ring holds the YZ rows that `tasks` planes filled at once use.
    void sizeRing(int tasks);

    // A plane in steps: prepare() lays it out and computes its XZ and XY
    // terms; start() its YZ rows (the ring) and (32-bit) its limits and
    // offset (false: beyond 32 bits); row(k) fills its k-th shell row; finish() checks its
    // values (false: the 32-bit bound failed). fill() adds the check that
    // the plane before holds values within the plane's limits, rebasing it
    // where they do not (fits(), rebase()).
    void prepare(int x);
    bool start(int x);
    void row(int x, int k, TraceMatrix& trace);
    bool finish(int x);
    int rows(int x) const { return shell_.yhigh(x) - shell_.ylow(x) + 1; }
    // For the plane x that start() set up last: row k reads cells of plane
    // x - 1 up to this index (vector loads reach past a row's end); once it
    // is filled, the cells of plane x below settled(k) are final.
    std::int64_t reach(int k) const;
    std::int64_t settled(int k) const;

    void allocate(int x);
    // The shell's rows of plane x (x >= 0) into zlo_, zhi_ and rowCodes_.
    void layOutShellRows(int x);
    const TermRow& yzRow(int y, std::size_t slot);  // slot: y mod the ring's size
    // Rows from..to - 1 of plane x (counted from the shell's ylow(x)), once
    // its terms and bounds are set.
    void fillRows(int x, int from, int to, TraceMatrix& trace);
    bool limits(int x, std::int64_t up, std::int64_t down);
    void inherit(int x);
    bool fits(int x) const;
    void rebase(Plane& plane);

    const ShellRuns& shell_;
    const ShellRuns& virtualShell_;
    void (*rowsKernel_)(const RowsArgs&);
    RowStores rowStores_;
    // Sets ranges of a plane's cells, every state.
    void (*setKernel_)(Score* const*, const std::int64_t*, int, Score);
    std::shared_ptr<Window> window_;
    const PairScorer& xyScorer_;
    const PairScorer& xzScorer_;
    const PairScorer& yzScorer_;
    std::vector<Plane>& planes_;
    std::vector<TermRow>& ring_;
    std::vector<int>& ringRow_;
    TermRow xz_;
    TermRow xy_;                      // a plane's XY terms, by row
    std::int64_t xyLeast_ = 0, xyMost_ = 0;  // their range (32-bit only)
    std::vector<const TermRow*> yz_;  // a plane's YZ rows
    std::vector<int> zlo_, zhi_;      // a plane's shell rows (layOutShellRows()), the first shellRows_
    std::size_t shellRows_ = 0;
    int shellX_ = -1;                 // the plane they are of (-1: none)
    int zmin_ = 0, zmax_ = 0;         // their z hull
    std::vector<std::int64_t> rowCodes_;  // [k]: where shell row k's codes start in its plane
    std::vector<std::int64_t> halo_;  // the ranges of its halo (allocate())
    int rebases_ = 0;
    int slotY_ = 0;          // the ylo of the plane start() took last
    std::size_t slot_ = 0;   // and its ring slot (0 mod any size)
    // Set by prepare() and start() for the plane being filled: the plane, the
    // plane before, each state's scores of both, and the shell's ylow.
    Plane* cur_ = nullptr;
    const Plane* prev_ = nullptr;
    Score* curAt_[NUM_STATES + 1] = {};
    const Score* prevAt_[NUM_STATES + 1] = {};
    int ylo_ = 0;
};

extern template class PlaneFiller<std::int32_t>;
extern template class PlaneFiller<std::int64_t>;

}  // namespace trirefine
