// make_seeds: writes the seed corpus of the three fuzz targets.
//
//   make_seeds OUTPUT [VEXALGEN]
//
// OUTPUT/ping_datagram/, OUTPUT/datagram_loop/ and OUTPUT/whole_run/ are emptied and
// filled anew: slices of a survey written by the project's generator (VEXALGEN, by
// default the one of this build), and inputs made with the datagram builder for every
// damaged shape that the reader must survive: oversize pings and positions, sizes 0 to
// 63, headers and bodies cut short, counts and offsets that point past the end, NaN and
// infinite coordinates, times that go backwards. The same program gives the same bytes.
//
// The whole_run inputs start with the target's three control bytes (see
// fuzz_whole_run.cpp): flags, then two cut points.

#include "ByteView.h"
#include "DatagramBuilder.h"
#include "LittleEndianStore.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using vexal::MrzFields;
using vexal::Sounding;
using vexal::SpoFields;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr float kNaNf = std::numeric_limits<float>::quiet_NaN();
constexpr float kInff = std::numeric_limits<float>::infinity();

fs::path g_output;
size_t g_totalBytes = 0;

void put(const std::string& target, const std::string& name, const std::string& bytes)
{
    const fs::path path = g_output / target / name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "make_seeds: cannot write %s\n", path.c_str());
        std::exit(1);
    }
    g_totalBytes += bytes.size();
}

// The three control bytes of a whole_run input, then the files' bytes.
std::string run(uint8_t flags, uint8_t cut1, uint8_t cut2, const std::string& bytes)
{
    std::string input;
    input.push_back(char(flags));
    input.push_back(char(cut1));
    input.push_back(char(cut2));
    return input + bytes;
}

// Flags of a whole_run input.
constexpr uint8_t kNotrack = 0x01;
constexpr uint8_t kTwoFiles = 0x02;
constexpr uint8_t kThreeFiles = 0x04;
constexpr uint8_t kFileMode = 0x08;
constexpr uint8_t kDefaultProjection = 0x10;
constexpr uint8_t kBadProjection = 0x20;
constexpr uint8_t kPolar = 0x30;
constexpr uint8_t kTracksBlocked = 0x40;
constexpr uint8_t kWritesFail = 0x80;

// ---------------------------------------------------------------------------------------
// Datagrams made with the builder

// A ping with ten beams, valid at 3 and 7, the others 1, 2 and 255.
MrzFields tenBeams(uint32_t seconds, double latitude, double longitude)
{
    MrzFields fields;
    fields.seconds = seconds;
    fields.latitude = latitude;
    fields.longitude = longitude;
    for (int k = 0; k < 10; ++k) {
        const uint8_t state = (k == 3 || k == 7) ? 0 : uint8_t(k % 3 == 0 ? 255 : 1 + k % 2);
        fields.soundings.push_back({state, 0.001f * float(k - 5), -0.002f * float(k - 5)});
    }
    return fields;
}

MrzFields fan(uint16_t pingNumber, uint8_t fanIndex, uint32_t seconds, double latitude)
{
    MrzFields fields = tenBeams(seconds, latitude, 10.0 + fanIndex * 0.01);
    fields.pingNumber = pingNumber;
    fields.fanIndex = fanIndex;
    fields.fanCount = 2;
    return fields;
}

SpoFields position(uint32_t seconds, double latitude, double longitude, float speed = 2.5f, float course = 90)
{
    SpoFields fields;
    fields.seconds = seconds;
    fields.nanoseconds = 250000000;
    fields.latitude = latitude;
    fields.longitude = longitude;
    fields.speed = speed;
    fields.course = course;
    return fields;
}

// A short line of single-fan pings and positions, 4 s apart, heading east.
std::string line(uint32_t start, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const uint32_t t = start + 4 * uint32_t(i);
        vexal::appendSpo(bytes, position(t, 59.9, 10.7 + 0.0002 * i));
        vexal::appendMrz(bytes, tenBeams(t, 59.9, 10.7 + 0.0002 * i));
    }
    return bytes;
}

