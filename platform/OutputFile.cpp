#include "OutputFile.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#define wendrelSync(file) ::_commit(::_fileno(file))
#define wendrelMayWrite(path) (::_access((path), 2) == 0)
#define wendrelProcessId() ::_getpid()
#else
#include <unistd.h>
#define wendrelSync(file) ::fsync(::fileno(file))
#define wendrelMayWrite(path) (::access((path), W_OK) == 0)
#define wendrelProcessId() ::getpid()
#endif

namespace fs = std::filesystem;

namespace {

// Links at the path's last part, followed to where they lead:
//   "index/line7.json" -> "/data/line7.json" when it is a link to that file (which need
//   not exist). A path that is no link comes back unchanged; a chain of more links than
//   a path may pass gives an empty path, which opens nothing.
std::string linkTarget(std::string path)
{
    for (int links = 0; links < 40; ++links) {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return path;
        const fs::path target = fs::read_symlink(path, error);
        if (error)
            return std::string();
        path = target.is_absolute() ? target.string() : (fs::path(path).parent_path() / target).string();
    }
    return std::string();
}

// True when every byte was written and the flush (and, with `sync`, the transfer to the
// disk) and the close succeeded. The file is closed in every case. A file system that
// cannot transfer on request (EINVAL) holds the bytes as far as the flush went.
bool writeAndClose(std::FILE* file, const char* bytes, size_t size, bool sync)
{
    bool written = std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0;
    if (written && sync)
        written = wendrelSync(file) == 0 || errno == EINVAL;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

OutputWrite writeDirectly(const std::string& hostPath, const char* bytes, size_t size)
{
    std::FILE* file = std::fopen(hostPath.c_str(), "wb");
    if (file == nullptr)
        return OutputWrite::NotOpened;
    return writeAndClose(file, bytes, size, false) ? OutputWrite::Written : OutputWrite::NotWritten;
}

// A new file in `folder` whose name no other file has, opened for writing; null when
// none can be made. The name cannot match a name pattern of the tool's own files.
std::FILE* createTemporaryFile(const fs::path& folder, std::string* path)
{
    static unsigned counter = 0;
    const std::string prefix = ".wendrel-" + std::to_string(wendrelProcessId()) + "-";
    // A name taken (by a file that an earlier process of the same id left) is passed
    // over; any other failure is the folder's and ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *path = (folder / (prefix + std::to_string(counter++) + ".tmp")).string();
        std::FILE* file = std::fopen(path->c_str(), "wbx");
        if (file != nullptr || errno != EEXIST)
            return file;
    }
    return nullptr;
}

} // namespace

OutputWrite writeOutputFile(const std::string& hostPath, const char* bytes, size_t size)
{
    const std::string target = linkTarget(hostPath);
    if (target.empty())
        return OutputWrite::NotOpened;
    std::error_code error;
    const fs::file_status earlier = fs::status(target, error);
    const bool replacing = fs::exists(earlier);
    if (fs::is_directory(earlier))
        return OutputWrite::NotOpened;
    if (replacing && !fs::is_regular_file(earlier))
        return writeDirectly(hostPath, bytes, size);
    // Opening the file itself would fail on it, so it is not replaced either.
    if (replacing && !wendrelMayWrite(target.c_str()))
        return OutputWrite::NotOpened;

    std::string temporary;
    std::FILE* file = createTemporaryFile(fs::path(target).parent_path(), &temporary);
    if (file == nullptr)
        return OutputWrite::NotOpened;
    bool written = writeAndClose(file, bytes, size, true);
    // The bits are carried over where the host lets them; the file is whole either way.
    if (written && replacing)
        fs::permissions(temporary, earlier.permissions(), error);
    if (written) {
        fs::rename(temporary, target, error);
        written = !error;
    }
    if (!written) {
        fs::remove(temporary, error);
        return OutputWrite::NotWritten;
    }
    return OutputWrite::Written;
}
