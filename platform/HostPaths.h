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
//   "data\a.vexal"               -> "data/a.vexal"
//   "/srv/survey\a.vexal"        -> "/srv/survey/a.vexal"
// WENDREL_DRIVES defaults to "$HOME/.wendrel/drives".
std::string toHostPath(const std::string& path);
QString toHostPath(const QString& path);

// The folder that stands for the root of all emulated drives on this host:
// "$WENDREL_DRIVES", or "$HOME/.wendrel/drives" when that is not set.
std::string emulatedDrivesRoot();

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
