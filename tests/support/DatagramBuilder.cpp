#include "DatagramBuilder.h"

#include "ByteView.h"

#include <algorithm>

namespace vexal {

namespace {

void putU16(std::string& b, size_t at, uint16_t v) { storeU16LE(&b[at], v); }
void putU32(std::string& b, size_t at, uint32_t v) { storeU32LE(&b[at], v); }
void putF32(std::string& b, size_t at, float v) { storeF32LE(&b[at], v); }
void putF64(std::string& b, size_t at, double v) { storeF64LE(&b[at], v); }

void putHeader(std::string& b, uint32_t size, const std::string& type, uint32_t seconds, uint32_t nanoseconds)
{
    putU32(b, 0, size);
    for (size_t i = 0; i < 4; ++i)
        b[4 + i] = i < type.size() ? type[i] : '\0';
    putU32(b, 12, seconds);
    putU32(b, 16, nanoseconds);
}

} // namespace

MrzLayout mrzLayout(const MrzSpec& spec)
{
    MrzLayout layout;
    layout.pingBlock = 24 + size_t(spec.commonSize);
    layout.beamBlock = layout.pingBlock + spec.pingSize + size_t(spec.recordCount) * spec.recordSize;
    layout.soundings = layout.beamBlock + spec.beamSize + 4 * size_t(spec.extraRecordCount);
    layout.naturalSize = layout.soundings + 120 * spec.soundings.size() + spec.trailingBytes;
    return layout;
}

std::string buildMrz(const MrzSpec& spec)
{
    const MrzLayout layout = mrzLayout(spec);
    // Room for every field written, whatever sizes the spec claims.
    size_t room = layout.naturalSize;
    room = std::max(room, layout.pingBlock + 140);
    room = std::max(room, layout.beamBlock + 30);
    room = std::max<size_t>(room, 35);
    std::string b(room, '\0');

    const uint32_t size = spec.size ? *spec.size : static_cast<uint32_t>(layout.naturalSize);
    putHeader(b, size, "#MRZ", spec.seconds, spec.nanoseconds);
    putU16(b, 24, spec.commonSize);
    putU16(b, 26, spec.pingNumber);
    b[29] = static_cast<char>(spec.fanIndex);
    b[34] = static_cast<char>(spec.fanCount);

    const size_t p = layout.pingBlock;
    putU16(b, p, spec.pingSize);
    putU16(b, p + 92, spec.recordCount);
    putU16(b, p + 94, spec.recordSize);
    putF64(b, p + 124, spec.latitude);
    putF64(b, p + 132, spec.longitude);

    const size_t bb = layout.beamBlock;
    putU16(b, bb, spec.beamSize);
    putU16(b, bb + 2, spec.beamCount ? *spec.beamCount : static_cast<uint16_t>(spec.soundings.size()));
    putU16(b, bb + 28, spec.extraRecordCount);

    for (size_t k = 0; k < spec.soundings.size(); ++k) {
        const size_t s = layout.soundings + 120 * k;
        b[s + 3] = static_cast<char>(spec.soundings[k].detectionState);
        putF32(b, s + 88, spec.soundings[k].latitudeOffset);
        putF32(b, s + 92, spec.soundings[k].longitudeOffset);
    }
    b.resize(size, '\0');
    return b;
}

std::string buildSpo(const SpoSpec& spec)
{
    std::string b(64, '\0');
    const uint32_t size = spec.size ? *spec.size : 64;
    putHeader(b, size, "#SPO", spec.seconds, spec.nanoseconds);
    b[24] = static_cast<char>(spec.statusFlags);
    putF64(b, 40, spec.latitude);
    putF64(b, 48, spec.longitude);
    putF32(b, 56, spec.speed);
    putF32(b, 60, spec.course);
    b.resize(size, '\0');
    return b;
}

std::string buildDatagram(const std::string& type, uint32_t seconds, size_t bodyLength,
                          std::optional<uint32_t> declaredSize)
{
    std::string b(20 + bodyLength, '\x5A');
    const uint32_t size = declaredSize ? *declaredSize : static_cast<uint32_t>(20 + bodyLength);
    putHeader(b, size, type, seconds, 0);
    b[8] = b[9] = b[10] = b[11] = '\0';
    return b;
}

std::string buildHeader(uint32_t size, const std::string& type, uint32_t seconds, uint32_t nanoseconds)
{
    std::string b(20, '\0');
    putHeader(b, size, type, seconds, nanoseconds);
    return b;
}

std::string cut(const std::string& bytes, size_t length)
{
    return bytes.substr(0, std::min(length, bytes.size()));
}

} // namespace vexal
