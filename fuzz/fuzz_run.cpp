// A whole run on tiny inputs, in process: the input holds the alignment, the
// tree and the scoring file, separated by SEPARATOR, and its first byte
// chooses the radius (0 to 7). The run ends with status 0 or 255; a failure
// leaves one error line and an empty output; a success moves gaps only.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "driver/run.h"
#include "fuzz/fuzz_target.h"
#include "io/alignment_reader.h"

using namespace trirefine;

namespace {

// The line breaks belong to the separator, so it matches only as a whole line, and the part before
// it loses its final line break.
const std::string SEPARATOR = "\n--8<--\n";

// mkdtemp fills in the X's in place, hence the writable buffer. The exit handler captures nothing
// and reaches the path through the static `made`, which is built before the handler is registered
// and so is still alive when it runs.
std::string workDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trirefine-fuzz-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string made = pattern;
    std::atexit([] { std::filesystem::remove_all(made); });
    return pattern;
}

// Truncates what the previous input left. The stream closes on return, so the contents are on file
// before the run opens it.
void writeFile(const std::string& path, const std::string& contents) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

// A file that cannot be opened reads as an empty string, so callers cannot tell a missing file
// from an empty one.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string withoutGaps(const std::string& row) {
    std::string kept;
    for (char c : row)
        if (c != '-') kept += c;
    return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Made once per process; later inputs overwrite the files in the same directory.
    static const std::string dir = workDirectory();
    if (size == 0) return 0;
    // A first byte of 13 gives radius 5.
    const std::string radius = std::to_string(data[0] % 8);
    std::vector<std::string> parts;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::size_t from = 0;
    // Splits at the first two separators only; a third stays inside the scoring text. With a
    // single separator the loop stops early, and the resize below adds an empty scoring file.
    while (parts.size() < 2) {
        const std::size_t at = text.find(SEPARATOR, from);
        if (at == std::string::npos) break;
        parts.push_back(text.substr(from, at - from));
        from = at + SEPARATOR.size();
    }
    parts.push_back(text.substr(from));
    parts.resize(3);

    const std::string aln = dir + "/aln.fa", tree = dir + "/tree.nwk", scores = dir + "/scores.txt";
    writeFile(aln, parts[0]);
    writeFile(tree, parts[1]);
    writeFile(scores, parts[2]);
    std::vector<std::string> args = {"trirefine", aln, tree, scores, radius};
    std::vector<char*> argv;
    // These pointers lead into the strings of `args`, which must not change until the run returns.
    for (std::string& a : args) argv.push_back(a.data());
    std::ostringstream out, err;
    const int status = runTrirefine(static_cast<int>(argv.size()), argv.data(), out, err);

    FUZZ_CHECK(status == 0 || status == 255);
    FUZZ_CHECK(out.str().empty());
    // An earlier input's output may still lie under this name, so the check for a failed run also
    // proves that old results do not survive it.
    const std::string output = readFile(aln + ".rfn");
    if (status == 255) {
        FUZZ_CHECK(!err.str().empty() && err.str().back() == '\n');
        FUZZ_CHECK(output.empty());
        return 0;
    }
    // A run whose tree has no internal node succeeds without writing records.
    if (output.empty()) return 0;
    // The output holds the input records in order, with gaps moved only.
    std::istringstream in(parts[0]);
    std::ostringstream log;
    // The same reader the run used gives the expected records, so whatever it drops or normalises
    // is not mistaken for a change. The run succeeded on this text, so no error is expected here.
    const MultiSequence input = readAlignment(in, log);
    std::vector<std::string> headers, rows;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line[0] == '>') {
            headers.push_back(line);
            rows.emplace_back();
        } else {
            // Sequence text before the first header fails; wrapped lines are joined to the latest
            // record.
            FUZZ_CHECK(!rows.empty());
            rows.back() += line;
        }
    }
    FUZZ_CHECK(headers.size() == input.sequences.size());
    for (std::size_t s = 0; s < headers.size(); ++s) {
        const Sequence& seq = input.sequences[s];
        FUZZ_CHECK(headers[s] == seq.header);
        // The rows must agree in length with each other, not with the input, as refining may
        // change the number of columns.
        FUZZ_CHECK(rows[s].size() == rows[0].size());
        // AC-GT and A-CGT both reduce to ACGT and pass; a lost, added or altered residue does not.
        // The + 1 skips the '@' before the residues.
        FUZZ_CHECK(withoutGaps(rows[s]) ==
                   withoutGaps(std::string(seq.data.data() + 1, static_cast<std::size_t>(seq.length))));
    }
    return 0;
}
