#include "OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <string>
#include <utility>

#ifdef _WIN32
#include <filesystem>
#include <io.h>
#include <process.h>
#include <system_error>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// What a name in a folder stands for, without following a link there.
enum class Entry { None, Link, Folder, RegularFile, Other };

#ifdef _WIN32

namespace fs = std::filesystem;

constexpr const char* kSeparators = "/\\";

// The folder as a path prefix: names are joined to it.
class Folder
{
public:
    explicit Folder(const std::string& path) : m_prefix(path), m_opened(path.empty() || fs::is_directory(path)) {}
    Folder(const Folder& base, const std::string& relative) : Folder(base.join(relative)) {}

    bool opened() const { return m_opened; }

    Entry entry(const std::string& name, unsigned* mode) const
    {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(join(name), error);
        *mode = unsigned(status.permissions()) & 0777;
        if (fs::is_symlink(status))
            return Entry::Link;
        if (!fs::exists(status))
            return Entry::None;
        if (fs::is_directory(status))
            return Entry::Folder;
        return fs::is_regular_file(status) ? Entry::RegularFile : Entry::Other;
    }
    bool readLink(const std::string& name, std::string* target) const
    {
        std::error_code error;
        *target = fs::read_symlink(join(name), error).string();
        return !error;
    }
    bool mayWrite(const std::string& name) const { return ::_access(join(name).c_str(), 2) == 0; }
    std::FILE* create(const std::string& name, bool exclusive) const
    {
        return std::fopen(join(name).c_str(), exclusive ? "wbx" : "wb");
    }
    void setMode(const std::string& name, unsigned mode) const
    {
        std::error_code error;
        fs::permissions(join(name), fs::perms(mode), error);
    }
    bool rename(const std::string& from, const std::string& to) const
    {
        std::error_code error;
        fs::rename(join(from), join(to), error);
        return !error;
    }
    void remove(const std::string& name) const
    {
        std::error_code error;
        fs::remove(join(name), error);
    }

private:
    std::string join(const std::string& name) const { return m_prefix + name; }

    std::string m_prefix;
    bool m_opened;
};

bool isAbsolute(const std::string& path)
{
    return fs::path(path).is_absolute();
}

int syncToDisk(std::FILE* file)
{
    return ::_commit(::_fileno(file));
}

int processId()
{
    return ::_getpid();
}

#else

constexpr const char* kSeparators = "/";

// The folder opened once; every name is then looked up, made and renamed relative to
// it, so that only the folder's own path and each name must fit the system's limits,
// not the two joined. The folder is opened for lookups alone, which needs no right to
// read its list of names.
class Folder
{
public:
    explicit Folder(const std::string& path) : Folder(AT_FDCWD, path) {}
    Folder(const Folder& base, const std::string& relative) : Folder(base.m_fd, relative) {}
    ~Folder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    bool opened() const { return m_fd >= 0; }

