// Sum-of-pairs score of an alignment, to compare refinements with their input
// (for instance on the inputs bench/divergent_input.py writes):
//
//   trirefine_sp ALIGNMENT SCORING
//
// Over every pair of records, columns where both hold '-' are left out; a
// pair of residue letters scores its matrix entry (other characters score
// 0); every column where one of the two holds '-' scores the gap extension
// value, and every run of such columns with the gap on the same side scores
// the gap opening value once more (taken as twice the halved value the
// realigner uses, so an odd opening value counts one less).
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "io/alignment_reader.h"
#include "io/scoring_reader.h"

using namespace trirefine;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " ALIGNMENT SCORING\n";
        return 2;
    }
    std::ifstream alnFile(argv[1], std::ios::binary), scoringFile(argv[2]);
    if (!alnFile || !scoringFile) {
        std::cerr << "cannot open the input files\n";
        return 2;
    }
    std::ostringstream quiet;
    const MultiSequence aln = readAlignment(alnFile, quiet);
    const PairScores scores = initScores(scoringFile);
    const std::int64_t open = 2 * std::int64_t{scores[CODE_A][CODE_OPEN]};
    const std::int64_t extend = scores[CODE_A][CODE_EXTEND];

    const int gapCode = 5, otherCode = 6;
    std::vector<std::vector<int>> codes;
    for (const Sequence& s : aln.sequences) {
        std::vector<int> row;
        for (int i = 1; i <= s.length; ++i) {
            switch (s.data[i]) {
            case 'A': row.push_back(CODE_A); break;
            case 'C': row.push_back(CODE_C); break;
            case 'G': row.push_back(CODE_G); break;
            case 'T': row.push_back(CODE_T); break;
            case 'N': row.push_back(CODE_N); break;
            case '-': row.push_back(gapCode); break;
            default: row.push_back(otherCode);
            }
        }
        codes.push_back(row);
    }
    std::int64_t substitutions = 0, gapColumns = 0, gapRuns = 0;
    for (std::size_t s = 0; s < codes.size(); ++s)
        for (std::size_t t = s + 1; t < codes.size(); ++t) {
            int side = 0;  // 1: the gap is in s, 2: in t, 0: no gap
            for (std::size_t c = 0; c < codes[s].size(); ++c) {
                const int a = codes[s][c], b = codes[t][c];
                if (a == gapCode && b == gapCode) continue;
                if (a != gapCode && b != gapCode) {
                    if (a < gapCode && b < gapCode) substitutions += scores[static_cast<std::size_t>(a)][static_cast<std::size_t>(b)];
                    side = 0;
                    continue;
                }
                const int now = a == gapCode ? 1 : 2;
                ++gapColumns;
                if (side != now) ++gapRuns;
                side = now;
            }
        }
    const std::int64_t sp = substitutions + open * gapRuns + extend * gapColumns;
    std::cout << "sequences " << codes.size() << " columns " << (codes.empty() ? 0 : codes[0].size()) << "\n"
              << "SP " << sp << " (substitutions " << substitutions << ", gap runs " << gapRuns
              << ", gap columns " << gapColumns << ")\n";
    return 0;
}
