// The platform layer's Windows paths: drive paths mapped onto the emulated drives, the
// Windows form of paths built from them, and the environment as the tool reads it
// (ProgramData with its Windows default).

#include "HostPaths.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using testenv::ScopedEnv;

namespace {

struct MappingCase
{
    const char* path;
    const char* expected; // "@" stands for the drives root
};

std::string expand(const std::string& pattern, const std::string& root)
{
    std::string out;
    for (char c : pattern) {
        if (c == '@')
            out += root;
        else
            out += c;
    }
    return out;
}

} // namespace

TEST(HostPathsTest, mapsWindowsPathsOntoTheEmulatedDrives)
{
    ScopedEnv drives("WENDREL_DRIVES", std::string("/srv/drives"));
    const MappingCase cases[] = {
        {"c:\\temp\\Wendrel.log", "@/c/temp/Wendrel.log"},
        {"C:\\ProgramData\\Pluvenor\\zelnar\\proj4", "@/c/ProgramData/Pluvenor/zelnar/proj4"},
        {"D:\\survey\\line7.day1.vexal", "@/d/survey/line7.day1.vexal"},
        {"e:/out/tracks", "@/e/out/tracks"},
        {"Z:", "@/z"},
        {"c:temp", "@/c/temp"},
        {"\\Pluvenor\\zelnar\\zelnar_projv6.txt", "@/c/Pluvenor/zelnar/zelnar_projv6.txt"},
        {"\\", "@/c/"},
        {"data\\a.vexal", "data/a.vexal"},
        {"survey/a.vexal", "survey/a.vexal"},
        {"/abs/survey\\\\b.vexal", "/abs/survey//b.vexal"},
        {"/abs/out\\tracks\\", "/abs/out/tracks/"},
        {"\\\\server\\share\\a.vexal", "//server/share/a.vexal"},
        // On a drive "." and ".." are resolved by name and stop at the drive's root, so
        // the host folder of the drive is never left; elsewhere the host resolves them.
        {"D:\\survey\\..\\..\\x.vexal", "@/d/x.vexal"},
        {"D:..\\x.vexal", "@/d/x.vexal"},
        {"\\..\\x.vexal", "@/c/x.vexal"},
        {"d:\\survey\\.\\gone\\..\\\\index\\", "@/d/survey/index/"},
        {"/abs/gone/../b.vexal", "/abs/gone/../b.vexal"},
        {"1:\\x", "1:/x"},
        {"", ""},
    };
    for (const MappingCase& c : cases)
        EXPECT_EQ(toHostPath(std::string(c.path)), expand(c.expected, "/srv/drives")) << c.path;
}