    Entry entry(const std::string& name, unsigned* mode) const
    {
        struct stat status{};
        if (::fstatat(m_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return Entry::None;
        *mode = unsigned(status.st_mode) & 0777;
        if (S_ISLNK(status.st_mode))
            return Entry::Link;
        if (S_ISDIR(status.st_mode))
            return Entry::Folder;
        return S_ISREG(status.st_mode) ? Entry::RegularFile : Entry::Other;
    }
    bool readLink(const std::string& name, std::string* target) const
    {
        char text[4096];
        const ssize_t length = ::readlinkat(m_fd, name.c_str(), text, sizeof text);
        if (length < 0 || size_t(length) == sizeof text)
            return false;
        target->assign(text, size_t(length));
        return true;
    }
    bool mayWrite(const std::string& name) const { return ::faccessat(m_fd, name.c_str(), W_OK, 0) == 0; }
    // Opened as fopen's "wbx" (`exclusive`) or "wb" would open it: 0666 less the mask.
    std::FILE* create(const std::string& name, bool exclusive) const
    {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
        const int fd = ::openat(m_fd, name.c_str(), flags, 0666);
        if (fd < 0)
            return nullptr;
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            const int error = errno;
            ::close(fd);
            errno = error;
        }
        return file;
    }
    void setMode(const std::string& name, unsigned mode) const { ::fchmodat(m_fd, name.c_str(), mode, 0); }
    bool rename(const std::string& from, const std::string& to) const
    {
        return ::renameat(m_fd, from.c_str(), m_fd, to.c_str()) == 0;
    }
    void remove(const std::string& name) const { ::unlinkat(m_fd, name.c_str(), 0); }

private:
#ifdef O_PATH
    static constexpr int kLookupOnly = O_PATH;
#else
    static constexpr int kLookupOnly = O_RDONLY;
#endif
    Folder(int base, const std::string& path)
        : m_fd(::openat(base, path.empty() ? "." : path.c_str(), kLookupOnly | O_DIRECTORY | O_CLOEXEC))
    {
    }

    int m_fd;
};

bool isAbsolute(const std::string& path)
{
    return !path.empty() && path[0] == '/';
}

int syncToDisk(std::FILE* file)
{
    return ::fsync(::fileno(file));
}

int processId()
{
    return int(::getpid());
}

#endif

// A path cut after its last separator: "index/line7.json" -> "index/", "line7.json";
// "line7.json" -> "", "line7.json" (the working folder).
std::pair<std::string, std::string> splitFolderAndName(const std::string& path)
{
    const size_t cut = path.find_last_of(kSeparators);
    if (cut == std::string::npos)
        return {std::string(), path};
    return {path.substr(0, cut + 1), path.substr(cut + 1)};
}

// True when every byte was written and the flush (and, with `sync`, the transfer to the
// disk) and the close succeeded. The file is closed in every case. A file system that
// cannot transfer on request (EINVAL) holds the bytes as far as the flush went.
bool writeAndClose(std::FILE* file, const char* bytes, size_t size, bool sync)
{
    bool written = std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0;
    if (written && sync)
        written = syncToDisk(file) == 0 || errno == EINVAL;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// A new file in `folder` whose name no other file has, opened for writing; null when
// none can be made. The name cannot match a name pattern of the tool's own files.
std::FILE* createTemporaryFile(const Folder& folder, std::string* name)
{
    static unsigned counter = 0;
    const std::string prefix = ".wendrel-" + std::to_string(processId()) + "-";
    // A name taken (by a file that an earlier process of the same id left) is passed
    // over; any other failure is the folder's and ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + std::to_string(counter++) + ".tmp";
        std::FILE* file = folder.create(*name, true);
        if (file != nullptr || errno != EEXIST)
            return file;
    }
    return nullptr;
}

// writeOutputFile for the entry `name` of an opened folder, following up to `linksLeft`
// more links from there.
OutputWrite writeInFolder(const Folder& folder, const std::string& name, const char* bytes, size_t size,
                          int linksLeft)
{
    if (!folder.opened() || name.empty())
        return OutputWrite::NotOpened;
    unsigned mode = 0;
    const Entry earlier = folder.entry(name, &mode);
    switch (earlier) {
    case Entry::Link: {
        // Followed to where it leads (which need not exist); the link itself stays. A
        // chain of more links than a path may pass opens nothing.
        std::string target;
        if (linksLeft == 0 || !folder.readLink(name, &target))
            return OutputWrite::NotOpened;
        const auto [targetFolder, targetName] = splitFolderAndName(target);
        if (isAbsolute(target))
            return writeInFolder(Folder(targetFolder), targetName, bytes, size, linksLeft - 1);
        return writeInFolder(Folder(folder, targetFolder), targetName, bytes, size, linksLeft - 1);
    }
    case Entry::Folder:
        return OutputWrite::NotOpened;
    case Entry::Other: {
        // A device or a pipe: a rename would replace the node, so it gets the bytes.
        std::FILE* file = folder.create(name, false);
        if (file == nullptr)
            return OutputWrite::NotOpened;
        return writeAndClose(file, bytes, size, false) ? OutputWrite::Written : OutputWrite::NotWritten;
    }
    case Entry::RegularFile:
        // Opening the file itself would fail on it, so it is not replaced either.
        if (!folder.mayWrite(name))
            return OutputWrite::NotOpened;
        break;
    case Entry::None:
        break;
    }

    std::string temporary;
    std::FILE* file = createTemporaryFile(folder, &temporary);
    if (file == nullptr)
        return OutputWrite::NotOpened;
    bool written = writeAndClose(file, bytes, size, true);
    // The read, write and execute bits are carried over where the host lets them, and
    // nothing more: a set-user-ID, set-group-ID or sticky bit that someone else put on
    // the earlier file would otherwise land on a file of this process's owner.
    if (written && earlier == Entry::RegularFile)
        folder.setMode(temporary, mode);
    written = written && folder.rename(temporary, name);
    if (!written) {
        folder.remove(temporary);
        return OutputWrite::NotWritten;
    }
    return OutputWrite::Written;
}

} // namespace

OutputWrite writeOutputFile(const std::string& hostPath, const char* bytes, size_t size)
{
    const auto [folder, name] = splitFolderAndName(hostPath);
    return writeInFolder(Folder(folder), name, bytes, size, 40);
}

void ignoreWriteSignals()
{
#ifndef _WIN32
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}
