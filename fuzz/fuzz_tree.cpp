// The tree reader on any bytes, over a fixed alignment whose headers invite
// every way of matching a leaf (identifiers, substrings, case, prefixes of
// each other, descriptions, a tab). Every node it produces must split the
// sequences into three disjoint groups that name each sequence once.
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "core/run_error.h"
#include "fuzz/fuzz_target.h"
#include "io/tree_reader.h"

using namespace trirefine;

namespace {

MultiSequence fixedAlignment() {
    MultiSequence alignment;
    const char* headers[] = {">s0 first", ">s1", ">S2 Mixed Case", ">a12", ">a1",
                             ">seq_5 x", ">6", ">n\t7", ">s0 again"};
    for (const char* header : headers) {
        Sequence seq;
        seq.header = header;
        seq.data.push_back('@');
        for (char c : std::string("AC-GT")) seq.data.push_back(c);
        seq.length = 5;
        seq.isValid = true;
        alignment.sequences.push_back(seq);
    }
    return alignment;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const MultiSequence alignment = fixedAlignment();
    const int n = static_cast<int>(alignment.sequences.size());
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream log;
    NodeMatrix nodes;
    try {
        nodes = computeNodeMatrix(alignment, in, log);
    } catch (const RunError&) {
        return 0;
    }
    FUZZ_CHECK(log.str().compare(0, 14, "\nThe tree is: ") == 0);
    std::array<SafeVector<int>, 3> groups;
    std::vector<char> scratch;
    for (int k = 0; k < static_cast<int>(nodes.size()); ++k) {
        nodes.groups(k, groups, scratch);
        FUZZ_CHECK(!groups[0].empty() && !groups[1].empty());
        std::vector<int> seen(static_cast<std::size_t>(n), 0);
        for (int g = 0; g < 3; ++g) {
            FUZZ_CHECK(static_cast<int>(groups[g].size()) == nodes.groupSize(k, g));
            for (int s : groups[g]) {
                FUZZ_CHECK(s >= 0 && s < n);
                ++seen[static_cast<std::size_t>(s)];
            }
        }
        for (int s = 0; s < n; ++s) FUZZ_CHECK(seen[static_cast<std::size_t>(s)] == 1);
        for (std::size_t i = 1; i < groups[2].size(); ++i) FUZZ_CHECK(groups[2][i - 1] < groups[2][i]);
    }
    return 0;
}