namespace {

struct FormCase
{
    const char* path;
    const char* folder;   // absoluteFolderOf
    const char* absolute; // absolutePathOf
    const char* baseName; // baseNameOf
};

std::string withoutTrailingSlash(std::string path)
{
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

} // namespace

// The forms that Qt gives on Windows, on which the index paths are built and logged; the
// host path of each is where the drive path itself lies.
TEST(HostPathsTest, pathsOnADriveTakeTheirWindowsForm)
{
    ScopedEnv drives("WENDREL_DRIVES", std::string("/srv/drives"));
    const FormCase cases[] = {
        {"D:\\survey\\line7.day1.vexal", "D:/survey", "D:/survey/line7.day1.vexal", "line7"},
        {"d:\\survey\\line7.vexal", "D:/survey", "D:/survey/line7.vexal", "line7"},
        {"D:/survey\\sub/x.vexal", "D:/survey/sub", "D:/survey/sub/x.vexal", "x"},
        // Drive-relative: from the drive's root, as the drive is mapped.
        {"D:survey\\x.vexal", "D:/survey", "D:/survey/x.vexal", "x"},
        {"D:x.vexal", "D:/", "D:/x.vexal", "x"},
        {"D:", "D:/", "D:/", ""},
        {"D:\\x.vexal", "D:/", "D:/x.vexal", "x"},
        {"\\data\\x.vexal", "C:/data", "C:/data/x.vexal", "x"},
        {"\\x.vexal", "C:/", "C:/x.vexal", "x"},
        // A folder given with a trailing backslash, joined to an entry name.
        {"D:\\survey\\\\line7.vexal", "D:/survey", "D:/survey/line7.vexal", "line7"},
        {"D:\\a\\.\\b\\..\\survey\\x.vexal", "D:/a/survey", "D:/a/survey/x.vexal", "x"},
        {"D:\\..\\..\\survey\\x.vexal", "D:/survey", "D:/survey/x.vexal", "x"},
        {"\\..\\x.vexal", "C:/", "C:/x.vexal", "x"},
        // A trailing separator names a folder and no file.
        {"D:\\survey\\index\\", "D:/survey/index", "D:/survey/index", ""},
        {"D:/survey//index//", "D:/survey/index", "D:/survey/index", ""},
        {"D://index/", "D:/index", "D:/index", ""},
        // The base name is taken from the name as written.
        {"D:\\survey\\x.vexal\\..", "D:/", "D:/survey", ""},
        {"D:\\survey\\.early.vexal", "D:/survey", "D:/survey/.early.vexal", ""},
        {"D:\\survey.old\\line7", "D:/survey.old", "D:/survey.old/line7", "line7"},
    };
    for (const FormCase& c : cases) {
        const QString path = QString::fromStdString(c.path);
        EXPECT_EQ(absoluteFolderOf(path).toStdString(), c.folder) << c.path;
        EXPECT_EQ(absolutePathOf(path).toStdString(), c.absolute) << c.path;
        EXPECT_EQ(baseNameOf(path).toStdString(), c.baseName) << c.path;
        EXPECT_EQ(withoutTrailingSlash(toHostPath(std::string(c.absolute))),
                  withoutTrailingSlash(toHostPath(std::string(c.path))))
            << c.path;
    }
}

TEST(HostPathsTest, otherPathsTakeTheFormQtGivesTheirHostPath)
{
    const std::string cwd = QDir::currentPath().toStdString();
    // "@" stands for the working folder.
    const FormCase cases[] = {
        {"/srv/survey/line7.day1.vexal", "/srv/survey", "/srv/survey/line7.day1.vexal", "line7"},
        {"/srv/survey\\line7.vexal", "/srv/survey", "/srv/survey/line7.vexal", "line7"},
        {"/srv/a/../survey//x.vexal", "/srv/survey", "/srv/survey/x.vexal", "x"},
        {"/x.vexal", "/", "/x.vexal", "x"},
        {"survey\\x.vexal", "@/survey", "@/survey/x.vexal", "x"},
        {"\\\\server\\share\\x.vexal", "/server/share", "/server/share/x.vexal", "x"},
    };
    for (const FormCase& c : cases) {
        const QString path = QString::fromStdString(c.path);
        EXPECT_EQ(absoluteFolderOf(path).toStdString(), expand(c.folder, cwd)) << c.path;
        EXPECT_EQ(absolutePathOf(path).toStdString(), expand(c.absolute, cwd)) << c.path;
        EXPECT_EQ(baseNameOf(path).toStdString(), c.baseName) << c.path;
    }
}

TEST(HostPathsTest, qStringOverloadMapsAlike)
{
    ScopedEnv drives("WENDREL_DRIVES", std::string("/srv/drives"));
    EXPECT_EQ(toHostPath(QString("c:\\temp\\x.log")), QString("/srv/drives/c/temp/x.log"));
}

TEST(HostPathsTest, drivesRootDefaultsToTheHomeFolder)
{
    ScopedEnv home("HOME", std::string("/home/surveyor"));
    {
        ScopedEnv drives("WENDREL_DRIVES", std::nullopt);
        EXPECT_EQ(emulatedDrivesRoot(), "/home/surveyor/.wendrel/drives");
        EXPECT_EQ(toHostPath(std::string("c:\\temp\\Wendrel.log")), "/home/surveyor/.wendrel/drives/c/temp/Wendrel.log");
    }
    {
        ScopedEnv drives("WENDREL_DRIVES", std::string(""));
        EXPECT_EQ(emulatedDrivesRoot(), "/home/surveyor/.wendrel/drives");
    }
}

TEST(HostPathsTest, programDataReadsAsTheWindowsStandardOnlyWhenUnset)
{
    {
        ScopedEnv programData("ProgramData", std::nullopt);
        ASSERT_NE(getEnvironmentVariable("ProgramData"), nullptr);
        EXPECT_STREQ(getEnvironmentVariable("ProgramData"), "C:\\ProgramData");
    }
    {
        ScopedEnv programData("ProgramData", std::string(""));
        ASSERT_NE(getEnvironmentVariable("ProgramData"), nullptr);
        EXPECT_STREQ(getEnvironmentVariable("ProgramData"), "");
    }
    {
        ScopedEnv programData("ProgramData", std::string("D:\\Data"));
        EXPECT_STREQ(getEnvironmentVariable("ProgramData"), "D:\\Data");
    }
}

TEST(HostPathsTest, otherVariablesAreReadUnchanged)
{
    ScopedEnv unset("WENDREL_TEST_UNSET_VARIABLE", std::nullopt);
    EXPECT_EQ(getEnvironmentVariable("WENDREL_TEST_UNSET_VARIABLE"), nullptr);
    ScopedEnv set("WENDREL_TEST_SET_VARIABLE", std::string("value"));
    EXPECT_STREQ(getEnvironmentVariable("WENDREL_TEST_SET_VARIABLE"), "value");
}
