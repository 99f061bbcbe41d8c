#pragma once
// Byte layout of the datagram files.
//
// A file is a plain sequence of datagrams, the first at offset 0, each directly
// followed by the next. Every number is little-endian.
//
// Datagram header (20 bytes):
//   0  u32      size         whole datagram in bytes, header included
//   4  char[4]  type         "#MRZ", "#SPO", ... (no terminator)
//   8  4 bytes  -            not read
//  12  u32      seconds      time of the datagram, whole seconds
//  16  u32      nanoseconds  within that second
//
// Ping datagram "#MRZ", offsets from the start of the datagram unless noted:
//   20 4 bytes not read
//   24 common block: u16 size @24, u16 pingNumber @26, u8 fanIndex @29, u8 fanCount @34
//   P = 24 + common size: ping block, offsets from P:
//        u16 size @0, u16 recordCount @92, u16 recordSize @94,
//        f64 latitude @124, f64 longitude @132
//   B = P + ping size + recordCount * recordSize: beam block, offsets from B:
//        u16 size @0, u16 beamCount @2, u16 extraRecordCount @28
//   S = B + beam size + 4 * extraRecordCount: beamCount soundings of 120 bytes;
//        sounding k at S + 120 k: u8 detectionState @3 (0 = valid),
//        f32 latitudeOffset @88, f32 longitudeOffset @92
//   whatever follows, up to size, is not read.

#include <cstddef>
#include <cstdint>
#include <string>

constexpr size_t kDatagramHeaderSize = 20;

// A header's four type bytes as one number, so that the loop compares a type without
// building a string: datagramTypeCode("#MRZ") is what loadU32LE gives for the file
// bytes '#', 'M', 'R', 'Z' (the first byte the lowest), on any host.
constexpr uint32_t datagramTypeCode(const char (&type)[5])
{
    return uint32_t(uint8_t(type[0])) | uint32_t(uint8_t(type[1])) << 8 | uint32_t(uint8_t(type[2])) << 16 |
           uint32_t(uint8_t(type[3])) << 24;
}
constexpr uint32_t kTypeMrz = datagramTypeCode("#MRZ");
constexpr uint32_t kTypeSpo = datagramTypeCode("#SPO");

// Common block fields (from the start of the datagram).
constexpr size_t kMrzCommonBlockOffset = 24;
constexpr size_t kMrzPingNumberOffset = 26;
constexpr size_t kMrzFanIndexOffset = 29;
constexpr size_t kMrzFanCountOffset = 34;
// A ping datagram must reach this far for its three pairing fields to be inside it.
constexpr size_t kMrzPairingFieldsEnd = 35;

// Ping block fields (from the block's start).
constexpr size_t kPingRecordCountOffset = 92;
constexpr size_t kPingRecordSizeOffset = 94;
constexpr size_t kPingLatitudeOffset = 124;
constexpr size_t kPingLongitudeOffset = 132;
constexpr size_t kPingBlockFieldsEnd = 140;

// Beam block fields (from the block's start).
constexpr size_t kBeamCountOffset = 2;
constexpr size_t kBeamExtraRecordCountOffset = 28;
constexpr size_t kBeamBlockFieldsEnd = 30;
constexpr size_t kExtraRecordSize = 4;

// Sounding fields (from the sounding's start).
constexpr size_t kSoundingSize = 120;
constexpr size_t kSoundingDetectionStateOffset = 3;
constexpr size_t kSoundingLatitudeOffset = 88;
constexpr size_t kSoundingLongitudeOffset = 92;

// The datagram header, decoded field by field from its 20 file bytes.
struct tagDatagramHeader
{
    uint32_t size = 0;
    char type[4] = {0, 0, 0, 0};
    uint32_t seconds = 0;
    uint32_t nanoseconds = 0;
};

// Decodes the 20 header bytes at `bytes`; the caller guarantees that 20 bytes are there.
tagDatagramHeader decodeDatagramHeader(const char* bytes);

// The four type bytes of a header, as a string of length 4 (zero bytes included);
// the empty string for a null header.
std::string getDatagramType(const tagDatagramHeader* header);

// The common block's three fields by which the fans of one ping are paired.
struct tagMrzPairingFields
{
    uint16_t pingNumber = 0; // the fans of one ping carry the same number
    uint8_t fanIndex = 0;    // which fan of its ping the datagram holds
    uint8_t fanCount = 0;    // 2 or more: the fans arrive in separate datagrams
};

class ByteView;

// Reads the pairing fields of the ping datagram in `datagram` (its first bytes suffice);
// false when it ends before them, as a datagram shorter than kMrzPairingFieldsEnd does.
bool getMrzPairingFields(const ByteView& datagram, tagMrzPairingFields* out);
// The same for one whole ping datagram in memory, all of its declared size readable (a
// fan the loop holds).
bool getMrzPairingFields(const char* datagram, tagMrzPairingFields* out);
