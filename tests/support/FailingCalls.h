#pragma once
// The environment that makes a program run by a test fail one call of the C library
// (the preloaded library of FailingCalls.c, which says what each variable does).

#include "TestEnvironment.h"

#include <cstdlib>
#include <string>

namespace testenv {

// `env` with the library preloaded. Under AddressSanitizer the library comes before
// the sanitizer's own runtime, which the sanitizer is then told to accept.
inline EnvChanges withFailingCalls(EnvChanges env)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    env.push_back({"LD_PRELOAD", std::string(WENDREL_FAILING_CALLS_LIBRARY)});
    env.push_back({"ASAN_OPTIONS", (asan != nullptr && asan[0] != '\0' ? std::string(asan) + ":" : std::string()) +
                                       "verify_asan_link_order=0"});
    return env;
}

// The first `call` on a file whose path holds `pathPart` fails.
inline EnvChanges failingCall(EnvChanges env, const std::string& call, const std::string& pathPart)
{
    env.push_back({"WENDREL_TEST_FAIL_CALL", call});
    env.push_back({"WENDREL_TEST_FAIL_PATH", pathPart});
    return withFailingCalls(std::move(env));
}

} // namespace testenv
