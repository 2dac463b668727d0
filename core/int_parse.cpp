/*
 * Gathers the magnitude in 64 bits in one pass and applies the sign and the 32-bit range only at
 * the end.
 */
#include "core/int_parse.h"

#include <cctype>
#include <limits>

namespace trirefine {

std::int32_t parseInt32(const std::string& text) {
    std::size_t p = 0;
    while (p < text.size() && std::isspace(static_cast<unsigned char>(text[p]))) ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) {
        negative = text[p] == '-';
        ++p;
    }
    // The limit is 2147483648, the magnitude of the smallest value: "-2147483648" comes out exact,
    // while the same digits without a sign are clamped to 2147483647.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t value = 0;
    for (; p < text.size() && text[p] >= '0' && text[p] <= '9'; ++p) {
        value = value * 10 + (text[p] - '0');
        if (value > limit) value = limit;  // saturate; the clamp below decides
    }
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

}  // namespace trirefine
