#include "HostPaths.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

std::string emulatedDrivesRoot()
{
    const char* drives = std::getenv("WENDREL_DRIVES");
    if (drives != nullptr && drives[0] != '\0')
        return drives;
    const char* home = std::getenv("HOME");
    std::string root = (home != nullptr && home[0] != '\0') ? home : ".";
    return root + "/.wendrel/drives";
}

#ifdef _WIN32

std::string toHostPath(const std::string& path)
{
    return path;
}

const char* getEnvironmentVariable(const char* name)
{
    return std::getenv(name);
}

#else

namespace {

bool isDriveLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char toLowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

std::string toHostPath(const std::string& path)
{
    std::string prefix;
    std::string rest;
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        // "X:..." lives on the emulated drive x; a drive-relative "X:name" is taken
        // from that drive's root, as the tool has no per-drive current folder.
        prefix = emulatedDrivesRoot() + "/" + toLowerAscii(path[0]);
        rest = path.substr(2);
        if (!rest.empty() && rest[0] != '\\' && rest[0] != '/')
            rest.insert(rest.begin(), '/');
    } else if (path.size() >= 1 && path[0] == '\\' && (path.size() == 1 || path[1] != '\\')) {
        // A single leading backslash names the root of the current drive, which is C:.
        prefix = emulatedDrivesRoot() + "/c";
        rest = path;
    } else {
        rest = path;
    }
    for (char& c : rest) {
        if (c == '\\')
            c = '/';
    }
    return prefix + rest;
}

const char* getEnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr && std::strcmp(name, "ProgramData") == 0)
        return "C:\\ProgramData";
    return value;
}

#endif

QString toHostPath(const QString& path)
{
    return QString::fromStdString(toHostPath(path.toStdString()));
}

namespace {

// A folder cannot be opened as a file on Windows; Linux would open it.
bool isFolder(const std::string& hostPath)
{
    std::error_code error;
    return std::filesystem::is_directory(hostPath, error);
}

} // namespace

bool openInputFile(std::ifstream& in, const std::string& path)
{
    const std::string hostPath = toHostPath(path);
    if (isFolder(hostPath))
        return false;
    in.open(hostPath, std::ios::in | std::ios::binary);
    return in.is_open();
}

bool openInputFile(InputFile& in, const std::string& path)
{
    const std::string hostPath = toHostPath(path);
    return !isFolder(hostPath) && in.open(hostPath);
}
