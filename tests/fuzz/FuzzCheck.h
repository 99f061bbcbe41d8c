#pragma once
// Invariant checks of the fuzz targets. A broken invariant prints what was expected and
// aborts, so that libFuzzer keeps the input as a crash and the replay test fails.

#include <cstdio>
#include <cstdlib>

// Set by the sanitizers' runtime when there is one: a line on the sanitizers' report
// channel, which stays visible when libFuzzer discards the target's standard error
// (-close_fd_mask=2).
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

inline void fuzzReport(const char* text)
{
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (__sanitizer_report_error_summary != nullptr)
        __sanitizer_report_error_summary(text);
}

#define FUZZ_CHECK(condition, what)                                                             \
    do {                                                                                        \
        if (!(condition)) {                                                                     \
            char text_[512];                                                                    \
            std::snprintf(text_, sizeof text_, "%s:%d: invariant broken: %s (%s)", __FILE__,    \
                          __LINE__, what, #condition);                                          \
            fuzzReport(text_);                                                                  \
            std::abort();                                                                       \
        }                                                                                       \
    } while (false)
