#include "realign/compaction.h"

#include <algorithm>

namespace trirefine {

std::vector<char> keptColumns(const WindowBlock& window, int count, int columns) {
    const int real = std::max(0, std::min(columns, WINDOW_SIZE));
    std::vector<char> kept(static_cast<std::size_t>(real), 0);
    for (int k = 0; k < count; ++k) {
        const char* row = window[k].data();
        for (int j = 0; j < real; ++j) kept[static_cast<std::size_t>(j)] |= row[j] != '-';
    }
    return kept;
}

void computeCopyMultiAlign(const WindowBlock& window, CompactBlock& compacted, int count,
                           int columns, int& outLength) {
    std::vector<char> kept;
    compactRows(window, compacted, count, columns, nullptr, kept, outLength);
}

void compactRows(const WindowBlock& window, CompactBlock& compacted, int count, int columns,
                 std::vector<int>* written, std::vector<char>& kept, int& outLength) {
    kept = keptColumns(window, count, columns);
    std::vector<int> keptIndex;
    for (std::size_t j = 0; j < kept.size(); ++j)
        if (kept[j]) keptIndex.push_back(static_cast<int>(j));
    const int length = static_cast<int>(keptIndex.size());
    for (int k = 0; k < count; ++k) {
        const char* in = window[k].data();
        char* out = compacted[k].data();
        for (int p = 0; p < length; ++p) out[p + 1] = in[keptIndex[static_cast<std::size_t>(p)]];
        if (written) {
            int& last = (*written)[static_cast<std::size_t>(k)];
            if (last > length) std::fill(out + length + 1, out + last + 1, '\0');
            last = length;
        }
        out[GAP_COLUMN] = '-';
    }
    outLength = length;
}

void computePoints(const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, const std::array<int, 3>& numSeqs, int columns,
                   Path& points) {
    const WindowBlock* windows[3] = {&window0, &window1, &window2};
    std::array<std::vector<char>, 3> kept;
    for (std::size_t g = 0; g < 3; ++g) kept[g] = keptColumns(*windows[g], numSeqs[g], columns);
    pathFromKeptColumns(kept, points);
}

void pathFromKeptColumns(const std::array<std::vector<char>, 3>& kept, Path& points) {
    for (std::size_t g = 0; g < 3; ++g) {
        std::vector<int>& p = points[g];
        p.assign(WINDOW_SIZE + 1, 0);
        for (std::size_t i = 0; i < WINDOW_SIZE; ++i)
            p[i + 1] = p[i] + (i < kept[g].size() && kept[g][i]);
    }
}

CompactBlock makeCompactBlock(int rows) {
    return CompactBlock(static_cast<std::size_t>(std::max(rows, 0)), SafeVector<char>(COMPACT_ROW_SIZE, '\0'));
}

}  // namespace trirefine
