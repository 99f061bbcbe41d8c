#include "HostPaths.h"
#include "TestEnvironment.h"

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
        {"1:\\x", "1:/x"},
        {"", ""},
    };
    for (const MappingCase& c : cases)
        EXPECT_EQ(toHostPath(std::string(c.path)), expand(c.expected, "/srv/drives")) << c.path;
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
