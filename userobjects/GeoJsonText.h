#pragma once
// The length of Qt's indented JSON text of coordinates, worked out without building the
// text: Qt holds a whole text in one QByteArray, which cannot grow past
// kMaxJsonTextBytes, and throws std::bad_alloc once it would.

#include <cstddef>
#include <cstdint>

// The longest QByteArray of Qt 5 (2^31 - 26 bytes: an int-sized block of memory holding
// a 24-byte header, the bytes and a terminating zero).
constexpr uint64_t kMaxJsonTextBytes = 2147483622;

// Characters of a number in the text, as Qt spells a double that holds a 32-bit float:
//   a whole number below 2^64 in full, without a sign for zero: 1 -> "1", -0 -> "0",
//     2^60 -> "1152921504606847000" (the shortest digits that read back, then zeros);
//   any other finite value in its shortest digits that read back as the same double:
//     in exponent form when it is below 10^-4, or when its integer part has at least six
//     places more than it has digits (1.5e-07, 1e+20); else as a decimal
//     (59.29999923706055, 0.0001, 18446744073709552000);
//   not finite: "null".
//   jsonNumberBytes(double(59.3f)) -> 17
size_t jsonNumberBytes(double value);

// Bytes that `count` elements add to an array that Qt writes empty ("[", a line end,
// the array's indent, "]") when each element starts a line indented by `indent` blanks
// and their own text, from the first character, takes `elementBytes` in all: besides
// that text the indents, ",\n" after every element but the last and a line end after
// the last. A Point's numbers 10.5 and 59.25:
//   elementsTextBytes(2, 9, 20) -> 52
uint64_t elementsTextBytes(uint64_t count, uint64_t elementBytes, int indent);

// Bytes that `count` positions, elements at `indent` whose numbers take `numberBytes`
// characters in all, add to an empty array. A position takes four lines, "[" and "]"
// at the indent and its two numbers 4 deeper, 3 * indent + 14 characters besides the
// numbers. The MultiPoint position [10.5, 59.25]:
//   positionsTextBytes(1, 9, 20) -> 104
uint64_t positionsTextBytes(uint64_t count, uint64_t numberBytes, int indent);
