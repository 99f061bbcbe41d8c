#include "OutputFile.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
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
#include <sys/xattr.h>
#include <unistd.h>
#endif

namespace {

// What a name in a folder stands for, without following a link there.
enum class Entry { None, Link, Folder, RegularFile, Other };

// What stands at a name, and, for a file, whose it is and its read, write and execute
// bits.
struct EntryStatus
{
    Entry kind = Entry::None;
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
};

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

    EntryStatus entry(const std::string& name) const
    {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(join(name), error);
        EntryStatus result;
        result.mode = unsigned(status.permissions()) & 0777;
        if (fs::is_symlink(status))
            result.kind = Entry::Link;
        else if (!fs::exists(status))
            result.kind = Entry::None;
        else if (fs::is_directory(status))
            result.kind = Entry::Folder;
        else
            result.kind = fs::is_regular_file(status) ? Entry::RegularFile : Entry::Other;
        return result;
    }
    bool leadsToSpecialFile(const std::string& name) const
    {
        std::error_code error;
        const fs::file_status status = fs::status(join(name), error);
        return fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status);
    }
    bool readLink(const std::string& name, std::string* target) const
    {
        std::error_code error;
        *target = fs::read_symlink(join(name), error).string();
        return !error;
    }
    bool mayWrite(const std::string& name) const { return ::_access(join(name).c_str(), 2) == 0; }
    // The host gives a new file its folder's access; `mode` has no say.
    std::FILE* create(const std::string& name, bool exclusive, unsigned /*mode*/) const
    {
        return std::fopen(join(name).c_str(), exclusive ? "wbx" : "wb");
    }
    bool keepAccess(std::FILE* /*file*/, const std::string& temporary, const std::string& /*earlierName*/,
                    const EntryStatus& earlier) const
    {
        std::error_code error;
        fs::permissions(join(temporary), fs::perms(earlier.mode), error);
        return !error;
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

// The attribute that holds a file's access list.
constexpr const char* kAccessList = "system.posix_acl_access";

enum class AccessList { None, Read, Unreadable };

// The access list of the file `name` in the folder `folderFd`, read through a descriptor
// of its own (a lookup-only one cannot read attributes). A file that this process may
// not read counts as one whose list cannot be read.
AccessList readAccessList(int folderFd, const std::string& name, std::string* list)
{
    const int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return AccessList::Unreadable;
    AccessList state = AccessList::Unreadable;
    // The list may grow between asking its size and reading it: then again, a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const ssize_t size = ::fgetxattr(fd, kAccessList, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == ENOTSUP)
                state = AccessList::None;
            break;
        }
        list->resize(size_t(size));
        const ssize_t read = ::fgetxattr(fd, kAccessList, &(*list)[0], list->size());
        if (read >= 0) {
            list->resize(size_t(read));
            state = AccessList::Read;
            break;
        }
        if (errno != ERANGE)
            break;
    }
    ::close(fd);
    return state;
}

unsigned load16(const std::string& bytes, size_t at)
{
    return unsigned(uint8_t(bytes[at])) | unsigned(uint8_t(bytes[at + 1])) << 8;
}

// Limits the owning group's entry of an access list to what its others entry grants,
// for a file whose group is no longer the one the list was made for. The list as the
// system stores it: a 32-bit version, 2, then entries of 8 bytes (a 16-bit tag, 16
// permission bits, a 32-bit id), all little-endian. False for a list of any other form.
bool limitOwningGroupToOthers(std::string* list)
{
    constexpr unsigned kOwningGroupTag = 0x04;
    constexpr unsigned kOthersTag = 0x20;
    const size_t size = list->size();
    // Whole entries only, so that every load below lies within the list.
    if (size < 4 || (size - 4) % 8 != 0 || load16(*list, 0) != 2 || load16(*list, 2) != 0)
        return false;
    size_t owningGroup = 0;
    size_t others = 0;
    for (size_t at = 4; at < size; at += 8) {
        if (load16(*list, at) == kOwningGroupTag)
            owningGroup = at;
        else if (load16(*list, at) == kOthersTag)
            others = at;
    }
    if (owningGroup == 0 || others == 0)
        return false;
    const unsigned limited = load16(*list, owningGroup + 2) & load16(*list, others + 2);
    (*list)[owningGroup + 2] = char(limited & 0xFF);
    (*list)[owningGroup + 3] = char(limited >> 8);
    return true;
}

