/*
 * Decodes track-file bytes as little-endian signed 32-bit words, built byte by byte so the host's
 * byte order does not matter.
 */
#include "TrackFileReader.h"

namespace trackfile {

int32_t int32At(const std::string& bytes, size_t offset)
{
    uint32_t u = 0;
    // Bytes 3 down to 0 are taken, so bytes 01 00 00 00 give 1.
    for (int k = 3; k >= 0; --k)
        u = (u << 8) | static_cast<unsigned char>(bytes[offset + size_t(k)]);
    return static_cast<int32_t>(u);
}

std::vector<int32_t> words(const std::string& bytes)
{
    std::vector<int32_t> result;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4)
        result.push_back(int32At(bytes, at));
    return result;
}

bool read(const std::string& bytes, Track* track)
{
    // Empty input is refused; after the header, each 16 bytes make one record.
    if (bytes.size() < 16 || bytes.size() % 16 != 0)
        return false;
    track->ones[0] = int32At(bytes, 0);
    track->ones[1] = int32At(bytes, 4);
    track->meanCourse = int32At(bytes, 8);
    track->meanSpeed = int32At(bytes, 12);
    for (size_t at = 16; at < bytes.size(); at += 16)
        track->records.push_back({int32At(bytes, at), int32At(bytes, at + 4), int32At(bytes, at + 8),
                                  int32At(bytes, at + 12)});
    return true;
}

} // namespace trackfile