// Two-fan pings, 6 s apart, with the fans in either order.
std::string fans(uint32_t start, int count)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const uint32_t t = start + 6 * uint32_t(i);
        const uint16_t ping = uint16_t(100 + i);
        const bool swapped = i % 3 == 1;
        vexal::appendMrz(bytes, fan(ping, swapped ? 1 : 0, t, 60 + 0.001 * i));
        vexal::appendSpo(bytes, position(t, 60 + 0.001 * i, 10));
        vexal::appendMrz(bytes, fan(ping, swapped ? 0 : 1, t, 60 + 0.001 * i));
    }
    return bytes;
}

// A ping with one 16-bit field replaced after it was built: the builder would make room
// for every part that the field places, however far away.
std::string withField(const MrzFields& fields, size_t offset, uint16_t value)
{
    std::string bytes = vexal::buildMrz(fields);
    storeU16LE(&bytes[offset], value);
    return bytes;
}

// A ping whose records between ping and beam block would take 65535 * 65535 bytes; the
// datagram itself keeps its natural length (the builder would make room for them all).
std::string withHugeRecords(const MrzFields& fields)
{
    std::string bytes = vexal::buildMrz(fields);
    const size_t pingBlock = vexal::mrzLayout(fields).pingBlock;
    storeU16LE(&bytes[pingBlock + 92], 65535);
    storeU16LE(&bytes[pingBlock + 94], 65535);
    return bytes;
}

// A ping of `beams` beams, valid from the second to the last but one, so that reading
// it takes more than the input stream's small-read size.
MrzFields wide(uint32_t seconds, double latitude, double longitude, unsigned beams)
{
    MrzFields fields;
    fields.seconds = seconds;
    fields.latitude = latitude;
    fields.longitude = longitude;
    for (unsigned k = 0; k < beams; ++k) {
        const uint8_t state = (k == 0 || k + 1 == beams) ? 1 : 0;
        fields.soundings.push_back({state, 0.00001f * float(k), -0.00002f * float(k)});
    }
    return fields;
}

// Wide pings (about 5 kB) between short datagrams of other types and positions.
std::string wideLine(uint32_t start, int count, bool separateFans)
{
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        const uint32_t t = start + 6 * uint32_t(i);
        vexal::appendDatagram(bytes, "#SKM", t, 0, 12);
        vexal::appendSpo(bytes, position(t, 59.9, 10.7 + 0.0003 * i));
        for (uint8_t f = 0; f < (separateFans ? 2 : 1); ++f) {
            MrzFields ping = wide(t, 59.9, 10.7 + 0.0003 * i, 40);
            if (separateFans) {
                ping.pingNumber = uint16_t(i);
                ping.fanIndex = f;
                ping.fanCount = 2;
            }
            vexal::appendMrz(bytes, ping);
        }
        vexal::appendDatagram(bytes, "#CHE", t, 0, 28);
    }
    return bytes;
}

