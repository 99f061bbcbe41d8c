#pragma once
// Under AddressSanitizer, the bytes of a reused buffer that lie beyond the datagram it
// holds are marked unaddressable, so that a read past a datagram's own end is reported
// as it would be for an exact-size heap copy. In other builds these do nothing.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define WENDREL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENDREL_ASAN 1
#endif
#endif

#ifdef WENDREL_ASAN
#include <sanitizer/asan_interface.h>
inline void poisonMemory(const char* begin, size_t size)
{
    ASAN_POISON_MEMORY_REGION(begin, size);
}
inline void unpoisonMemory(const char* begin, size_t size)
{
    ASAN_UNPOISON_MEMORY_REGION(begin, size);
}
#else
inline void poisonMemory(const char*, size_t) {}
inline void unpoisonMemory(const char*, size_t) {}
#endif
