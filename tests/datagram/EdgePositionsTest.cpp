// The ping/beam view and the two swath edge positions of a receiver fan.
//
// Every datagram lives in a heap block of exactly its declared size, so that a read
// past the datagram's end is caught by AddressSanitizer.

#include "ByteView.h"
#include "CPingBeams.h"
#include "DatagramBuilder.h"
#include "EdgePositions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

std::unique_ptr<char[]> exactCopy(const std::string& bytes)
{
    std::unique_ptr<char[]> copy(new char[bytes.size()]);
    std::memcpy(copy.get(), bytes.data(), bytes.size());
    return copy;
}

constexpr double kPingLatitude = 59.25;
constexpr double kPingLongitude = 10.75;

// Sounding k carries offsets that tell it apart from every other one.
vexal::Sounding sounding(size_t k, uint8_t detectionState)
{
    vexal::Sounding s;
    s.detectionState = detectionState;
    s.latitudeOffset = 0.001f * float(k + 1);
    s.longitudeOffset = -0.002f * float(k + 1);
    return s;
}

// `count` beams; the sounding of beam k is valid when k is in `valid`, otherwise it
// has detection state `invalidState`.
vexal::MrzFields pingWithBeams(size_t count, const std::vector<size_t>& valid, uint8_t invalidState = 1)
{
    vexal::MrzFields fields;
    fields.latitude = kPingLatitude;
    fields.longitude = kPingLongitude;
    // A record and extra records, so that the soundings do not sit at a default place.
    fields.recordCount = 2;
    fields.recordSize = 10;
    fields.extraRecordCount = 3;
    for (size_t k = 0; k < count; ++k) {
        bool isValid = false;
        for (size_t v : valid)
            isValid = isValid || v == k;
        fields.soundings.push_back(sounding(k, isValid ? 0 : invalidState));
    }
    return fields;
}

struct Position
{
    double latitude;
    double longitude;
};

Position positionOfBeam(size_t k)
{
    const vexal::Sounding s = sounding(k, 0);
    return {kPingLatitude + double(s.latitudeOffset), kPingLongitude + double(s.longitudeOffset)};
}

// Outputs that no edge position can produce here, to see that a failing call leaves them alone.
constexpr double kUntouched = -12345.5;

struct EdgeCase
{
    const char* what;
    std::string bytes;
    int32_t beamCount;
    int32_t firstValid;
    int32_t lastValid;
    // The beams whose positions are the first and the last edge; none when no edge is found.
    std::optional<size_t> firstEdgeBeam;
    std::optional<size_t> lastEdgeBeam;
};

std::string withType(std::string bytes, const char* type)
{
    std::memcpy(&bytes[4], type, 4);
    return bytes;
}

void checkCase(const EdgeCase& c)
{
    SCOPED_TRACE(c.what);
    const auto datagram = exactCopy(c.bytes);
    const char* d = datagram.get();

    const CPingBeams view(d);
    EXPECT_EQ(view.getBeamCount(), c.beamCount);
    EXPECT_EQ(view.getFirstValidBeam(), c.firstValid);
    EXPECT_EQ(view.getLastValidBeam(), c.lastValid);

    const struct
    {
        const char* edge;
        bool (*function)(const char*, double*, double*);
        std::optional<size_t> beam;
    } edges[] = {{"first edge", getFirstEdgePosition, c.firstEdgeBeam},
                 {"last edge", getLastEdgePosition, c.lastEdgeBeam}};
    for (const auto& e : edges) {
        SCOPED_TRACE(e.edge);
        double latitude = kUntouched, longitude = kUntouched;
        const bool found = e.function(d, &latitude, &longitude);
        EXPECT_EQ(found, e.beam.has_value());
        if (found != e.beam.has_value())
            continue;
        if (e.beam) {
            EXPECT_EQ(latitude, positionOfBeam(*e.beam).latitude);
            EXPECT_EQ(longitude, positionOfBeam(*e.beam).longitude);
        } else {
            EXPECT_EQ(latitude, kUntouched);
            EXPECT_EQ(longitude, kUntouched);
        }
    }
}

} // namespace

TEST(EdgePositionsTest, edgesAreTheFirstAndLastValidSoundings)
{
    using vexal::buildMrz;
    const std::optional<size_t> none;
    const EdgeCase cases[] = {
        {"no beams", buildMrz(pingWithBeams(0, {})), 0, 0, 0, none, none},
        {"all invalid, state 1", buildMrz(pingWithBeams(4, {}, 1)), 4, 4, 4, none, none},
        {"all invalid, state 2", buildMrz(pingWithBeams(4, {}, 2)), 4, 4, 4, none, none},
        {"all invalid, state 255", buildMrz(pingWithBeams(4, {}, 255)), 4, 4, 4, none, none},
        {"one valid beam", buildMrz(pingWithBeams(1, {0})), 1, 0, 0, 0, 0},
        {"one invalid beam", buildMrz(pingWithBeams(1, {})), 1, 1, 1, none, none},
        {"ten beams valid at 3 and 7", buildMrz(pingWithBeams(10, {3, 7})), 10, 3, 7, 3, 7},
        {"ten beams, only beam 0 valid", buildMrz(pingWithBeams(10, {0})), 10, 0, 0, 0, 0},
        {"ten beams, only beam 9 valid", buildMrz(pingWithBeams(10, {9})), 10, 9, 9, 9, 9},
        {"ten beams all valid", buildMrz(pingWithBeams(10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9})), 10, 0, 9, 0, 9},
        {"position datagram type", withType(buildMrz(pingWithBeams(10, {3, 7})), "#SPO"), 0, 0, 0, none, none},
        {"type with a zero byte", withType(buildMrz(pingWithBeams(10, {3, 7})), std::string("#MR\0", 4).c_str()),
         0, 0, 0, none, none},
        {"lower-case type", withType(buildMrz(pingWithBeams(10, {3, 7})), "#mrz"), 0, 0, 0, none, none},
    };
    for (const EdgeCase& c : cases)
        checkCase(c);
}

