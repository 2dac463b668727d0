// Decimal text to a 32-bit integer, the way strtol with base 10 reads it:
// leading white space, an optional sign, digits up to the first non-digit;
// no digits gives 0; values beyond the 32-bit range are clamped.
#pragma once

#include <cstdint>
#include <string>

namespace trirefine {

std::int32_t parseInt32(const std::string& text);

}  // namespace trirefine
