// Fuzz target: arbitrary bytes taken as one "#MRZ" ping datagram in memory.
//
// The datagram lies in a heap block of exactly its declared size (the address
// sanitizer then catches any read past it): the input's own size field is honoured
// when it covers at least the header and no more than the input, otherwise it is set
// to the input's length. The accessors, the beam view and both edge functions run on
// it, and every result is compared with a plain restatement of the layout rules: where
// each part lies, when it counts as absent (a ping block needs 140 bytes, a beam block
// 30, soundings must start before the end), and that only soundings wholly inside the
// datagram are scanned.

#include "ByteView.h"
#include "CPingBeams.h"
#include "CVexalUtils.h"
#include "DatagramFormat.h"
#include "EdgePositions.h"
#include "FuzzCheck.h"
#include "LittleEndianStore.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// Where the parts of a datagram of `length` bytes lie; 0 for an absent part.
struct ExpectedLayout
{
    uint64_t ping = 0;
    uint64_t beam = 0;
    uint64_t soundings = 0;
    int32_t beamCount = 0;
    uint64_t soundingsInside = 0;
};

uint16_t u16At(const char* datagram, uint64_t offset)
{
    return loadU16LE(datagram + offset);
}

ExpectedLayout expectedLayout(const char* datagram, uint64_t length)
{
    ExpectedLayout e;
    if (length < 26)
        return e;
    const uint64_t p = 24 + uint64_t(u16At(datagram, 24));
    if (p + 140 > length)
        return e;
    e.ping = p;
    const uint64_t b = p + u16At(datagram, p) + uint64_t(u16At(datagram, p + 92)) * u16At(datagram, p + 94);
    if (b + 30 > length)
        return e;
    e.beam = b;
    if (std::memcmp(datagram + 4, "#MRZ", 4) == 0)
        e.beamCount = u16At(datagram, b + 2);
    const uint64_t s = b + u16At(datagram, b) + 4 * uint64_t(u16At(datagram, b + 28));
    if (s >= length)
        return e;
    e.soundings = s;
    e.soundingsInside = (length - s) / 120;
    return e;
}

bool validAt(const char* datagram, const ExpectedLayout& e, uint64_t k)
{
    return datagram[e.soundings + 120 * k + 3] == 0;
}

int32_t expectedFirstValid(const char* datagram, const ExpectedLayout& e)
{
    const uint64_t inside = e.soundings == 0 ? 0 : std::min<uint64_t>(uint64_t(e.beamCount), e.soundingsInside);
    for (uint64_t k = 0; k < inside; ++k)
        if (validAt(datagram, e, k))
            return int32_t(k);
    return e.beamCount;
}

int32_t expectedLastValid(const char* datagram, const ExpectedLayout& e)
{
    const uint64_t inside = e.soundings == 0 ? 0 : std::min<uint64_t>(uint64_t(e.beamCount), e.soundingsInside);
    for (uint64_t k = inside; k-- > 0;)
        if (validAt(datagram, e, k))
            return int32_t(k);
    return e.beamCount;
}

bool sameBits(double a, double b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Runs one edge function and checks it against the sounding that the scan should find.
void checkEdge(bool (*edge)(const char*, double*, double*), const char* datagram, const ExpectedLayout& e,
               int32_t expectedBeam, const char* what)
{
    const double untouched = -12345.678;
    double latitude = untouched, longitude = untouched;
    const bool found = edge(datagram, &latitude, &longitude);
    const bool expectFound = e.ping != 0 && e.beamCount >= 1 && expectedBeam < e.beamCount;
    FUZZ_CHECK(found == expectFound, what);
    if (!found) {
        FUZZ_CHECK(sameBits(latitude, untouched) && sameBits(longitude, untouched), "outputs untouched on false");
        return;
    }
    const char* sounding = datagram + e.soundings + 120 * uint64_t(expectedBeam);
    const double wantLatitude = loadF64LE(datagram + e.ping + 124) + double(loadF32LE(sounding + 88));
    const double wantLongitude = loadF64LE(datagram + e.ping + 132) + double(loadF32LE(sounding + 92));
    FUZZ_CHECK(sameBits(latitude, wantLatitude), "edge latitude = ping latitude + offset");
    FUZZ_CHECK(sameBits(longitude, wantLongitude), "edge longitude = ping longitude + offset");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A datagram is at least its header.
    if (size < kDatagramHeaderSize || size > UINT32_MAX)
        return 0;
    const uint32_t declared = loadU32LE(reinterpret_cast<const char*>(data));
    const uint32_t length = declared >= kDatagramHeaderSize && declared <= size ? declared : uint32_t(size);

    std::unique_ptr<char[]> block(new char[length]);
    char* datagram = block.get();
    std::memcpy(datagram, data, length);
    storeU32LE(datagram, length);

    const std::shared_ptr<CVexalUtils> utils = CVexalUtils::getInstance();
    FUZZ_CHECK(utils == CVexalUtils::getInstance(), "one process-wide instance");
    FUZZ_CHECK(utils->getPingBlock(nullptr) == nullptr && utils->getBeamBlock(nullptr) == nullptr &&
                   utils->getSoundings(nullptr) == nullptr,
               "null datagram has no parts");

    const ExpectedLayout e = expectedLayout(datagram, length);
    const char* ping = utils->getPingBlock(datagram);
    const char* beam = utils->getBeamBlock(datagram);
    const char* soundings = utils->getSoundings(datagram);
    FUZZ_CHECK(ping == (e.ping ? datagram + e.ping : nullptr), "ping block place");
    FUZZ_CHECK(beam == (e.beam ? datagram + e.beam : nullptr), "beam block place");
    FUZZ_CHECK(soundings == (e.soundings ? datagram + e.soundings : nullptr), "soundings place");
    FUZZ_CHECK(CVexalUtils::soundingsInside(datagram, soundings) == e.soundingsInside, "whole soundings inside");

    const CPingBeams view(datagram);
    const int32_t beamCount = view.getBeamCount();
    FUZZ_CHECK(beamCount == e.beamCount, "beam count");
    const int32_t first = view.getFirstValidBeam();
    const int32_t last = view.getLastValidBeam();
    FUZZ_CHECK(first == expectedFirstValid(datagram, e), "first valid beam");
    FUZZ_CHECK(last == expectedLastValid(datagram, e), "last valid beam");
    FUZZ_CHECK((first == beamCount) == (last == beamCount), "both scans agree on whether a sounding is valid");
    FUZZ_CHECK(first == beamCount || first <= last, "first valid beam not after the last");

    checkEdge(&getFirstEdgePosition, datagram, e, first, "first edge found");
    checkEdge(&getLastEdgePosition, datagram, e, last, "last edge found");

    const CPingBeams none(nullptr);
    FUZZ_CHECK(none.getBeamCount() == 0 && none.getFirstValidBeam() == 0 && none.getLastValidBeam() == 0,
               "null view has no beams");
    return 0;
}
