#include "EdgePositions.h"

#include "ByteView.h"
#include "CPingBeams.h"
#include "CVexalUtils.h"
#include "DatagramFormat.h"

namespace {

using BeamScan = int32_t (CPingBeams::*)() const;

bool edgePosition(const char* datagram, BeamScan scan, double* latitude, double* longitude)
{
    std::shared_ptr<CVexalUtils> utils = CVexalUtils::getInstance();
    const char* pingBlock = utils->getPingBlock(datagram);
    if (pingBlock == nullptr)
        return false;
    const double pingLatitude = loadF64LE(pingBlock + kPingLatitudeOffset);
    const double pingLongitude = loadF64LE(pingBlock + kPingLongitudeOffset);

    const CPingBeams view(datagram);
    const int32_t beamCount = view.getBeamCount();
    if (beamCount < 1)
        return false;
    const int32_t k = (view.*scan)();
    if (k >= beamCount)
        return false;

    // A valid index was found among the soundings that lie wholly inside the datagram.
    const char* sounding = utils->getSoundings(datagram) + size_t(k) * kSoundingSize;
    const float latitudeOffset = loadF32LE(sounding + kSoundingLatitudeOffset);
    const float longitudeOffset = loadF32LE(sounding + kSoundingLongitudeOffset);
    // Widening float to double is exact; each sum is rounded once, and the result is
    // neither normalised nor limited.
    *latitude = pingLatitude + static_cast<double>(latitudeOffset);
    *longitude = pingLongitude + static_cast<double>(longitudeOffset);
    return true;
}

} // namespace

bool getFirstEdgePosition(const char* datagram, double* latitude, double* longitude)
{
    return edgePosition(datagram, &CPingBeams::getFirstValidBeam, latitude, longitude);
}

bool getLastEdgePosition(const char* datagram, double* latitude, double* longitude)
{
    return edgePosition(datagram, &CPingBeams::getLastValidBeam, latitude, longitude);
}
