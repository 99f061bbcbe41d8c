#pragma once
// Temporary files and folders of a fuzz target process: in memory (/dev/shm) where the
// host has it, named after the process, and removed at exit. A process that dies on a
// finding leaves its own behind; the next process of the same target removes those of
// processes that no longer run.

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <signal.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace fuzztemp {

inline std::string folder()
{
    if (access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    const char* tmp = std::getenv("TMPDIR");
    return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

// Removes what earlier processes of `prefix` left: names "<prefix>-<pid>-..." whose
// process is gone.
inline void removeStale(const std::string& prefix)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.compare(0, prefix.size() + 1, prefix + "-") != 0)
            continue;
        const long pid = std::strtol(name.c_str() + prefix.size() + 1, nullptr, 10);
        if (pid <= 0 || pid == long(getpid()))
            continue;
        // Signal 0 only asks whether the process is still there.
        if (kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            continue;
        std::error_code ignored;
        fs::remove_all(entry.path(), ignored);
    }
}

// A pattern for mkstemp/mkdtemp: "<folder>/<prefix>-<pid>-XXXXXX".
inline std::string pattern(const std::string& prefix)
{
    return folder() + "/" + prefix + "-" + std::to_string(getpid()) + "-XXXXXX";
}

} // namespace fuzztemp
