#include "driver/windows.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>

#include "realign/multi_align.h"

namespace trirefine {

WindowWorkers::WindowWorkers(const RunSettings& settings, int threads, std::int64_t memoryLimit)
    : settings_(settings), pool_(threads), memory_(memoryLimit) {}

Workspace& WindowWorkers::workspace(int i) {
    while (static_cast<int>(workspaces_.size()) <= i) workspaces_.push_back(std::make_unique<Workspace>(settings_));
    return *workspaces_[static_cast<std::size_t>(i)];
}

namespace {

using GroupBlocks = std::array<WindowBlock, 3>;

// The realigned windows of a node, appended to the new alignment in window
// order as they come in, whichever order they finish in.
class OrderedAppend {
public:
    OrderedAppend(const SafeVector<int>* const (&groups)[3], int windows, AlignmentRows& next)
        : groups_(groups), waiting_(static_cast<std::size_t>(windows)), ready_(static_cast<std::size_t>(windows), 0),
          next_(next) {}

    void add(int w, GroupBlocks& results) {
        std::lock_guard<std::mutex> lock(mutex_);
        std::swap(waiting_[static_cast<std::size_t>(w)], results);
        ready_[static_cast<std::size_t>(w)] = 1;
        for (; appended_ < static_cast<int>(ready_.size()) && ready_[static_cast<std::size_t>(appended_)]; ++appended_)
            append(waiting_[static_cast<std::size_t>(appended_)]);
    }

private:
    // Each result row holds its window last column first.
    void append(GroupBlocks& results) {
        for (int g = 0; g < 3; ++g) {
            for (int i = 0; i < static_cast<int>(groups_[g]->size()); ++i) {
                SafeVector<char>& row = results[static_cast<std::size_t>(g)][i];
                next_[(*groups_[g])[i]].append(row.rbegin(), row.rend());
                row = SafeVector<char>();
            }
        }
    }

    const SafeVector<int>* const (&groups_)[3];
    std::vector<GroupBlocks> waiting_;
    std::vector<char> ready_;
    int appended_ = 0;
    AlignmentRows& next_;
    std::mutex mutex_;
};

}  // namespace

void realignNode(WindowWorkers& workers, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next) {
    const SafeVector<int>* const groups[3] = {&group0, &group1, &group2};
    const int length = current.size() == 0 ? 0 : static_cast<int>(current[0].size());
    // Every full window, then the remainder (possibly no column at all).
    const int windows = length / WINDOW_SIZE + 1;
    // Window rows hold the real columns only; the realigner treats the rest
    // of the window as '-' filler, which it drops again.
    const int width = std::min(length, WINDOW_SIZE);

    const int concurrent = std::min(workers.threads(), windows);
    const WindowResources lent{&workers.pool(), std::max(1, workers.threads() / concurrent), &workers.memory()};
    const NodeGroups sizes{static_cast<int>(group0.size()), static_cast<int>(group1.size()),
                           static_cast<int>(group2.size())};
    for (int k = 0; k < concurrent; ++k) {
        Workspace& ws = workers.workspace(k);
        ws.node() = sizes;
        ws.resources = lent;
    }

    OrderedAppend joined(groups, windows, next);
    std::atomic<int> nextWindow{0};
    // A window that fails stops the node. Windows are taken in order, so
    // every window before it runs to its end, and the failure reported is
    // that of the first failing window, as when they run one by one.
    std::mutex failureMutex;
    int failedWindow = windows;
    std::exception_ptr failure;
    workers.pool().parallelFor(concurrent, [&](int k) {
        Workspace& ws = workers.workspace(k);
        GroupBlocks blocks, results;
        for (int g = 0; g < 3; ++g)
            blocks[static_cast<std::size_t>(g)] =
                WindowBlock(groups[g]->size(), SafeVector<char>(static_cast<std::size_t>(width), '\0'));
        for (int w; (w = nextWindow.fetch_add(1)) < windows;) {
            {
                std::lock_guard<std::mutex> lock(failureMutex);
                if (failedWindow < w) return;
            }
            try {
                const int start = w * WINDOW_SIZE;
                const int columns = std::min(WINDOW_SIZE, length - start);
                for (int g = 0; g < 3 && columns > 0; ++g)
                    for (int i = 0; i < static_cast<int>(groups[g]->size()); ++i)
                        std::memcpy(blocks[static_cast<std::size_t>(g)][i].data(),
                                    current[(*groups[g])[i]].data() + start, static_cast<std::size_t>(columns));
                for (int g = 0; g < 3; ++g)
                    results[static_cast<std::size_t>(g)] = WindowBlock(groups[g]->size(), SafeVector<char>());
                MultiAlignOpt(ws, blocks[0], blocks[1], blocks[2], columns, results[0], results[1], results[2]);
                joined.add(w, results);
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
