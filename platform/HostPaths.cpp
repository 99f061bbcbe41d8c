#include "HostPaths.h"

#include <QDir>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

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

QString absoluteFolderOf(const QString& filePath)
{
    return QFileInfo(filePath).absolutePath();
}

QString absolutePathOf(const QString& path)
{
    return QDir(path).absolutePath();
}

QString baseNameOf(const QString& filePath)
{
    return QFileInfo(filePath).baseName();
}

bool isWindowsFileName(const QString&)
{
    return true;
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

char toUpperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool isSeparator(char c)
{
    return c == '\\' || c == '/';
}

bool endsWithSeparator(const std::string& path)
{
    return !path.empty() && isSeparator(path.back());
}

// Splits a path on a drive into the drive letter, in capitals, and the rest after "X:";
// false for a path on no drive:
//   "d:\survey\x.vexal" -> 'D', "\survey\x.vexal"
//   "\data\x.vexal"     -> 'C', "\data\x.vexal"
//   "\\server\share", "/srv/x", "survey\x" -> false
bool splitDrivePath(const std::string& path, char* letter, std::string* rest)
{
    if (path.size() >= 2 && isDriveLetter(path[0]) && path[1] == ':') {
        *letter = toUpperAscii(path[0]);
        *rest = path.substr(2);
        return true;
    }
    // A single leading backslash names the root of the current drive, which is C:.
    if (!path.empty() && path[0] == '\\' && (path.size() == 1 || path[1] != '\\')) {
        *letter = 'C';
        *rest = path;
        return true;
    }
    return false;
}

// The folders and the name that the rest of a drive path leads through from the drive's
// root. Windows resolves "." and ".." by their names before the file system sees the
// path, and ".." at the root stays there; a drive-relative "X:name" is taken from the
// root, as the tool has no per-drive current folder.
//   "\survey\.\a\..\\line7.vexal" -> {"survey", "line7.vexal"}
std::vector<std::string> resolvedSegments(const std::string& rest)
{
    std::vector<std::string> segments;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t end = start;
        while (end < rest.size() && !isSeparator(rest[end]))
            ++end;
        const std::string segment = rest.substr(start, end - start);
        if (segment == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        start = end + 1;
    }
    return segments;
}

// The first `count` segments joined with "/".
std::string joined(const std::vector<std::string>& segments, size_t count)
{
    std::string path;
    for (size_t i = 0; i < count; ++i) {
        if (i > 0)
            path += '/';
        path += segments[i];
    }
    return path;
}

QString onDrive(char letter, const std::vector<std::string>& segments, size_t count)
{
    return QString::fromStdString(std::string(1, letter) + ":/" + joined(segments, count));
}

} // namespace

std::string toHostPath(const std::string& path)
{
    char letter = 0;
    std::string rest;
    if (splitDrivePath(path, &letter, &rest)) {
        const std::vector<std::string> segments = resolvedSegments(rest);
        std::string host = emulatedDrivesRoot() + "/" + toLowerAscii(letter);
        if (!segments.empty())
            host += "/" + joined(segments, segments.size());
        if (endsWithSeparator(rest))
            host += '/';
        return host;
    }
    std::string host = path;
    for (char& c : host) {
        if (c == '\\')
            c = '/';
    }
    return host;
}

const char* getEnvironmentVariable(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr && std::strcmp(name, "ProgramData") == 0)
        return "C:\\ProgramData";
    return value;
}

QString absoluteFolderOf(const QString& filePath)
{
    char letter = 0;
    std::string rest;
    if (!splitDrivePath(filePath.toStdString(), &letter, &rest))
        return QFileInfo(toHostPath(filePath)).absolutePath();
    const std::vector<std::string> segments = resolvedSegments(rest);
    // A path that ends in a separator names no file: its folder is the path itself.
    size_t count = segments.size();
    if (count > 0 && !endsWithSeparator(rest))
        --count;
    return onDrive(letter, segments, count);
}

QString absolutePathOf(const QString& path)
{
    char letter = 0;
    std::string rest;
    if (!splitDrivePath(path.toStdString(), &letter, &rest))
        return QDir(toHostPath(path)).absolutePath();
    const std::vector<std::string> segments = resolvedSegments(rest);
    return onDrive(letter, segments, segments.size());
}

QString baseNameOf(const QString& filePath)
{
    char letter = 0;
    std::string rest;
    if (!splitDrivePath(filePath.toStdString(), &letter, &rest))
        return QFileInfo(toHostPath(filePath)).baseName();
    // The name follows the last separator of either kind (QFileInfo on this host would
    // take a backslash as part of the name), and it is taken as written, not resolved.
    const size_t separator = rest.find_last_of("\\/");
    const std::string name = separator == std::string::npos ? rest : rest.substr(separator + 1);
    return QString::fromStdString(name.substr(0, name.find('.')));
}

bool isWindowsFileName(const QString& name)
{
    return !name.contains(QLatin1Char('\\'));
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
