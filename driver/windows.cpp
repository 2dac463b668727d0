#include "driver/windows.h"

#include <algorithm>
#include <array>
#include <vector>

#include "realign/multi_align.h"

namespace trirefine {

void realignNode(Workspace& ws, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow) {
    const SafeVector<int>* groups[3] = {&group0, &group1, &group2};
    const int length = current.size() == 0 ? 0 : static_cast<int>(current[0].size());
    // The realigner reads each window straight from the current rows and
    // extends the new rows in alignment order; it treats the columns past
    // the window's real ones as '-' filler, which it drops again.
    std::array<std::vector<const char*>, 3> rows;
    RowOutputs out;
    for (std::size_t g = 0; g < 3; ++g) {
        rows[g].resize(groups[g]->size());
        for (int s : *groups[g]) out[g].push_back(&next[s]);
    }

    // Every full window, then the remainder (possibly no column at all).
    for (int start = 0;; start += WINDOW_SIZE) {
        const int columns = std::min(WINDOW_SIZE, length - start);
        if (onWindow) onWindow(start / WINDOW_SIZE, length / WINDOW_SIZE + 1);
        std::array<GroupWindow, 3> windows;
        for (std::size_t g = 0; g < 3; ++g) {
            for (std::size_t i = 0; i < rows[g].size(); ++i)
                rows[g][i] = current[(*groups[g])[static_cast<int>(i)]].data() + (columns > 0 ? start : 0);
            windows[g] = GroupWindow{rows[g].data(), static_cast<int>(rows[g].size()), columns};
        }
        realignWindow(ws, windows, out);
        if (columns < WINDOW_SIZE) break;
    }
}

}  // namespace trirefine
