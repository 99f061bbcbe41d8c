#include "DriveTree.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testenv {

namespace fs = std::filesystem;

std::string projDataFolder()
{
    return WENDREL_PROJ_DATA;
}

void makeDriveTree(const std::string& root)
{
    const std::string data = projDataFolder();
    std::error_code error;
    if (data.empty() || !fs::is_regular_file(data + "/proj.db", error))
        throw std::runtime_error("cannot find PROJ's data folder (proj.db) \"" + data +
                                 "\"; install libproj-dev and proj-data, then configure the build again");

    fs::create_directories(root + "/c/temp");
    const std::string proj4 = root + "/c/ProgramData/Pluvenor/zelnar/proj4";
    fs::create_directories(proj4);
    // Each link's text is the data folder as found, a slash and the entry's name, as
    // the script's "$proj_data"/* gives it.
    for (const fs::directory_entry& entry : fs::directory_iterator(data)) {
        const std::string name = entry.path().filename().string();
        if (name[0] != '.')
            fs::create_symlink(data + "/" + name, proj4 + "/" + name);
    }
}

} // namespace testenv