void pingSeeds()
{
    const std::string t = "ping_datagram";
    put(t, "ten-beams", vexal::buildMrz(tenBeams(1000, 59.5, 10.25)));
    MrzFields fields = tenBeams(1000, 59.5, 179.9999);
    fields.recordCount = 2;
    fields.recordSize = 36;
    fields.extraRecordCount = 3;
    fields.commonSize = 16;
    fields.trailingBytes = 7;
    put(t, "records-and-extras", vexal::buildMrz(fields));

    // Declared sizes at each part's boundary: a ping block needs 140 bytes, a beam
    // block 30, soundings start before the end, and only whole soundings count.
    const MrzFields base = tenBeams(1000, 59.5, 10.25);
    const vexal::MrzLayout layout = vexal::mrzLayout(base);
    const std::vector<std::pair<std::string, size_t>> cuts = {
        {"size-20", 20}, {"size-26", 26}, {"size-35", 35},
        {"ping-block-short", layout.pingBlock + 139}, {"ping-block-whole", layout.pingBlock + 140},
        {"beam-block-short", layout.beamBlock + 29}, {"beam-block-whole", layout.beamBlock + 30},
        {"soundings-at-end", layout.soundings}, {"sounding-0-cut", layout.soundings + 119},
        {"sounding-3-whole", layout.soundings + 4 * 120}, {"last-sounding-cut", layout.naturalSize - 1}};
    for (const auto& cut : cuts) {
        MrzFields s = base;
        s.size = uint32_t(cut.second);
        put(t, cut.first, vexal::buildMrz(s));
    }

    // Counts that point far past the end.
    fields = base;
    fields.beamCount = 65535;
    put(t, "beam-count-past-end", vexal::buildMrz(fields));
    put(t, "records-past-end", withHugeRecords(base));
    put(t, "common-block-past-end", withField(base, 24, 65535));
    put(t, "extras-past-end", withField(base, layout.beamBlock + 28, 65535));
    fields = base;
    fields.pingSize = 0;
    fields.beamSize = 0;
    put(t, "zero-block-sizes", vexal::buildMrz(fields));

    // Declared size above the bytes at hand: the target takes the input's length.
    std::string oversize = vexal::buildMrz(base);
    storeU32LE(&oversize[0], 200000);
    put(t, "declared-size-above-input", oversize);

    // Values that are no numbers, and the exactness of the float offsets.
    fields = base;
    fields.latitude = kNaN;
    fields.longitude = kInf;
    put(t, "nan-and-infinite-ping", vexal::buildMrz(fields));
    fields = base;
    fields.soundings[3].latitudeOffset = kNaNf;
    fields.soundings[7].longitudeOffset = -kInff;
    put(t, "nan-and-infinite-offsets", vexal::buildMrz(fields));
    fields = MrzFields();
    fields.latitude = 59.5;
    fields.soundings = {{0, 0.001f, 0.001f}};
    put(t, "one-valid-beam", vexal::buildMrz(fields));
    fields.soundings = {{2, 0.001f, 0.001f}};
    put(t, "one-invalid-beam", vexal::buildMrz(fields));
    fields.soundings.clear();
    put(t, "no-beams", vexal::buildMrz(fields));

    std::string other = vexal::buildMrz(base);
    other[7] = 'Q';
    put(t, "other-type", other);
}

