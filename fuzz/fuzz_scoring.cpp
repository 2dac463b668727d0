// The scoring reader on any bytes: it ends with a table or with its one
// error, and a table always has the fixed gap-event block and the gap values
// in every residue's row and column.
#include <sstream>
#include <string>

#include "core/run_error.h"
#include "fuzz/fuzz_target.h"
#include "io/scoring_reader.h"

using namespace trirefine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    PairScores scores;
    try {
        scores = initScores(in);
    } catch (const RunError&) {
        return 0;
    }
    const std::int32_t fixed[3][3] = {{0, -250, -500}, {-250, 0, -250}, {-500, -250, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) FUZZ_CHECK(scores[CODE_OPEN + i][CODE_OPEN + j] == fixed[i][j]);
    for (int k = CODE_A; k <= CODE_N; ++k) {
        FUZZ_CHECK(scores[CODE_OPEN][k] == scores[CODE_A][CODE_OPEN]);
        FUZZ_CHECK(scores[k][CODE_OPEN] == scores[CODE_A][CODE_OPEN]);
        FUZZ_CHECK(scores[CODE_CLOSE][k] == scores[CODE_A][CODE_OPEN]);
        FUZZ_CHECK(scores[k][CODE_EXTEND] == scores[CODE_A][CODE_EXTEND]);
        FUZZ_CHECK(scores[CODE_EXTEND][k] == scores[CODE_A][CODE_EXTEND]);
    }
    return 0;
}
