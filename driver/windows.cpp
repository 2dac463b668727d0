#include "driver/windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <mutex>
#include <vector>

#include "realign/multi_align.h"

namespace trirefine {

WindowWorkers::WindowWorkers(const RunSettings& settings, int threads, std::int64_t memoryLimit)
    : settings_(settings), pool_(threads), memory_(memoryLimit), lanes_(static_cast<std::size_t>(pool_.threads())) {}

Workspace& WindowWorkers::workspace(int i, int lane) {
    std::vector<std::unique_ptr<Workspace>>& workspaces = lanes_[static_cast<std::size_t>(lane)];
    while (static_cast<int>(workspaces.size()) <= i) workspaces.push_back(std::make_unique<Workspace>(settings_));
    return *workspaces[static_cast<std::size_t>(i)];
}

namespace {

// The realigned rows of one window, by group and member.
using WindowRows = std::array<std::vector<SafeVector<char>>, 3>;

// The realigned windows of a node, appended to the new alignment in window
// order as they come in, whichever order they finish in.
class OrderedAppend {
public:
    OrderedAppend(const RowOutputs& next, int windows)
        : next_(next), waiting_(static_cast<std::size_t>(windows)), ready_(static_cast<std::size_t>(windows), 0) {}

    void add(int w, WindowRows& rows) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(waiting_[static_cast<std::size_t>(w)], rows);
        ready_[static_cast<std::size_t>(w)] = 1;
        for (; appended_ < static_cast<int>(ready_.size()) && ready_[static_cast<std::size_t>(appended_)]; ++appended_) {
            WindowRows& done = waiting_[static_cast<std::size_t>(appended_)];
            for (std::size_t g = 0; g < 3; ++g)
                for (std::size_t i = 0; i < done[g].size(); ++i) {
                    next_[g][i]->append(done[g][i].begin(), done[g][i].end());
                    done[g][i] = SafeVector<char>();
                }
        }
    }

private:
    const RowOutputs& next_;
    std::vector<WindowRows> waiting_;
    std::vector<char> ready_;
    int appended_ = 0;
    std::mutex mutex_;
};

}  // namespace

void realignNode(WindowWorkers& workers, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow, const NodeShare& share) {
    const SafeVector<int>* const groups[3] = {&group0, &group1, &group2};
    const int length = current.size() == 0 ? 0 : static_cast<int>(current[0].size());
    // Every full window, then the remainder (possibly no column at all).
    const int windows = length / WINDOW_SIZE + 1;
    RowOutputs out;
    for (std::size_t g = 0; g < 3; ++g)
        for (int s : *groups[g]) out[g].push_back(&next[s]);

    const int threads = share.threads > 0 ? std::min(share.threads, workers.threads()) : workers.threads();
    const int concurrent = std::min(threads, windows);
    // Threads left over go to the windows' fills. Each fill may take all of
    // them, so that the spare threads, and the thread of a window that ends
    // early, join whichever fills are still running. With none left over, a
    // fill stays on its window's thread: split among threads that are all
    // busy with windows, it would cost more than it gains; but a fill in
    // chunks, whose chunks never wait for one another, is cut for them all.
    const int fillThreads = threads > concurrent ? threads : 1;
    const WindowResources lent{&workers.pool(), fillThreads, &workers.memory(), threads};
    const NodeGroups sizes{static_cast<int>(group0.size()), static_cast<int>(group1.size()),
                           static_cast<int>(group2.size())};
    for (int k = 0; k < concurrent; ++k) {
        Workspace& ws = workers.workspace(k, share.lane);
        ws.node() = sizes;
        ws.resources = lent;
    }

    // The realigner reads each window straight from the current rows; it
    // treats the columns past the window's real ones as '-' filler, which it
    // drops again. One window at a time extends the new rows directly;
    // windows realigned at once extend rows of their own, joined in order.
    OrderedAppend joined(out, windows);
    // Worker k takes window k first, then the next window nobody has taken:
    // the windows of every node go to the workspaces in the same way, so the
    // tables that a full window fills are held by one workspace, not by
    // whichever took it node after node.
    std::atomic<int> nextWindow{concurrent};
    // A window that fails stops the node. Windows are taken in order, so
    // every window before it runs to its end, and the failure reported is
    // that of the first failing window, as when they run one by one.
    std::mutex failureMutex;
    int failedWindow = windows;
    std::exception_ptr failure;
    workers.pool().parallelFor(concurrent, [&](int k) {
        Workspace& ws = workers.workspace(k, share.lane);
        std::array<std::vector<const char*>, 3> rows;
        for (std::size_t g = 0; g < 3; ++g) rows[g].resize(groups[g]->size());
        for (int w = k; w < windows; w = nextWindow.fetch_add(1)) {
            {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (failedWindow < w) return;
                if (share.abandon && share.abandon->load(std::memory_order_relaxed)) return;
                if (onWindow) onWindow(w, windows);
            }
            try {
                const int start = w * WINDOW_SIZE;
                const int columns = std::min(WINDOW_SIZE, length - start);
                std::array<GroupWindow, 3> window;
                for (std::size_t g = 0; g < 3; ++g) {
                    for (std::size_t i = 0; i < rows[g].size(); ++i)
                        rows[g][i] = current[(*groups[g])[static_cast<int>(i)]].data() + (columns > 0 ? start : 0);
                    window[g] = GroupWindow{rows[g].data(), static_cast<int>(rows[g].size()), columns};
                }
                if (concurrent == 1) {
                    realignWindow(ws, window, out);
                } else {
                    WindowRows own;
                    RowOutputs ownOut;
                    for (std::size_t g = 0; g < 3; ++g) {
                        own[g].resize(groups[g]->size());
                        for (SafeVector<char>& row : own[g]) ownOut[g].push_back(&row);
                    }
                    realignWindow(ws, window, ownOut);
                    joined.add(w, own);
                }
            } catch (...) {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (w < failedWindow) {
                    failedWindow = w;
                    failure = std::current_exception();
                }
                return;
            }
        }
    });
    if (failure) std::rethrow_exception(failure);
}

}  // namespace trirefine