void loopSeeds()
{
    const std::string t = "datagram_loop";
    put(t, "single-fan-line", line(1000, 8));
    put(t, "separate-fans", fans(2000, 6));

    // Nine fans of nine pings without partner, then the partner of the oldest.
    std::string unmatched;
    for (int i = 0; i < 9; ++i)
        vexal::appendMrz(unmatched, fan(uint16_t(i), 0, 3000 + 20 * uint32_t(i), 61));
    vexal::appendMrz(unmatched, fan(0, 1, 3200, 61));
    vexal::appendMrz(unmatched, fan(8, 2, 3220, 61));
    put(t, "nine-unmatched-fans", unmatched);
    // Ten fans without partner, none after them: eight wait at the end.
    std::string tenUnmatched;
    for (int i = 0; i < 10; ++i)
        vexal::appendMrz(tenUnmatched, fan(uint16_t(50 + i), uint8_t(i % 2 == 0 ? 0 : 3), 3300 + uint32_t(i), 61));
    put(t, "ten-unmatched-fans", tenUnmatched);

    // Pings too short for their pairing fields right behind separate fans: whatever
    // the ping buffer still holds from the fan must not be taken for their fields.
    std::string shortPings;
    for (uint32_t size : {20u, 21u, 30u, 34u}) {
        vexal::appendMrz(shortPings, fan(uint16_t(size), 0, 3400 + size, 61));
        MrzFields cutFan = fan(uint16_t(size), 1, 3400 + size, 61);
        cutFan.size = size;
        vexal::appendMrz(shortPings, cutFan);
    }
    shortPings += line(3500, 2);
    put(t, "short-pings-after-fans", shortPings);

    // Times that go backwards, and a 10 s / 11 s step.
    std::string backwards;
    for (uint32_t s : {5000u, 4999u, 5010u, 5021u, 100u, 4294967295u, 0u}) {
        vexal::appendSpo(backwards, position(s, 59.9, 10.7));
        vexal::appendMrz(backwards, tenBeams(s, 59.9, 10.7));
    }
    put(t, "times-backwards", backwards);

    // Position datagrams of every shape.
    std::string spos;
    for (uint32_t size : {20u, 21u, 24u, 25u, 40u, 63u, 64u, 65u, 320u, 321u, 400u}) {
        SpoFields fields = position(6000 + size, 59.9, 10.7);
        fields.size = size;
        vexal::appendSpo(spos, fields);
    }
    SpoFields fields = position(6500, 59.9, 10.7, -990.5f, 65535.0f / 100);
    vexal::appendSpo(spos, fields);
    fields = position(6501, 59.9, 10.7, -990.0f, 359.99f);
    fields.statusFlags = 0xFE;
    vexal::appendSpo(spos, fields);
    vexal::appendSpo(spos, position(6502, kNaN, kInf, kNaNf, -kInff));
    vexal::appendSpo(spos, position(6503, 1e300, -1e300, 3e38f, 3e38f));
    put(t, "position-sizes-and-values", spos);

    // Oversize datagrams followed by good ones: the ping is skipped by its length (one
    // byte more than the ping buffer), the position has its first 320 bytes read.
    std::string oversize = vexal::buildHeader(366457, "#MRZ", 7000);
    oversize.resize(366457, '\0');
    oversize += line(7010, 2);
    put(t, "oversize-ping-then-pings", oversize);
    SpoFields big = position(7100, 59.9, 10.7);
    big.size = 1000;
    std::string bigSpo = vexal::buildSpo(big) + line(7110, 2);
    put(t, "oversize-position-then-pings", bigSpo);

    // Sizes 0 to 63 on pings, positions and other types; below 20 the loop stops.
    for (uint32_t size : {0u, 1u, 19u, 20u, 21u, 34u, 35u, 36u, 63u}) {
        for (const char* type : {"#MRZ", "#SPO", "#XYZ"}) {
            std::string bytes = vexal::buildHeader(size, type, 8000);
            if (size > 20)
                bytes.resize(size, '\x01');
            bytes += line(8010, 2);
            put(t, "size-" + std::to_string(size) + "-" + std::string(type + 1), bytes);
        }
    }

    // Cut short: mid-header, mid-ping, mid-position, a skipped type reaching past the end.
    const std::string twoPings = line(9000, 2);
    const std::string third = vexal::buildMrz(tenBeams(9010, 59.9, 10.7));
    put(t, "cut-mid-header", twoPings + vexal::cut(third, 13));
    put(t, "cut-in-pairing-fields", twoPings + vexal::cut(third, 30));
    put(t, "cut-mid-ping", twoPings + vexal::cut(third, 500));
    put(t, "cut-mid-position", twoPings + vexal::cut(vexal::buildSpo(position(9100, 1, 1)), 50));
    put(t, "other-type-past-end", line(9200, 2) + vexal::buildDatagram("#SKM", 9300, 10, 1000000));
    put(t, "header-only", vexal::buildHeader(20, "#MRZ", 9400));

    // Wide pings: read past the input stream's buffer, cut short in the middle of
    // such a read, and one ping that fills the ping buffer exactly.
    put(t, "wide-pings", wideLine(9600, 3, false));
    put(t, "wide-fans", wideLine(9700, 3, true));
    const std::string widePings = wideLine(9800, 2, false);
    put(t, "wide-ping-cut", widePings + vexal::cut(vexal::buildMrz(wide(9900, 59.9, 10.7, 40)), 3000));
    // A 12 kB ping first in its file outgrows the first refill of the input stream, so
    // that most of it is read straight from the file, and the file ends inside that read.
    put(t, "wide-ping-cut-in-direct-read", vexal::cut(vexal::buildMrz(wide(9930, 59.9, 10.7, 100)), 9000));
    put(t, "fan-cut-mid-body", vexal::buildMrz(fan(7, 0, 9940, 59.9)) +
                                   vexal::cut(vexal::buildMrz(fan(7, 1, 9940, 59.9)), 600));
    MrzFields full = wide(9950, 59.9, 10.7, 3052);
    full.trailingBytes = 366456 - vexal::mrzLayout(full).naturalSize;
    put(t, "ping-filling-the-buffer", vexal::buildMrz(full) + line(9960, 2));

    // Damaged pings inside a file.
    std::string damaged = line(9500, 1);
    MrzFields ping = tenBeams(9520, 59.9, 10.7);
    ping.beamCount = 65535;
    vexal::appendMrz(damaged, ping);
    ping = tenBeams(9540, kNaN, -kInf);
    vexal::appendMrz(damaged, ping);
    ping = tenBeams(9555, 1e39, 10.7);
    vexal::appendMrz(damaged, ping);
    ping = fan(5, 0, 9560, 59.9);
    ping.size = 35;
    vexal::appendMrz(damaged, ping);
    damaged += withHugeRecords(fan(5, 1, 9580, 59.9));
    put(t, "damaged-pings", damaged);
}

