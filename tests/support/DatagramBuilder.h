#pragma once
// Builds datagrams byte by byte with the little-endian stores of LittleEndianStore.h.
// Every size, count and offset can be set, so a test can break exactly one field.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vexal {

struct Sounding
{
    uint8_t detectionState = 0; // 0 = valid
    float latitudeOffset = 0;   // degrees
    float longitudeOffset = 0;  // degrees
};

// One "#MRZ" ping datagram. The defaults give the smallest well-formed layout:
// a 12-byte common block, a 144-byte ping block, no records, a 32-byte beam block.
struct MrzFields
{
    uint32_t seconds = 1000;
    uint32_t nanoseconds = 0;
    uint16_t commonSize = 12;
    uint16_t pingNumber = 0;
    uint8_t fanIndex = 0;
    uint8_t fanCount = 1;
    uint16_t pingSize = 144;
    uint16_t recordCount = 0;
    uint16_t recordSize = 0;
    double latitude = 0;
    double longitude = 0;
    uint16_t beamSize = 32;
    uint16_t extraRecordCount = 0;
    std::vector<Sounding> soundings;
    // The beamCount field; the number of soundings when not set.
    std::optional<uint16_t> beamCount;
    // Bytes after the last sounding (not read by the system).
    size_t trailingBytes = 0;
    // The declared size. When not set it is the natural length of the parts above.
    // The returned bytes are always exactly `size` long: cut or zero-padded.
    std::optional<uint32_t> size;
};

// Byte offsets of the parts in a datagram built from `fields` (independent of `size`).
struct MrzLayout
{
    size_t pingBlock;
    size_t beamBlock;
    size_t soundings;
    size_t naturalSize;
};

MrzLayout mrzLayout(const MrzFields& fields);
std::string buildMrz(const MrzFields& fields);
// Appends the bytes of buildMrz(fields) to `out`, reusing its storage (for writers of
// large files that build every datagram into one buffer).
void appendMrz(std::string& out, const MrzFields& fields);

// One "#SPO" position datagram, 64 bytes unless `size` says otherwise (cut or padded).
struct SpoFields
{
    uint32_t seconds = 1000;
    uint32_t nanoseconds = 0;
    uint8_t statusFlags = 1;
    double latitude = 0;
    double longitude = 0;
    float speed = 0;  // m/s; below -990 means missing
    float course = 0; // degrees
    std::optional<uint32_t> size;
};

std::string buildSpo(const SpoFields& fields);
// Appends the bytes of buildSpo(fields) to `out`.
void appendSpo(std::string& out, const SpoFields& fields);

// A datagram of any type: a header and `bodyLength` filler bytes. `declaredSize`
// replaces the size field (the bytes stay 20 + bodyLength long).
std::string buildDatagram(const std::string& type, uint32_t seconds, size_t bodyLength,
                          std::optional<uint32_t> declaredSize = std::nullopt);

// Appends a datagram of any type with its full time: a header whose bytes 8 to 11 are
// zero, then `bodyLength` filler bytes (the same filler as buildDatagram).
void appendDatagram(std::string& out, const std::string& type, uint32_t seconds, uint32_t nanoseconds,
                    size_t bodyLength);

// A header alone with the given fields, for damaged-file tests.
std::string buildHeader(uint32_t size, const std::string& type, uint32_t seconds, uint32_t nanoseconds = 0);

// The first `length` bytes of `bytes` (a file cut short).
std::string cut(const std::string& bytes, size_t length);

// A single-fan ping at `seconds` at 59.5 N, 10.25 E with two valid soundings on either
// side of it: one pair of swath edge points.
MrzFields twoEdgePing(uint32_t seconds);

// A small survey file: twoEdgePing(seconds) between two active positions 10 s apart
// (2.5 m/s, course 10 degrees, 0.0002 degree north): one index point pair and a track
// of two records. A run's sampling clock runs on from file to file, so the files of
// one run take times far enough apart to be sampled each.
std::string smallSurvey(uint32_t seconds = 1000);

} // namespace vexal
