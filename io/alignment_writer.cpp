/*
 * Builds each record in one reused string and writes it in a single call; rows needs an entry for
 * every sequence, since both are indexed together.
 */
#include "io/alignment_writer.h"

#include <algorithm>
#include <string>

namespace trirefine {

void writeOutput(const MultiSequence& alignment, const SafeVector<SafeVector<char>>& rows,
                 std::ostream& out) {
    std::string record;
    for (int i = 0; i < static_cast<int>(alignment.sequences.size()); ++i) {
        const SafeVector<char>& row = rows[i];
        record.clear();
        record += alignment.sequences[i].header;
        record += '\n';
        for (std::size_t start = 0; start < row.size(); start += OUTPUT_LINE_WIDTH) {
            const std::size_t count = std::min<std::size_t>(OUTPUT_LINE_WIDTH, row.size() - start);
            record.append(row.data() + start, count);
            // A row of 160 gives pieces of 75, 75 and 10; the newline after the loop ends the
            // last.
            if (count == OUTPUT_LINE_WIDTH) record += '\n';
        }
        record += '\n';
        out.write(record.data(), static_cast<std::streamsize>(record.size()));
    }
}

}  // namespace trirefine
