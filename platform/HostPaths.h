#pragma once
// The tool builds its paths the Windows way (drive letters, backslashes) and logs them
// exactly as built. These functions are the one place where such a path is turned into
// what the host's file system understands; every file-system call goes through them.
// On Windows they change nothing.

#include "InputFile.h"

#include <QString>

#include <fstream>
#include <string>

// The host form of a path, taken at the moment it is handed to the file system.
// On Linux:
//   "c:\temp\Wendrel.log"        -> "$WENDREL_DRIVES/c/temp/Wendrel.log"
//   "D:\survey\line7.vexal"      -> "$WENDREL_DRIVES/d/survey/line7.vexal"
//   "\Pluvenor\zelnar\x.txt"     -> "$WENDREL_DRIVES/c/Pluvenor/zelnar/x.txt"
//   "D:\survey\..\..\x.vexal"    -> "$WENDREL_DRIVES/d/x.vexal"
//   "data\a.vexal"               -> "data/a.vexal"
//   "/srv/survey\a.vexal"        -> "/srv/survey/a.vexal"
// A path on a drive has its "." and ".." segments resolved by their names, as Windows
// does, and never climbs above the drive's root. WENDREL_DRIVES defaults to
// "$HOME/.wendrel/drives".
std::string toHostPath(const std::string& path);
QString toHostPath(const QString& path);

// The forms in which the tool builds paths from a file's path: absolute, cleaned, with
// "/" as the separator, as Qt gives them on Windows. On other hosts a path on a drive (a
// drive letter, or a single leading backslash: drive C:) is given in that Windows form,
// worked out here: the drive letter in capitals, "." and ".." resolved by name (never
// above the drive's root), repeated separators joined, a drive-relative "X:name" taken
// from the drive's root. Any other path goes to Qt in its host form, a relative one
// against the working folder.

// The absolute folder of a file, as QFileInfo::absolutePath gives it:
//   "D:\survey\line7.day1.vexal" -> "D:/survey"
//   "survey\line7.day1.vexal"    -> "<working folder>/survey"
QString absoluteFolderOf(const QString& filePath);

// The absolute, cleaned path, with no separator at its end but at a drive's root, as
// QDir::absolutePath gives it:
//   "D:/survey//index/" -> "D:/survey/index"
QString absolutePathOf(const QString& path);

// The name of a file without its folder, up to its first ".", as QFileInfo::baseName
// gives it:
//   "D:\survey\line7.day1.vexal" -> "line7"
QString baseNameOf(const QString& filePath);

// The folder that stands for the root of all emulated drives on this host:
// "$WENDREL_DRIVES", or "$HOME/.wendrel/drives" when that is not set.
std::string emulatedDrivesRoot();

// Whether a folder entry's name is one that a Windows folder can hold as far as the
// tool's paths tell: there a backslash always separates folders, so that on this host
// the entry "a\b.vexal" would be read as "b.vexal" in a folder "a". Always true on
// Windows.
//   isWindowsFileName("line7.vexal") -> true
//   isWindowsFileName("a\b.vexal")  -> false
bool isWindowsFileName(const QString& name);

// An environment variable as the tool reads it: null when it is not set.
// "ProgramData" is always set on Windows; on other hosts, when it is not set at all,
// it reads as the Windows standard value:
//   getEnvironmentVariable("ProgramData") -> "C:\ProgramData"   (unset on Linux)
//   getEnvironmentVariable("ProgramData") -> ""                 (set to empty text)
const char* getEnvironmentVariable(const char* name);

// Opens `path` (a tool path, mapped here) for reading raw bytes. A folder counts as a
// file that cannot be opened, as it does on Windows; on Linux a folder would open and
// then fail on the first read.
//   openInputFile(in, "D:\\survey\\line7.vexal") -> true, `in` open on the host file
//   openInputFile(in, "D:\\survey\\d.vexal")     -> false when d.vexal is a folder
bool openInputFile(std::ifstream& in, const std::string& path);
bool openInputFile(InputFile& in, const std::string& path);
