// Reader of the alignment file (FASTA): one record at a time, every header
// echoed to the log stream as it is read.
#pragma once

#include <istream>
#include <ostream>
#include <string>

#include "core/sequence.h"

namespace trirefine {

// Finds the next header line, skipping empty lines. Stores and echoes it and
// returns true; returns false at the end of the stream or when the next
// non-empty line does not start with '>' (that line stays consumed).
bool readHeader(std::istream& in, std::string& header, std::ostream& log);

// Reads one whole record. The body runs over any number of lines up to the
// next '>' or '=' (left in the stream) or the end of the stream; white space
// is dropped and lower-case ASCII letters are upper-cased.
Sequence readSequence(std::istream& in, std::ostream& log);

// Reads records until one is not valid. Fails when two records differ in
// length.
MultiSequence readAlignment(std::istream& in, std::ostream& log);

}  // namespace trirefine
