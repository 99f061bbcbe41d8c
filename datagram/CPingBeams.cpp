/*
 * Answers, for one "#MRZ" datagram, how many beams it has and which are its first and last valid
 * soundings. Each call finds the beam block or soundings afresh through the CVexalUtils instance.
 * The two scans start from getBeamCount, which also turns away other types, and look only at
 * soundings that lie wholly inside the datagram.
 */
#include "CPingBeams.h"

#include "CVexalUtils.h"
#include "DatagramFormat.h"
#include "ByteView.h"

#include <algorithm>
#include <cstring>

namespace {

bool isValidSounding(const char* soundings, size_t k)
{
    // Byte 3 of sounding k is its detectionState; only 0 counts as valid.
    return soundings[k * kSoundingSize + kSoundingDetectionStateOffset] == 0;
}

} // namespace

int32_t CPingBeams::getBeamCount() const
{
    if (m_datagram == nullptr)
        return 0;
    if (std::memcmp(m_datagram + 4, "#MRZ", 4) != 0)
        return 0;
    const char* beamBlock = CVexalUtils::getInstance()->getBeamBlock(m_datagram);
    if (beamBlock == nullptr)
        return 0;
    return loadU16LE(beamBlock + kBeamCountOffset);
}

int32_t CPingBeams::getFirstValidBeam() const
{
    const int32_t n = getBeamCount();
    if (n == 0)
        return n;
    // A null soundings pointer gives soundingsInside 0, so the loop is skipped and n is returned.
    const char* soundings = CVexalUtils::getInstance()->getSoundings(m_datagram);
    // Soundings that run past the datagram's end are never read.
    const size_t inside = std::min<size_t>(size_t(n), CVexalUtils::soundingsInside(m_datagram, soundings));
    for (size_t k = 0; k < inside; ++k) {
        if (isValidSounding(soundings, k))
            return static_cast<int32_t>(k);
    }
    return n;
}

int32_t CPingBeams::getLastValidBeam() const
{
    const int32_t n = getBeamCount();
    if (n == 0)
        return n;
    const char* soundings = CVexalUtils::getInstance()->getSoundings(m_datagram);
    const size_t inside = std::min<size_t>(size_t(n), CVexalUtils::soundingsInside(m_datagram, soundings));
    // k-- > 0 counts down from inside-1 to 0 without unsigned wrap: with n=5 and inside=3 it
    // checks 2, 1, 0, then returns 5.
    for (size_t k = inside; k-- > 0;) {
        if (isValidSounding(soundings, k))
            return static_cast<int32_t>(k);
    }
    return n;
}
