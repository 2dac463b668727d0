/*
 * Drops the window columns in which a group's rows all hold '-', and maps window positions to
 * positions among the columns left. keptColumns flags the columns that stay; the copy packs them
 * together, while the path functions turn the same flags into running counts. No state is kept
 * between calls.
 */
#include "realign/compaction.h"

#include <algorithm>

namespace trirefine {

std::vector<char> keptColumns(const WindowBlock& window, int count, int columns) {
    // A negative width gives no columns; one above WINDOW_SIZE is cut to it.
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
    const std::vector<char> kept = keptColumns(window, count, columns);
    // Kept columns are numbered from 1, so index 0 is not written, and next ends one past the
    // last.
    int next = 1;
    for (std::size_t j = 0; j < kept.size(); ++j) {
        if (!kept[j]) continue;
        for (int k = 0; k < count; ++k) compacted[k][next] = window[k][static_cast<int>(j)];
        ++next;
    }
    for (int k = 0; k < count; ++k) compacted[k][GAP_COLUMN] = '-';
    outLength = next - 1;
}

void computePoints(const WindowBlock& window0, const WindowBlock& window1,
                   const WindowBlock& window2, const std::array<int, 3>& numSeqs, int columns,
                   Path& points) {
    const WindowBlock* windows[3] = {&window0, &window1, &window2};
    std::array<std::vector<char>, 3> kept;
    for (std::size_t g = 0; g < 3; ++g) kept[g] = keptColumns(*windows[g], numSeqs[g], columns);
    // Each path gets at least its leading 0, so p.back() below is valid even with no columns.
    pathFromKeptColumns(kept[0], kept[1], kept[2], points);
    // The filler columns repeat the end point.
    for (std::vector<int>& p : points) p.resize(WINDOW_SIZE + 1, p.back());
}

void pathFromKeptColumns(const std::vector<char>& kept0, const std::vector<char>& kept1,
                         const std::vector<char>& kept2, Path& points) {
    const std::vector<char>* kept[3] = {&kept0, &kept1, &kept2};
    for (std::size_t g = 0; g < 3; ++g) {
        std::vector<int>& p = points[g];
        const std::vector<char>& k = *kept[g];
        const std::size_t real = std::min<std::size_t>(k.size(), WINDOW_SIZE);
        p.resize(real + 1);
        p[0] = 0;
        // p[i] counts the kept columns before window column i: flags 1, 0, 1 give 0, 1, 1, 2.
        for (std::size_t i = 0; i < real; ++i) p[i + 1] = p[i] + (k[i] != 0);
    }
}

CompactBlock makeCompactBlock(int rows) {
    // Without the clamp a negative count would wrap to a huge size_t.
    return CompactBlock(static_cast<std::size_t>(std::max(rows, 0)), SafeVector<char>(COMPACT_ROW_SIZE, '\0'));
}

}  // namespace trirefine
