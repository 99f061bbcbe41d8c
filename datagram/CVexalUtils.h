#pragma once
// Locates the parts of one "#MRZ" ping datagram in memory through the sizes and
// counts that the datagram itself carries.

#include <memory>

class CVexalUtils
{
public:
    // The process-wide instance, created on first use.
    static std::shared_ptr<CVexalUtils> getInstance();

    // Each accessor takes the first byte of one complete ping datagram, header
    // included, of which all `size` bytes (the header's first field) are readable.
    // It returns a pointer into the datagram, or null when the part is absent: when
    // its start lies at or beyond the datagram's end, or when the fields that the
    // system reads from it would run past that end (a ping block needs 140 bytes, a
    // beam block 30).
    const char* getPingBlock(const char* datagram) const;
    const char* getBeamBlock(const char* datagram) const;
    // The first sounding; sounding k lies 120 * k bytes further on. Soundings may run
    // past the datagram's end: callers look only at those that lie wholly inside
    // (soundingsInside).
    const char* getSoundings(const char* datagram) const;

    // How many whole 120-byte soundings fit between `soundings` (as returned by
    // getSoundings for this datagram) and the datagram's end.
    static size_t soundingsInside(const char* datagram, const char* soundings);

    static std::shared_ptr<CVexalUtils> s_instance;
};