// The bits with the group granted no more than the others: 0640 -> 0600, 0664 -> 0644.
unsigned withGroupNoMoreThanOthers(unsigned mode)
{
    return (mode & 0707) | (mode & 0070 & (mode & 0007) << 3);
}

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

    EntryStatus entry(const std::string& name) const
    {
        EntryStatus result;
        struct stat status{};
        if (::fstatat(m_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0)
            return result;
        result.mode = unsigned(status.st_mode) & 0777;
        result.owner = unsigned(status.st_uid);
        result.group = unsigned(status.st_gid);
        if (S_ISLNK(status.st_mode))
            result.kind = Entry::Link;
        else if (S_ISDIR(status.st_mode))
            result.kind = Entry::Folder;
        else
            result.kind = S_ISREG(status.st_mode) ? Entry::RegularFile : Entry::Other;
        return result;
    }
    // True when what the system finds at the name, following every link, is neither a
    // regular file nor a folder.
    bool leadsToSpecialFile(const std::string& name) const
    {
        struct stat status{};
        return ::fstatat(m_fd, name.c_str(), &status, 0) == 0 && !S_ISREG(status.st_mode) &&
               !S_ISDIR(status.st_mode);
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
    // Opened as fopen's "wbx" (`exclusive`) or "wb" would open it, but with `mode`, less
    // the process's mask, for a file it makes.
    std::FILE* create(const std::string& name, bool exclusive, unsigned mode) const
    {
        const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
        const int fd = ::openat(m_fd, name.c_str(), flags, mode_t(mode));
        if (fd < 0)
            return nullptr;
        std::FILE* file = ::fdopen(fd, "wb");
        if (file == nullptr) {
            const int error = errno;
            ::close(fd);
            // The file was made for this write alone: it goes with it.
            if (exclusive)
                ::unlinkat(m_fd, name.c_str(), 0);
            errno = error;
        }
        return file;
    }
    // Gives the new file, open as `file`, what the earlier file `earlierName` was: its
    // owner and group where this process may (root both; another user the group, when
    // it belongs to it), its read, write and execute bits and its access list. Nobody
    // gains access by what could not be kept: a group not kept is granted no more than
    // the others, and where the list cannot be read or carried over, only the owner
    // keeps access. False when the file's bits cannot be set.
    bool keepAccess(std::FILE* file, const std::string& /*temporary*/, const std::string& earlierName,
                    const EntryStatus& earlier) const
    {
        const int fd = ::fileno(file);
        if (::fchown(fd, uid_t(earlier.owner), gid_t(earlier.group)) != 0 &&
            ::fchown(fd, uid_t(-1), gid_t(earlier.group)) != 0) {
            // The group stays the process's own; the check below tells.
        }
        struct stat status{};
        const bool groupKept = ::fstat(fd, &status) == 0 && unsigned(status.st_gid) == earlier.group;
        unsigned mode = groupKept ? earlier.mode : withGroupNoMoreThanOthers(earlier.mode);

        std::string list;
        AccessList state = readAccessList(m_fd, earlierName, &list);
        if (state == AccessList::Read && !groupKept && !limitOwningGroupToOthers(&list))
            state = AccessList::Unreadable;
        // A list that the folder's default gave the new file would grant what the
        // earlier file did not.
        if (state == AccessList::None && ::fremovexattr(fd, kAccessList) != 0 && errno != ENODATA &&
            errno != ENOTSUP)
            state = AccessList::Unreadable;
        if (state == AccessList::Unreadable)
            mode &= 0700;
        if (::fchmod(fd, mode_t(mode)) != 0)
            return false;
        // The list sets the group bits anew, from its mask.
        if (state == AccessList::Read && ::fsetxattr(fd, kAccessList, list.data(), list.size(), 0) != 0)
            return ::fchmod(fd, mode_t(mode & 0700)) == 0;
        return true;
    }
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

// True when every byte was written and flushed out of the C runtime's buffer.
bool writeAll(std::FILE* file, const char* bytes, size_t size)
{
    return std::fwrite(bytes, 1, size, file) == size && std::fflush(file) == 0;
}

// Closes the file, after its transfer to the disk with `sync`; true when `written` and
// both succeeded. A file system that cannot transfer on request (EINVAL) holds the
// bytes as far as the flush went.
bool finish(std::FILE* file, bool written, bool sync)
{
    if (written && sync)
        written = syncToDisk(file) == 0 || errno == EINVAL;
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

// A new file in `folder` whose name no other file has, made with `mode` and opened for
// writing; null when none can be made. The name cannot match a name pattern of the
// tool's own files.
std::FILE* createTemporaryFile(const Folder& folder, unsigned mode, std::string* name)
{
    static unsigned counter = 0;
    const std::string prefix = ".wendrel-" + std::to_string(processId()) + "-";
    // A name taken (by a file that an earlier process of the same id left) is passed
    // over; any other failure is the folder's and ends the search.
    for (int attempt = 0; attempt < 100; ++attempt) {
        *name = prefix + std::to_string(counter++) + ".tmp";
        std::FILE* file = folder.create(*name, true, mode);
        if (file != nullptr || errno != EEXIST)
            return file;
    }
    return nullptr;
}

// A device or a pipe gets the bytes through the path as given: a rename would replace
// the node. A failure leaves it as it is.
OutputWrite writeDirectly(const Folder& folder, const std::string& name, const char* bytes, size_t size)
{
    std::FILE* file = folder.create(name, false, 0666);
    if (file == nullptr)
        return OutputWrite::NotOpened;
    return finish(file, writeAll(file, bytes, size), false) ? OutputWrite::Written : OutputWrite::NotWritten;
}

// writeOutputFile for the entry `name` of an opened folder, following up to `linksLeft`
// more links from there.
OutputWrite writeInFolder(const Folder& folder, const std::string& name, const char* bytes, size_t size,
                          int linksLeft)
{
    if (!folder.opened() || name.empty())
        return OutputWrite::NotOpened;
    // Decided by what the system finds at the end of the links, which they may reach
    // where no path leads ("/dev/stdout" through "/proc/self/fd/1" to a pipe).
    if (folder.leadsToSpecialFile(name))
        return writeDirectly(folder, name, bytes, size);
    const EntryStatus earlier = folder.entry(name);
    switch (earlier.kind) {
    case Entry::Link: {
        // Followed to where it leads (which need not exist), so that the new file is
        // made beside the one it replaces; the link itself stays. A chain of more links
        // than a path may pass opens nothing.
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
    case Entry::Other:
        // Became a device or a pipe since the look above.
        return writeDirectly(folder, name, bytes, size);
    case Entry::RegularFile:
        // Opening the file itself would fail on it, so it is not replaced either.
        if (!folder.mayWrite(name))
            return OutputWrite::NotOpened;
        break;
    case Entry::None:
        break;
    }

    // A file that replaces another is open to its owner alone until it is written whole
    // and given the earlier file's access: no one reads the new bytes who could not read
    // the old ones, not even from a file left by a run killed meanwhile. A file made new
    // is made as any other, 0666 less the mask, so that the folder's defaults apply.
    const bool replacing = earlier.kind == Entry::RegularFile;
    std::string temporary;
    std::FILE* file = createTemporaryFile(folder, replacing ? 0600 : 0666, &temporary);
    if (file == nullptr)
        return OutputWrite::NotOpened;
    bool written = writeAll(file, bytes, size);
    if (written && replacing)
        written = folder.keepAccess(file, temporary, name, earlier);
    written = finish(file, written, true);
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

void openClosedStandardDescriptors()
{
#ifndef _WIN32
    // A closed descriptor is the lowest free one, so the open takes its place.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF)
            ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    }
#endif
}
