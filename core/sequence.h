// The records of the input alignment.
#pragma once

#include <string>

#include "core/safe_vector.h"

namespace trirefine {

// One record of the alignment file: data[0] is '@', the characters follow at
// 1..length (letters upper-cased by the reader).
struct Sequence {
    SafeVector<char> data;
    bool isValid = false;
    int length = 0;
    std::string header;  // as read, with its leading '>' and without the line end
};

// The valid records in file order; a record's position is its sequence index.
struct MultiSequence {
    SafeVector<Sequence> sequences;
};

}  // namespace trirefine
