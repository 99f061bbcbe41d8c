// Fuzz target: arbitrary bytes taken as one input file, read by the datagram loop with
// its position step.
//
// Each input runs three times from memory: as the first file of a run, as a second file
// that inherits the first one's waiting fans and last sample time, and once more from a
// fresh state with position datagrams skipped ("notrack"). After each pass the loop's
// process-wide state must be bounded and consistent, and the ship positions must be
// exactly those that a plain walk over the datagram framing predicts: one record per
// whole "#SPO" of at least 64 bytes whose status bit is set and whose position is
// finite, up to the first datagram cut short or with a size below 20. Two more passes
// read the same bytes from a file (seeks past the reader's buffer, large reads straight
// into fan copies) and from memory that delivers them in small pieces and cannot seek,
// as a pipe does; both must give exactly what the first pass gave.

#include "ByteView.h"
#include "DatagramFormat.h"
#include "DatagramLoop.h"
#include "FuzzCheck.h"
#include "FuzzTemp.h"
#include "HeldFans.h"
#include "InputFile.h"
#include "MemorySource.h"
#include "PositionStep.h"
#include "RunStateReset.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

struct ExpectedPosition
{
    int64_t timeMs;
    bool missingSpeed;
};

struct ExpectedFile
{
    std::vector<ExpectedPosition> positions;
    size_t pings = 0; // "#MRZ" datagrams read whole that hold their pairing fields
};

// The framing rules restated: where the loop stops, which pings it handles and which
// position datagrams become records.
ExpectedFile expectedFile(const std::string& bytes, bool indexOnly)
{
    ExpectedFile e;
    const uint64_t length = bytes.size();
    uint64_t at = 0;
    while (length - at >= 20) {
        const char* h = bytes.data() + at;
        const uint64_t size = loadU32LE(h);
        if (size < 20)
            break;
        const bool ping = std::memcmp(h + 4, "#MRZ", 4) == 0 && size <= kPingBufferSize;
        const bool position = std::memcmp(h + 4, "#SPO", 4) == 0 && !indexOnly;
        if (ping || position) {
            if (length - at < size)
                break;
            if (ping && size >= 35)
                ++e.pings;
            if (position && size >= 64 && (static_cast<uint8_t>(h[24]) & 1) != 0 &&
                std::isfinite(loadF64LE(h + 40)) && std::isfinite(loadF64LE(h + 48))) {
                const int64_t timeMs = int64_t(loadU32LE(h + 12)) * 1000 + loadU32LE(h + 16) / 1000000;
                e.positions.push_back({timeMs, loadF32LE(h + 56) < -990});
            }
        }
        // Skipped datagrams move on by their size too; past the end the next header
        // read finds nothing.
        if (length - at < size)
            break;
        at += size;
    }
    return e;
}

tagMrzPairingFields pairingFieldsOf(const tagFanInfo& fan)
{
    tagMrzPairingFields fields;
    FUZZ_CHECK(getMrzPairingFields(fan.datagram, &fields), "a held fan holds its pairing fields");
    return fields;
}

void checkHeldFans()
{
    FUZZ_CHECK(g_pendingFans.size() <= kMaxPendingFans, "at most 8 fans wait");
    for (const tagFanInfo& fan : g_pendingFans) {
        FUZZ_CHECK(fan.datagram != nullptr, "a waiting fan holds its copy");
        FUZZ_CHECK(pairingFieldsOf(fan).fanCount >= 2, "only separate fans wait");
    }
    FUZZ_CHECK((g_pairFan0.datagram == nullptr) == (g_pairFan1.datagram == nullptr), "a pair is whole or empty");
    if (g_pairFan0.datagram != nullptr) {
        FUZZ_CHECK(pairingFieldsOf(g_pairFan0).fanIndex == 0, "fan 0 of the pair has fan index 0");
        FUZZ_CHECK(pairingFieldsOf(g_pairFan0).pingNumber == pairingFieldsOf(g_pairFan1).pingNumber,
                   "both fans of the pair belong to one ping");
    }
    // Between input files every held fan is a copy of its own: none is left in the
    // reader's buffers, which the next file overwrites.
    size_t held = g_pendingFans.size() + (g_pairFan0.datagram != nullptr ? 2 : 0);
    FUZZ_CHECK(g_heldFans.blocksInUse() == held, "every held fan owns one block, and no other block is out");
}

// Checks the positions appended by one pass, starting at `from` of g_shipPositions.
void checkPositions(size_t from, const ExpectedFile& expected)
{
    FUZZ_CHECK(g_shipPositions.size() == from + expected.positions.size(), "one record per active position datagram");
    auto record = std::next(g_shipPositions.begin(), static_cast<std::ptrdiff_t>(from));
    for (const ExpectedPosition& want : expected.positions) {
        FUZZ_CHECK(record->kind == 2 && record->spare == 0, "constant record fields");
        FUZZ_CHECK(record->timeMs == want.timeMs, "record time in milliseconds");
        FUZZ_CHECK(std::isfinite(record->latitude) && std::isfinite(record->longitude), "record positions are finite");
        if (want.missingSpeed)
            FUZZ_CHECK(record->speed == kMissingSpeed, "a missing speed is marked");
        ++record;
    }
}

void checkEdgePoints()
{
    FUZZ_CHECK(g_edgePoints.size() % 2 == 0, "edge points are whole pairs");
    for (float value : g_edgePoints)
        FUZZ_CHECK(std::isfinite(value), "edge points are finite");
}

