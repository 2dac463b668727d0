#include "io/scoring_reader.h"

#include <string>

#include "core/int_parse.h"
#include "core/run_error.h"

namespace trirefine {

namespace {

const char* const INVALID_MATRIX = "Invalid substitution matrix";

std::string nextWord(std::istream& in) {
    std::string word;
    if (!(in >> word)) throw RunError(INVALID_MATRIX);
    return word;
}

}  // namespace

PairScores initScores(std::istream& in) {
    for (const char expected : {'A', 'C', 'G', 'T', 'N'}) {
        char letter = 0;
        if (!(in >> letter) || letter != expected) throw RunError(INVALID_MATRIX);
    }
    PairScores scores{};
    for (int i = CODE_A; i <= CODE_N; ++i) {
        nextWord(in);  // the row label is not checked
        for (int j = CODE_A; j <= CODE_N; ++j) scores[i][j] = parseInt32(nextWord(in));
    }
    const std::int32_t gapOpen = parseInt32(nextWord(in));
    const std::int32_t gapExtend = parseInt32(nextWord(in));

    // Half of the gap opening is paid where the gap opens, half where it
    // closes; C++ division truncates toward zero.
    const std::int32_t half = gapOpen / 2;
    for (int k = CODE_A; k <= CODE_N; ++k) {
        scores[CODE_OPEN][k] = scores[k][CODE_OPEN] = half;
        scores[CODE_EXTEND][k] = scores[k][CODE_EXTEND] = gapExtend;
        scores[CODE_CLOSE][k] = scores[k][CODE_CLOSE] = half;
    }
    // Gap events against each other are fixed.
    scores[CODE_OPEN][CODE_OPEN] = 0;
    scores[CODE_OPEN][CODE_EXTEND] = -250;
    scores[CODE_OPEN][CODE_CLOSE] = -500;
    scores[CODE_EXTEND][CODE_OPEN] = -250;
    scores[CODE_EXTEND][CODE_EXTEND] = 0;
    scores[CODE_EXTEND][CODE_CLOSE] = -250;
    scores[CODE_CLOSE][CODE_OPEN] = -500;
    scores[CODE_CLOSE][CODE_EXTEND] = -250;
    scores[CODE_CLOSE][CODE_CLOSE] = 0;
    return scores;
}

}  // namespace trirefine