struct Datagram
{
    size_t offset;
    size_t size;
    std::string type;
};

std::vector<Datagram> datagramsOf(const std::string& bytes);

void wholeRunSeeds(const std::vector<std::string>& surveySlices)
{
    const std::string t = "whole_run";
    put(t, "line", run(0, 0, 0, line(1000, 6)));
    put(t, "line-notrack", run(kNotrack, 0, 0, line(1000, 6)));
    put(t, "line-file-mode-default-projection", run(kFileMode | kDefaultProjection, 0, 0, line(1000, 6)));
    put(t, "line-polar", run(kPolar, 0, 0, line(1000, 6)));
    put(t, "line-bad-projection", run(kBadProjection, 0, 0, line(1000, 6)));
    put(t, "line-tracks-blocked", run(kTracksBlocked | kTwoFiles, 128, 0, line(1000, 6)));
    put(t, "line-writes-fail", run(kWritesFail | kThreeFiles, 85, 170, line(1000, 9)));
    put(t, "fans-three-files", run(kThreeFiles, 60, 200, fans(2000, 6)));

    // One position per file: the first file's track fails and its position goes on.
    std::string onePerFile = vexal::buildSpo(position(3000, 59.9, 10.7)) +
                             vexal::buildSpo(position(3001, 59.9001, 10.7)) +
                             vexal::buildSpo(position(3002, 59.9002, 10.7));
    put(t, "one-position-per-file", run(kThreeFiles, 86, 171, onePerFile));

    // Positions of the same time with missing speeds; extreme and non-finite values.
    std::string extreme;
    vexal::appendSpo(extreme, position(4000, 59.9, 10.7, -1000));
    vexal::appendSpo(extreme, position(4000, 60.9, 10.7, -1000));
    vexal::appendSpo(extreme, position(4001, 89.9999, 179.9999, 3e38f, -3e38f));
    vexal::appendSpo(extreme, position(4002, -90, -180, -1000, 1e9f));
    vexal::appendSpo(extreme, position(4003, kNaN, kInf, kNaNf, kInff));
    vexal::appendSpo(extreme, position(4004, 1e300, 1e300));
    vexal::appendMrz(extreme, tenBeams(4005, kNaN, kInf));
    vexal::appendMrz(extreme, tenBeams(4020, 1e300, -1e300));
    // Finite as a double, infinite as the float of an edge point.
    vexal::appendMrz(extreme, tenBeams(4035, 1e39, 10.7));
    vexal::appendMrz(extreme, tenBeams(4050, 59.9, 10.7));
    put(t, "extreme-values", run(0, 0, 0, extreme));

    put(t, "wide-pings", run(0, 0, 0, wideLine(4600, 3, false)));
    put(t, "wide-fans-two-files", run(kTwoFiles, 128, 0, wideLine(4700, 4, true)));
    put(t, "wide-ping-cut", run(0, 0, 0, wideLine(4800, 2, false) +
                                            vexal::cut(vexal::buildMrz(wide(4900, 59.9, 10.7, 40)), 3000)));

    put(t, "wide-ping-cut-in-direct-read",
        run(0, 0, 0, vexal::cut(vexal::buildMrz(wide(4950, 59.9, 10.7, 100)), 9000)));

    std::string damaged = line(5000, 3);
    damaged += vexal::buildHeader(366457, "#MRZ", 5100);
    put(t, "oversize-ping-cut", run(0, 0, 0, damaged));
    put(t, "size-zero", run(kTwoFiles, 128, 0, line(5200, 2) + vexal::buildHeader(0, "#SPO", 5300) + line(5400, 2)));
    put(t, "empty-files", run(kThreeFiles, 0, 0, ""));

    for (size_t i = 0; i < surveySlices.size(); ++i) {
        if (i % 2 == 0) {
            put(t, "survey-slice-" + std::to_string(i), run(0, 0, 0, surveySlices[i]));
            continue;
        }
        // Two files cut apart at the first datagram boundary past the middle: the cut
        // point 128 halves the bytes, so zero bytes (a header of size 0, where the loop
        // stops) pad the second file until the boundary is the exact half.
        std::string bytes = surveySlices[i];
        size_t boundary = 0;
        for (const Datagram& d : datagramsOf(bytes)) {
            boundary = d.offset;
            if (boundary >= bytes.size() / 2)
                break;
        }
        bytes.resize(std::max(bytes.size(), 2 * boundary), '\0');
        put(t, "survey-slice-" + std::to_string(i) + "-two-files", run(kTwoFiles | kDefaultProjection, 128, 0, bytes));
    }
}

