// The alignment reader on any bytes: it ends with records or with its one
// error, and every record it keeps is as the format says.
#include <sstream>
#include <string>

#include "core/run_error.h"
#include "fuzz/fuzz_target.h"
#include "io/alignment_reader.h"

using namespace trirefine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream log;
    MultiSequence alignment;
    try {
        alignment = readAlignment(in, log);
    } catch (const RunError&) {
        return 0;
    }
    std::string echoed;
    for (const Sequence& seq : alignment.sequences) {
        FUZZ_CHECK(seq.isValid);
        FUZZ_CHECK(!seq.header.empty() && seq.header[0] == '>');
        FUZZ_CHECK(seq.header.find('\n') == std::string::npos);
        FUZZ_CHECK(seq.length == alignment.sequences[0].length);
        FUZZ_CHECK(static_cast<int>(seq.data.size()) == seq.length + 1 && seq.length > 0);
        FUZZ_CHECK(seq.data[0] == '@');
        for (int m = 1; m <= seq.length; ++m) {
            const char c = seq.data[m];
            FUZZ_CHECK(!(c >= 'a' && c <= 'z'));
            FUZZ_CHECK(c != ' ' && c != '\t' && c != '\n' && c != '\v' && c != '\f' && c != '\r');
            FUZZ_CHECK(c != '>' && c != '=');
        }
        echoed += seq.header + '\n';
    }
    // Every kept header was echoed, in order (a header without a body may
    // follow them).
    FUZZ_CHECK(log.str().compare(0, echoed.size(), echoed) == 0);
    return 0;
}
