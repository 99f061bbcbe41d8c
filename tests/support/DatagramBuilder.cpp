/*
 * Writes test datagrams byte by byte. Each append function grows the caller's string by a zeroed
 * or filler region, writes the 20-byte header through putHeader, then stores fields at fixed
 * offsets and finally resizes to the declared size. mrzLayout derives where the "#MRZ" blocks
 * start from the size and count fields, and appendMrz writes at exactly those offsets. The build
 * functions run the append ones on an empty string, and smallSurvey joins two positions around one
 * ping.
 */
#include "DatagramBuilder.h"

#include "LittleEndianStore.h"

#include <algorithm>

namespace vexal {

namespace {

// Header layout: size at byte 0, the first four characters of `type` at byte 4 (zero-padded,
// longer types cut), seconds at 12 and nanoseconds at 16; bytes 8 to 11 are left as the caller's
// buffer holds them.
void putHeader(char* b, uint32_t size, const std::string& type, uint32_t seconds, uint32_t nanoseconds)
{
    storeU32LE(b, size);
    for (size_t i = 0; i < 4; ++i)
        b[4 + i] = i < type.size() ? type[i] : '\0';
    storeU32LE(b + 12, seconds);
    storeU32LE(b + 16, nanoseconds);
}

} // namespace

MrzLayout mrzLayout(const MrzFields& fields)
{
    MrzLayout layout;
    // With the defaults, pingBlock is 24 + 12 = 36, beamBlock is 36 + 144 = 180 and soundings is
    // 180 + 32 = 212. Two soundings of 120 bytes each give a naturalSize of 452.
    layout.pingBlock = 24 + size_t(fields.commonSize);
    layout.beamBlock = layout.pingBlock + fields.pingSize + size_t(fields.recordCount) * fields.recordSize;
    layout.soundings = layout.beamBlock + fields.beamSize + 4 * size_t(fields.extraRecordCount);
    layout.naturalSize = layout.soundings + 120 * fields.soundings.size() + fields.trailingBytes;
    return layout;
}

std::string buildMrz(const MrzFields& fields)
{
    std::string b;
    appendMrz(b, fields);
    return b;
}

void appendMrz(std::string& out, const MrzFields& fields)
{
    const MrzLayout layout = mrzLayout(fields);
    // Room for every field written, whatever sizes the fields claim.
    size_t room = layout.naturalSize;
    // Size fields set small or zero still leave room for the fixed offsets written below: up to
    // pingBlock + 140, beamBlock + 30 and header byte 34.
    room = std::max(room, layout.pingBlock + 140);
    room = std::max(room, layout.beamBlock + 30);
    room = std::max<size_t>(room, 35);
    const size_t base = out.size();
    out.resize(base + room, '\0');
    // `b` is taken after the resize and is used only before the final resize, which may move the
    // storage.
    char* b = &out[base];

    const uint32_t size = fields.size ? *fields.size : static_cast<uint32_t>(layout.naturalSize);
    putHeader(b, size, "#MRZ", fields.seconds, fields.nanoseconds);
    storeU16LE(b + 24, fields.commonSize);
    storeU16LE(b + 26, fields.pingNumber);
    b[29] = static_cast<char>(fields.fanIndex);
    b[34] = static_cast<char>(fields.fanCount);

    char* p = b + layout.pingBlock;
    storeU16LE(p, fields.pingSize);
    storeU16LE(p + 92, fields.recordCount);
    storeU16LE(p + 94, fields.recordSize);
    storeF64LE(p + 124, fields.latitude);
    storeF64LE(p + 132, fields.longitude);

    char* bb = b + layout.beamBlock;
    storeU16LE(bb, fields.beamSize);
    storeU16LE(bb + 2, fields.beamCount ? *fields.beamCount : static_cast<uint16_t>(fields.soundings.size()));
    storeU16LE(bb + 28, fields.extraRecordCount);

    char* s = b + layout.soundings;
    for (const Sounding& sounding : fields.soundings) {
        s[3] = static_cast<char>(sounding.detectionState);
        storeF32LE(s + 88, sounding.latitudeOffset);
        storeF32LE(s + 92, sounding.longitudeOffset);
        s += 120;
    }
    // This cuts or zero-pads the datagram to the declared size, dropping any field written beyond
    // it.
    out.resize(base + size, '\0');
}

std::string buildSpo(const SpoFields& fields)
{
    std::string b;
    appendSpo(b, fields);
    return b;
}

void appendSpo(std::string& out, const SpoFields& fields)
{
    const size_t base = out.size();
    out.resize(base + 64, '\0');
    char* b = &out[base];
    const uint32_t size = fields.size ? *fields.size : 64;
    putHeader(b, size, "#SPO", fields.seconds, fields.nanoseconds);
    b[24] = static_cast<char>(fields.statusFlags);
    storeF64LE(b + 40, fields.latitude);
    storeF64LE(b + 48, fields.longitude);
    storeF32LE(b + 56, fields.speed);
    storeF32LE(b + 60, fields.course);
    // As in appendMrz, this cuts or pads the 64 written bytes to the declared size.
    out.resize(base + size, '\0');
}

std::string buildDatagram(const std::string& type, uint32_t seconds, size_t bodyLength,
                          std::optional<uint32_t> declaredSize)
{
    std::string b;
    appendDatagram(b, type, seconds, 0, bodyLength);
    // The size field is replaced after building, so the bytes stay 20 + bodyLength long whatever
    // size is declared.
    if (declaredSize)
        storeU32LE(&b[0], *declaredSize);
    return b;
}

void appendDatagram(std::string& out, const std::string& type, uint32_t seconds, uint32_t nanoseconds,
                    size_t bodyLength)
{
    const size_t base = out.size();
    out.resize(base + 20 + bodyLength, '\x5A');
    char* b = &out[base];
    putHeader(b, static_cast<uint32_t>(20 + bodyLength), type, seconds, nanoseconds);
    // The filler from the resize covers bytes 8 to 11, and putHeader does not write them, so they
    // are zeroed here.
    b[8] = b[9] = b[10] = b[11] = '\0';
}

std::string buildHeader(uint32_t size, const std::string& type, uint32_t seconds, uint32_t nanoseconds)
{
    std::string b(20, '\0');
    putHeader(&b[0], size, type, seconds, nanoseconds);
    return b;
}

std::string cut(const std::string& bytes, size_t length)
{
    // A length beyond the end returns the whole string.
    return bytes.substr(0, std::min(length, bytes.size()));
}

MrzFields twoEdgePing(uint32_t seconds)
{
    MrzFields ping;
    ping.seconds = seconds;
    ping.latitude = 59.5;
    ping.longitude = 10.25;
    // The opposite offsets put one valid sounding on each side of the ping position.
    ping.soundings = {{0, -0.001f, -0.002f}, {0, 0.001f, 0.002f}};
    return ping;
}

std::string smallSurvey(uint32_t seconds)
{
    SpoFields first;
    first.seconds = seconds;
    first.latitude = 59.5;
    first.longitude = 10.25;
    first.speed = 2.5f;
    first.course = 10.0f;
    SpoFields second = first;
    second.seconds = seconds + 10;
    second.latitude = 59.5002;
    // The order is a position, the ping at the same second, then the position 10 s later.
    return buildSpo(first) + buildMrz(twoEdgePing(seconds)) + buildSpo(second);
}

} // namespace vexal
