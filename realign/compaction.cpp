#include "realign/compaction.h"

#include <algorithm>

std::vector<char> keptColumns(const WindowBlock& window, int count, int columns) {
    std::vector<char> kept(WINDOW_SIZE, 0);
    const int real = std::min(columns, WINDOW_SIZE);
    for (int k = 0; k < count; ++k) {
        const char* row = window[k].data();
        for (int j = 0; j < real; ++j) kept[static_cast<std::size_t>(j)] |= row[j] != '-';
    }
    return kept;
}

void computeCopyMultiAlign(const WindowBlock& window, CompactBlock& compacted, int count,
                           int columns, int& outLength) {
    const std::vector<char> kept = keptColumns(window, count, columns);
    std::vector<int> keptIndex;
    for (int j = 0; j < WINDOW_SIZE; ++j)
        if (kept[static_cast<std::size_t>(j)]) keptIndex.push_back(j);
    for (int k = 0; k < count; ++k) {
        const char* in = window[k].data();
        char* out = compacted[k].data();
        for (std::size_t p = 0; p < keptIndex.size(); ++p) out[p + 1] = in[keptIndex[p]];
        out[GAP_COLUMN] = '-';
    }
    outLength = static_cast<int>(keptIndex.size());
}

void computePoints(const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, const std::array<int, 3>& numSeqs, int columns,
                   Path& points) {
    const WindowBlock* windows[3] = {&window0, &window1, &window2};
    for (int g = 0; g < 3; ++g) {
        const std::vector<char> kept = keptColumns(*windows[g], numSeqs[static_cast<std::size_t>(g)], columns);
        std::vector<int>& p = points[static_cast<std::size_t>(g)];
        p.assign(WINDOW_SIZE + 1, 0);
        for (int i = 0; i < WINDOW_SIZE; ++i)
            p[static_cast<std::size_t>(i) + 1] = p[static_cast<std::size_t>(i)] + kept[static_cast<std::size_t>(i)];
    }
}

CompactBlock makeCompactBlock(int rows) {
    return CompactBlock(static_cast<std::size_t>(std::max(rows, 0)), SafeVector<char>(COMPACT_ROW_SIZE, '\0'));
}
