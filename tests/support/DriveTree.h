#pragma once
// The emulated drives' tree that tools/setup-drives.sh makes, made in this process: a
// test prepares its drives without starting a shell and a process per link.

#include <string>

namespace testenv {

// PROJ's data folder that the links point into, as the set-up script finds it (found
// when the build was configured); empty when there is none.
//   projDataFolder() -> "/usr/share/proj"
std::string projDataFolder();

// Makes under `root` the log folder c/temp and PROJ's resource folder
// c/ProgramData/Pluvenor/zelnar/proj4, which holds a symbolic link to every entry of
// projDataFolder() (none whose name starts with a dot, as the script's "*" leaves
// those out). Throws std::runtime_error when there is no PROJ data folder, and
// std::filesystem::filesystem_error when the tree cannot be made.
//   makeDriveTree("/tmp/d") -> /tmp/d/c/temp/,
//       /tmp/d/c/ProgramData/Pluvenor/zelnar/proj4/proj.db -> /usr/share/proj/proj.db, ...
void makeDriveTree(const std::string& root);

} // namespace testenv