// ---------------------------------------------------------------------------------------
// Slices of a generated survey

std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Datagram> datagramsOf(const std::string& bytes)
{
    std::vector<Datagram> list;
    size_t at = 0;
    while (bytes.size() - at >= 20) {
        const size_t size = loadU32LE(bytes.data() + at);
        if (size < 20 || size > bytes.size() - at)
            break;
        list.push_back({at, size, bytes.substr(at + 4, 4)});
        at += size;
    }
    return list;
}

// The datagrams of [first, first + count), optionally only pings and positions.
std::string slice(const std::string& bytes, const std::vector<Datagram>& list, size_t first, size_t count,
                  bool pingsAndPositionsOnly)
{
    std::string out;
    for (size_t i = first; i < list.size() && i < first + count; ++i) {
        if (pingsAndPositionsOnly && list[i].type != "#MRZ" && list[i].type != "#SPO")
            continue;
        out.append(bytes, list[i].offset, list[i].size);
    }
    return out;
}

std::vector<std::string> surveySeeds(const std::string& vexalgen)
{
    const fs::path folder = fs::temp_directory_path() / ("make_seeds-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const fs::path file = folder / "survey.vexal";
    const std::string command = "'" + vexalgen + "' --duration 40 --beams 6 --seed 11 '" + file.string() + "'";
    const int status = std::system(command.c_str());
    const std::string bytes = readFile(file);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    if (status != 0 || bytes.empty()) {
        std::fprintf(stderr, "make_seeds: '%s' failed\n", command.c_str());
        std::exit(1);
    }

    const std::vector<Datagram> list = datagramsOf(bytes);
    std::vector<std::string> slices;
    // The start of the file (with its installation datagram), a part from the middle,
    // a longer run of pings and positions only, and a slice cut mid-datagram.
    slices.push_back(slice(bytes, list, 0, 60, false));
    slices.push_back(slice(bytes, list, list.size() / 2, 60, false));
    slices.push_back(slice(bytes, list, 100, 200, true));
    const std::string start = slice(bytes, list, 0, 40, false);
    slices.push_back(start.substr(0, start.size() - 333));

    const std::string t = "datagram_loop";
    for (size_t i = 0; i < slices.size(); ++i)
        put(t, "survey-slice-" + std::to_string(i), slices[i]);

    // Both fans of one generated ping, one datagram each.
    int pings = 0;
    for (const Datagram& d : list) {
        if (d.type == "#MRZ" && pings < 2)
            put("ping_datagram", "survey-fan-" + std::to_string(pings++), bytes.substr(d.offset, d.size));
    }
    return slices;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: make_seeds OUTPUT [VEXALGEN]\n");
        return 2;
    }
    g_output = argv[1];
    const std::string vexalgen = argc == 3 ? argv[2] : VEXALGEN_EXECUTABLE;
    for (const char* target : {"ping_datagram", "datagram_loop", "whole_run"}) {
        fs::remove_all(g_output / target);
        fs::create_directories(g_output / target);
    }

    pingSeeds();
    loopSeeds();
    wholeRunSeeds(surveySeeds(vexalgen));
    std::printf("seed corpus written to %s: %zu bytes\n", g_output.c_str(), g_totalBytes);
    return 0;
}
