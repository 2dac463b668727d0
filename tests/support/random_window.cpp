/*
 * Builds seeded test input, so the same generator state gives the same data again. Windows are
 * filled column by column after the group sizes are drawn, and related rows are mutated letter by
 * letter from one root. Score tables are printed as text and read back through initScores, so
 * tests use the same reader as a scoring file.
 */
#include "support/random_window.h"

#include <sstream>

#include "io/scoring_reader.h"

namespace trirefine {

namespace trirefine_test {

RandomWindow randomWindow(std::mt19937& rng, int maxColumns) {
    RandomWindow w;
    const int columns = std::uniform_int_distribution<int>(0, maxColumns)(rng);
    const char* residues = "ACGTN";
    std::uniform_int_distribution<int> percent(0, 99);
    for (auto& group : w.groups) {
        const int rows = std::uniform_int_distribution<int>(0, 4)(rng);
        group.assign(static_cast<std::size_t>(rows), std::string(static_cast<std::size_t>(columns), '-'));
    }
    const int gapRate = std::uniform_int_distribution<int>(10, 60)(rng);
    for (int c = 0; c < columns; ++c) {
        // The second draw gives 1 to 7; 5 is binary 101, so groups 0 and 2 get residues and group
        // 1 stays '-'.
        const int groups = percent(rng) < 5 ? 0 : 1 + percent(rng) % 7;  // bit g: group g has a residue
        for (int g = 0; g < 3; ++g) {
            std::vector<std::string>& group = w.groups[g];
            if ((groups >> g & 1) == 0 || group.empty()) continue;
            for (std::string& row : group) {
                const int p = percent(rng);
                if (p >= gapRate) row[static_cast<std::size_t>(c)] = p >= 97 ? 'x' : residues[percent(rng) % 5];
            }
            // Every row may have drawn a gap, so one row is picked and filled if it is still '-'.
            std::string& some = group[static_cast<std::size_t>(percent(rng)) % group.size()];
            if (some[static_cast<std::size_t>(c)] == '-') some[static_cast<std::size_t>(c)] = residues[percent(rng) % 5];
        }
    }
    return w;
}

std::vector<std::string> relatedRows(std::mt19937& rng, const std::string& root, int rows) {
    std::uniform_int_distribution<int> percent(0, 99);
    std::vector<std::string> out;
    for (int r = 0; r < rows; ++r) {
        std::string row = root;
        // The flag flips with a 4% chance per letter and otherwise persists, which makes gaps come
        // in runs.
        bool gap = false;
        for (char& c : row) {
            if (percent(rng) < 4) gap = !gap;
            c = gap ? '-' : percent(rng) < 10 ? "ACGT"[rng() % 4] : c;
        }
        out.push_back(row);
    }
    return out;
}

PairScores scaledScores(int scale) {
    const int m[5][5] = {{91, -114, -31, -123, -44}, {-114, 100, -125, -31, -43}, {-31, -125, 100, -114, -43},
                         {-123, -31, -114, 91, -44}, {-44, -43, -43, -44, -43}};
    std::ostringstream text;
    // With scale 10 the first matrix row reads "A 910 -1140 -310 -1230 -440".
    text << "A C G T N\n";
    for (int i = 0; i < 5; ++i) {
        text << "ACGTN"[i];
        for (int j = 0; j < 5; ++j) text << ' ' << m[i][j] * scale;
        text << '\n';
    }
    text << -400 * scale << '\n' << -30 * scale << '\n';
    std::istringstream in(text.str());
    return initScores(in);
}

}  // namespace trirefine_test

}  // namespace trirefine
