#pragma once
// A view of one "#MRZ" ping datagram as a row of beams with one sounding each.
// The view neither owns nor copies the datagram, and caches nothing: every operation
// locates what it needs afresh through CVexalUtils.

#include <cstdint>

class CPingBeams
{
public:
    explicit CPingBeams(const char* datagram) : m_datagram(datagram) {}

    // The beam block's beamCount; 0 for a null datagram, a type other than "#MRZ",
    // or an absent beam block.
    int32_t getBeamCount() const;
    // The smallest / largest index whose sounding is valid (detectionState 0); the
    // beam count when none is. Only soundings that lie wholly inside the datagram
    // are looked at; the others count as not valid.
    int32_t getFirstValidBeam() const;
    int32_t getLastValidBeam() const;

    const char* m_datagram;
};
