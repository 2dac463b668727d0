#include "io/alignment_reader.h"

#include "core/run_error.h"

namespace trirefine {

namespace {

bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

bool readHeader(std::istream& in, std::string& header, std::ostream& log) {
    std::string line;
    while (in.good()) {
        std::getline(in, line);
        if (line.empty()) continue;  // only lines of length zero are skipped
        if (line[0] != '>') return false;
        header = line;
        log << header << '\n';
        return true;
    }
    return false;
}

Sequence readSequence(std::istream& in, std::ostream& log) {
    Sequence seq;
    if (!readHeader(in, seq.header, log)) return seq;
    seq.data.push_back('@');
    std::streambuf* buf = in.rdbuf();
    for (;;) {
        const int c = buf->sgetc();
        if (c == std::char_traits<char>::eof()) {
            // The end of the data (or a read error) ends the record as the
            // end of the file does; the next header read then finds nothing.
            in.setstate(std::ios::eofbit | std::ios::failbit);
            break;
        }
        if (c == '>' || c == '=') break;  // left for the next header read
        buf->sbumpc();
        if (isBlank(c)) continue;
        seq.data.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : static_cast<char>(c));
    }
    if (seq.data.size() > 1) {
        seq.isValid = true;
        seq.length = static_cast<int>(seq.data.size()) - 1;
    }
    return seq;
}

MultiSequence readAlignment(std::istream& in, std::ostream& log) {
    MultiSequence alignment;
    for (;;) {
        Sequence seq = readSequence(in, log);
        if (!seq.isValid) break;
        alignment.sequences.push_back(std::move(seq));
    }
    for (const Sequence& seq : alignment.sequences) {
        if (seq.length != alignment.sequences[0].length)
            throw RunError("Invalid alignment: sequence lengths differ");
    }
    return alignment;
}

}  // namespace trirefine
