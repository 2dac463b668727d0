#include "driver/windows.h"

#include <algorithm>
#include <cstring>

#include "realign/multi_align.h"

namespace trirefine {

void realignNode(Workspace& ws, const AlignmentRows& current, const SafeVector<int>& group0,
                 const SafeVector<int>& group1, const SafeVector<int>& group2,
                 AlignmentRows& next, const WindowHook& onWindow) {
    const SafeVector<int>* groups[3] = {&group0, &group1, &group2};
    const int length = current.size() == 0 ? 0 : static_cast<int>(current[0].size());
    // Window rows hold the real columns only; the realigner treats the rest
    // of the window as '-' filler, which it drops again.
    const int width = std::min(length, WINDOW_SIZE);
    WindowBlock windows[3], results[3];
    for (int g = 0; g < 3; ++g) {
        windows[g] = WindowBlock(groups[g]->size(), SafeVector<char>(static_cast<std::size_t>(width), '\0'));
        results[g] = WindowBlock(groups[g]->size(), SafeVector<char>());
    }

    // Every full window, then the remainder (possibly no column at all).
    for (int start = 0;; start += WINDOW_SIZE) {
        const int columns = std::min(WINDOW_SIZE, length - start);
        if (onWindow) onWindow(start / WINDOW_SIZE, length / WINDOW_SIZE + 1);
        for (int g = 0; g < 3 && columns > 0; ++g)
            for (int i = 0; i < static_cast<int>(groups[g]->size()); ++i)
                std::memcpy(windows[g][i].data(), current[(*groups[g])[i]].data() + start,
                            static_cast<std::size_t>(columns));
        MultiAlignOpt(ws, windows[0], windows[1], windows[2], columns, results[0], results[1], results[2]);
        for (int g = 0; g < 3; ++g) {
            for (int i = 0; i < static_cast<int>(groups[g]->size()); ++i) {
                SafeVector<char>& row = results[g][i];
                SafeVector<char>& out = next[(*groups[g])[i]];
                out.append(row.rbegin(), row.rend());
                row.clear();
            }
        }
        if (columns < WINDOW_SIZE) break;
    }
}

}  // namespace trirefine
