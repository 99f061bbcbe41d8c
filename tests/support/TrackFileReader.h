#pragma once
// Reads track files in the tests, on their own terms and independent of the writer's
// code: little-endian signed 32-bit words, a 16-byte header, then 16-byte records.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace trackfile {

// The signed 32-bit little-endian value at `offset` (which must leave 4 bytes).
int32_t int32At(const std::string& bytes, size_t offset);

// The bytes as signed 32-bit words, a readable form of a whole track: a trailing part
// of fewer than 4 bytes is left out.
std::vector<int32_t> words(const std::string& bytes);

using Record = std::array<int32_t, 4>; // latitude units, longitude units, northing, easting

struct Track
{
    int32_t ones[2] = {0, 0};
    int32_t meanCourse = 0;
    int32_t meanSpeed = 0;
    std::vector<Record> records;
};

// False when the size is not 16 + 16 k bytes.
bool read(const std::string& bytes, Track* track);

} // namespace trackfile
