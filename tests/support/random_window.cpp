#include "support/random_window.h"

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
        const int groups = percent(rng) < 5 ? 0 : 1 + percent(rng) % 7;  // bit g: group g has a residue
        for (int g = 0; g < 3; ++g) {
            std::vector<std::string>& group = w.groups[g];
            if ((groups >> g & 1) == 0 || group.empty()) continue;
            for (std::string& row : group) {
                const int p = percent(rng);
                if (p >= gapRate) row[static_cast<std::size_t>(c)] = p >= 97 ? 'x' : residues[percent(rng) % 5];
            }
            std::string& some = group[static_cast<std::size_t>(percent(rng)) % group.size()];
            if (some[static_cast<std::size_t>(c)] == '-') some[static_cast<std::size_t>(c)] = residues[percent(rng) % 5];
        }
    }
    return w;
}

}  // namespace trirefine_test

}  // namespace trirefine
