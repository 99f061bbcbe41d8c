#pragma once
// Access lists of files as the system stores them in the attribute
// "system.posix_acl_access" (and a folder's default in "system.posix_acl_default"): a
// 32-bit version, 2, then one 8-byte entry per tag, sorted by tag (16-bit tag, 16-bit
// permission bits, 32-bit id), all little-endian.

#include <cstdint>
#include <initializer_list>
#include <string>

#include <sys/xattr.h>

namespace acl {

constexpr uint16_t kOwner = 0x01;
constexpr uint16_t kUser = 0x02;
constexpr uint16_t kOwningGroup = 0x04;
constexpr uint16_t kGroup = 0x08;
constexpr uint16_t kMask = 0x10;
constexpr uint16_t kOthers = 0x20;

constexpr uint32_t kNoId = 0xFFFFFFFF;

struct Entry
{
    uint16_t tag;
    uint16_t permissions; // 4 read, 2 write, 1 execute
    uint32_t id = kNoId;  // of a named user or group
};

inline void appendLE(std::string& bytes, uint32_t value, int width)
{
    for (int i = 0; i < width; ++i)
        bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// The stored form of the entries, given in the order of their tags.
inline std::string list(std::initializer_list<Entry> entries)
{
    std::string bytes;
    appendLE(bytes, 2, 4);
    for (const Entry& e : entries) {
        appendLE(bytes, e.tag, 2);
        appendLE(bytes, e.permissions, 2);
        appendLE(bytes, e.id, 4);
    }
    return bytes;
}

constexpr const char* kAccess = "system.posix_acl_access";
constexpr const char* kDefault = "system.posix_acl_default";

// The attribute `name` of the file at `path` (not following a link there); empty when
// it has none.
inline std::string read(const std::string& path, const char* name = kAccess)
{
    char buffer[4096];
    const ssize_t size = lgetxattr(path.c_str(), name, buffer, sizeof buffer);
    return size < 0 ? std::string() : std::string(buffer, size_t(size));
}

// False when the file system holds no access lists (or refuses this one).
inline bool set(const std::string& path, const std::string& bytes, const char* name = kAccess)
{
    return setxattr(path.c_str(), name, bytes.data(), bytes.size(), 0) == 0;
}

} // namespace acl