// Bit for bit: also tells 0 from -0.
bool sameFloats(const std::vector<float>& a, const std::vector<float>& b)
{
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

void runPass(const std::string& bytes, bool indexOnly, bool& haveScaleFactors)
{
    MemorySource in(bytes.data(), bytes.size());
    haveScaleFactors = false;
    runDatagramLoop(in, indexOnly, haveScaleFactors);
}

std::string g_filePath;

void removeFile()
{
    if (!g_filePath.empty())
        std::remove(g_filePath.c_str());
}

// One file of this process, in memory where the host has such a folder.
const std::string& inputFilePath()
{
    if (g_filePath.empty()) {
        fuzztemp::removeStale("wendrel-fuzz-loop");
        std::string pattern = fuzztemp::pattern("wendrel-fuzz-loop");
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        const int fd = mkstemp(name.data());
        FUZZ_CHECK(fd >= 0, "a temporary input file");
        close(fd);
        g_filePath = name.data();
        std::atexit(removeFile);
    }
    return g_filePath;
}

void runFilePass(const std::string& bytes, bool& haveScaleFactors)
{
    {
        std::ofstream out(inputFilePath(), std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        out.close();
        FUZZ_CHECK(out.good(), "the input file was written");
    }
    InputFile in;
    FUZZ_CHECK(in.open(inputFilePath()), "the input file opens");
    haveScaleFactors = false;
    runDatagramLoop(in, false, haveScaleFactors);
    in.close();
}

// The bytes in pieces of a few hundred bytes at most, with no seek: skips must read.
void runPipePass(const std::string& bytes, bool& haveScaleFactors)
{
    MemorySource in(bytes.data(), bytes.size(), false, 1 + bytes.size() % 509);
    haveScaleFactors = false;
    runDatagramLoop(in, false, haveScaleFactors);
}

// The bytes of every fan still held: the waiting ones, newest first, then the pair.
std::vector<std::string> heldFans()
{
    std::vector<std::string> fans;
    auto bytesOf = [](const char* datagram) {
        return datagram == nullptr ? std::string() : std::string(datagram, loadU32LE(datagram));
    };
    for (const tagFanInfo& fan : g_pendingFans)
        fans.push_back(bytesOf(fan.datagram));
    fans.push_back(bytesOf(g_pairFan0.datagram));
    fans.push_back(bytesOf(g_pairFan1.datagram));
    return fans;
}

bool samePositions(const std::list<tagPosInfo>& a, const std::list<tagPosInfo>& b)
{
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->timeMs != j->timeMs || std::memcmp(&i->latitude, &j->latitude, sizeof(double)) != 0 ||
            std::memcmp(&i->longitude, &j->longitude, sizeof(double)) != 0 || i->speed != j->speed ||
            i->course != j->course)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ExpectedFile withPositions = expectedFile(bytes, false);
    bool haveScaleFactors = false;

    // The first file of a run.
    testenv::resetRunState();
    runPass(bytes, false, haveScaleFactors);
    checkHeldFans();
    checkEdgePoints();
    FUZZ_CHECK(g_edgePoints.size() <= 8 * withPositions.pings, "at most four edge points per ping");
    checkPositions(0, withPositions);
    FUZZ_CHECK(haveScaleFactors == !withPositions.positions.empty(), "the first record sets the scale factors");
    const std::vector<float> firstEdges = g_edgePoints;
    const std::list<tagPosInfo> firstPositions = g_shipPositions;
    const double firstCmPerDegLat = g_cmPerDegLat;
    const double firstCmPerDegLon = g_cmPerDegLon;
    const std::vector<std::string> firstFans = heldFans();

    // A second file: waiting fans, the last pair and the sample time carry over; the
    // positions of the first file stay in front (no track took them).
    g_edgePoints.clear();
    runPass(bytes, false, haveScaleFactors);
    checkHeldFans();
    checkEdgePoints();
    FUZZ_CHECK(g_edgePoints.size() <= 8 * withPositions.pings, "at most four edge points per ping");
    checkPositions(withPositions.positions.size(), withPositions);

    // Indexes only: no position record and no scale factor, and the same edges as with
    // positions, since position datagrams take no part in sampling.
    testenv::resetRunState();
    runPass(bytes, true, haveScaleFactors);
    checkHeldFans();
    FUZZ_CHECK(g_shipPositions.empty() && !haveScaleFactors, "notrack makes no position");
    FUZZ_CHECK(g_cmPerDegLat == 0 && g_cmPerDegLon == 0, "notrack leaves the scale factors");
    FUZZ_CHECK(sameFloats(g_edgePoints, firstEdges), "the edges do not depend on position datagrams");

    // A file, and a pipe, read exactly what memory read.
    for (const bool pipe : {false, true}) {
        testenv::resetRunState();
        if (pipe)
            runPipePass(bytes, haveScaleFactors);
        else
            runFilePass(bytes, haveScaleFactors);
        checkHeldFans();
        FUZZ_CHECK(sameFloats(g_edgePoints, firstEdges), "a file or a pipe gives the same edges");
        FUZZ_CHECK(samePositions(g_shipPositions, firstPositions), "a file or a pipe gives the same positions");
        FUZZ_CHECK(std::memcmp(&g_cmPerDegLat, &firstCmPerDegLat, sizeof(double)) == 0 &&
                       std::memcmp(&g_cmPerDegLon, &firstCmPerDegLon, sizeof(double)) == 0,
                   "a file or a pipe gives the same scale factors");
        FUZZ_CHECK(heldFans() == firstFans, "a file or a pipe leaves the same fans held");
    }

    testenv::resetRunState();
    return 0;
}
