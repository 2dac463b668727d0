/*
 * Compares a run's input and output FASTA texts and reports the first difference found. Both texts
 * go through the same parser, then records are matched by position, first on header, then on
 * residues, then on row length. The column scan comes last because it relies on the equal lengths
 * established before it.
 */
#include "support/alignment_checks.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace trirefine {

namespace trirefine_test {

std::vector<FastaRecord> parseFasta(const std::string& text) {
    std::vector<FastaRecord> records;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        // Body lines before the first header have no record to join and are dropped; a header with
        // no body lines leaves an empty body.
        if (!line.empty() && line[0] == '>') {
            records.push_back({line, ""});
        } else if (!records.empty()) {
            for (char c : line)
                if (!std::isspace(static_cast<unsigned char>(c))) records.back().body.push_back(c);
        }
    }
    return records;
}

std::string upperCased(std::string body) {
    for (char& c : body)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return body;
}

namespace {

std::string withoutGaps(std::string row) {
    row.erase(std::remove(row.begin(), row.end(), '-'), row.end());
    return row;
}

}  // namespace

::testing::AssertionResult refinedAlignmentKeepsResidues(const std::string& inputFasta,
                                                         const std::string& outputFasta) {
    const std::vector<FastaRecord> in = parseFasta(inputFasta);
    const std::vector<FastaRecord> out = parseFasta(outputFasta);
    // The loop below indexes both lists with one counter, so the counts must agree first.
    if (in.size() != out.size())
        return ::testing::AssertionFailure() << in.size() << " input records but " << out.size() << " output rows";
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i].header != out[i].header)
            return ::testing::AssertionFailure() << "row " << i << " has header " << out[i].header << ", input "
                                                 << in[i].header;
        // Only the input is upper-cased: "ac-g" is expected as "ACG", and an output row "AC-g"
        // fails.
        const std::string expected = withoutGaps(upperCased(in[i].body));
        const std::string got = withoutGaps(out[i].body);
        if (got != expected)
            return ::testing::AssertionFailure() << "row " << i << " (" << in[i].header
                                                 << ") without gaps is\n  " << got << "\nbut its input record is\n  "
                                                 << expected;
        if (out[i].body.size() != out[0].body.size())
            return ::testing::AssertionFailure() << "row " << i << " has " << out[i].body.size()
                                                 << " columns, row 0 " << out[0].body.size();
    }
    // With no records on either side there are no columns, and the check succeeds.
    const std::size_t columns = out.empty() ? 0 : out[0].body.size();
    for (std::size_t c = 0; c < columns; ++c) {
        // Reading r.body[c] stays in range for every row since each was found as long as row 0.
        const bool allGaps =
            std::all_of(out.begin(), out.end(), [c](const FastaRecord& r) { return r.body[c] == '-'; });
        if (allGaps) return ::testing::AssertionFailure() << "column " << c << " is '-' in every row";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace trirefine_test

}  // namespace trirefine