// beamCount promises more soundings than the datagram holds: only the whole soundings
// inside it are looked at, and nothing behind the datagram's end is read.
TEST(EdgePositionsTest, onlyWholeSoundingsInsideTheDatagramAreScanned)
{
    const vexal::MrzFields tenBeams = pingWithBeams(10, {1, 3, 8});
    const size_t s = vexal::mrzLayout(tenBeams).soundings;
    auto cutAt = [&](size_t size, std::vector<size_t> valid) {
        vexal::MrzFields fields = pingWithBeams(10, valid);
        fields.size = static_cast<uint32_t>(size);
        return vexal::buildMrz(fields);
    };
    const std::optional<size_t> none;
    const EdgeCase cases[] = {
        {"four and a half soundings inside", cutAt(s + 120 * 4 + 60, {1, 3, 8}), 10, 1, 3, 1, 3},
        {"valid sounding only beyond the end", cutAt(s + 120 * 4 + 60, {8}), 10, 10, 10, none, none},
        // Beam 4's detection state is inside, its offsets are not: it must not be used.
        {"a sounding cut behind its detection state", cutAt(s + 120 * 4 + 4, {1, 4}), 10, 1, 1, 1, 1},
        {"a sounding cut inside its offsets", cutAt(s + 120 * 4 + 90, {4}), 10, 10, 10, none, none},
        {"soundings start inside but none is whole", cutAt(s + 119, {0}), 10, 10, 10, none, none},
        {"the last sounding ends at the datagram's end", cutAt(s + 120 * 10, {1, 9}), 10, 1, 9, 1, 9},
        {"datagram ends where the soundings start", cutAt(s, {0}), 10, 10, 10, none, none},
    };
    for (const EdgeCase& c : cases)
        checkCase(c);
}

TEST(EdgePositionsTest, noEdgeWhenThePingOrBeamBlockIsAbsent)
{
    const vexal::MrzFields fields = pingWithBeams(3, {0, 1, 2});
    const vexal::MrzLayout layout = vexal::mrzLayout(fields);
    const std::optional<size_t> none;
    auto cutAt = [&](size_t size) {
        vexal::MrzFields cut = fields;
        cut.size = static_cast<uint32_t>(size);
        return vexal::buildMrz(cut);
    };
    const EdgeCase cases[] = {
        // The ping's position lies 124 to 140 bytes into its block.
        {"ping block ends before the ping position", cutAt(layout.pingBlock + 139), 0, 0, 0, none, none},
        {"beam block ends before its counts", cutAt(layout.beamBlock + 29), 0, 0, 0, none, none},
        {"datagram ends inside the common block", cutAt(30), 0, 0, 0, none, none},
    };
    for (const EdgeCase& c : cases)
        checkCase(c);

    double latitude = kUntouched, longitude = kUntouched;
    EXPECT_FALSE(getFirstEdgePosition(nullptr, &latitude, &longitude));
    EXPECT_FALSE(getLastEdgePosition(nullptr, &latitude, &longitude));
    EXPECT_EQ(latitude, kUntouched);
    EXPECT_EQ(longitude, kUntouched);
    EXPECT_EQ(CPingBeams(nullptr).getBeamCount(), 0);
    EXPECT_EQ(CPingBeams(nullptr).getFirstValidBeam(), 0);
    EXPECT_EQ(CPingBeams(nullptr).getLastValidBeam(), 0);
}

// The beamCount field, not the number of soundings present, is the beam count.
TEST(EdgePositionsTest, beamCountFieldDecidesHowManySoundingsAreScanned)
{
    vexal::MrzFields fields = pingWithBeams(10, {7});
    fields.beamCount = 5;
    checkCase({"beamCount 5 of 10 soundings", vexal::buildMrz(fields), 5, 5, 5, std::nullopt, std::nullopt});
    fields.beamCount = 8;
    checkCase({"beamCount 8 of 10 soundings", vexal::buildMrz(fields), 8, 7, 7, 7, 7});
}

// The offset is widened from float exactly and added once in double precision.
TEST(EdgePositionsTest, offsetIsAddedAsTheExactFloatValueInDouble)
{
    const float nearestToOneThousandth = 0.001f;
    vexal::MrzFields fields;
    fields.latitude = 59.5;
    fields.longitude = 179.9995;
    fields.soundings.push_back({0, nearestToOneThousandth, 0.001f});
    const auto datagram = exactCopy(vexal::buildMrz(fields));

    for (auto function : {getFirstEdgePosition, getLastEdgePosition}) {
        SCOPED_TRACE(function == getFirstEdgePosition ? "first edge" : "last edge");
        double latitude = 0, longitude = 0;
        EXPECT_TRUE(function(datagram.get(), &latitude, &longitude));
        EXPECT_EQ(latitude, 59.5 + 0.0010000000474974513);
        EXPECT_GT(latitude, 59.501);
        EXPECT_NE(latitude, double(59.5f + nearestToOneThousandth));
        // Carried past 180 and kept there.
        EXPECT_EQ(longitude, 179.9995 + 0.0010000000474974513);
        EXPECT_GT(longitude, 180.0);
    }
}
