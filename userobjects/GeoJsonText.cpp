#include "GeoJsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>

size_t jsonNumberBytes(double value)
{
    if (!std::isfinite(value))
        return 4; // null
    if (value == 0)
        return 1;

    // The shortest digits that read back as the same double, as "d.ddde-7": their count
    // and the place of the decimal point (decpt digits before it, 1.5e-07 giving -6).
    char text[32];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific);
    const char* first = text[0] == '-' ? text + 1 : text;
    const size_t sign = first == text ? 0 : 1;
    const char* e = static_cast<const char*>(std::memchr(first, 'e', size_t(end.ptr - first)));
    const size_t mantissa = size_t(e - first);
    const long digits = long(mantissa > 1 ? mantissa - 1 : mantissa);
    int exponent = 0;
    std::from_chars(e[1] == '+' ? e + 2 : e + 1, end.ptr, exponent);
    const long decpt = long(exponent) + 1;

    const double magnitude = std::fabs(value);
    if (magnitude < 18446744073709551616.0 && magnitude == std::floor(magnitude))
        return sign + size_t(decpt);

    // A 32-bit float lies between 1e-45 and 3.5e38 in magnitude, so its decimal exponent
    // always takes exactly two digits.
    const bool exponentForm = decpt < -3 || decpt - digits >= 6;
    if (exponentForm) {
        // d[.ddd], "e", the exponent's sign and its two digits
        return sign + size_t(digits) + (digits > 1 ? 1 : 0) + 2 + 2;
    }
    if (decpt <= 0)
        return sign + 2 + size_t(-decpt) + size_t(digits); // 0.000ddd
    if (digits > decpt)
        return sign + size_t(digits) + 1; // ddd.ddd
    return sign + size_t(decpt);          // ddd000
}

uint64_t elementsTextBytes(uint64_t count, uint64_t elementBytes, int indent)
{
    if (count == 0)
        return 0;
    return count * (uint64_t(indent) + 2) - 1 + elementBytes;
}

uint64_t positionsTextBytes(uint64_t count, uint64_t numberBytes, int indent)
{
    // "[\n", two number lines 4 deeper ("x,\n", "y\n") and the "]" line, whose own
    // indent elementsTextBytes counts.
    const uint64_t frame = 2 + 2 * (uint64_t(indent) + 4) + 3 + uint64_t(indent) + 1;
    return elementsTextBytes(count, count * frame + numberBytes, indent);
}
