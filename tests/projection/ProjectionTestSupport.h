#pragma once
// Shared by the projection tests: a fixture that gives every test a first call of
// CProjection::getInstance of its own, and PROJ's command-line tool cs2cs as an
// independent second caller of PROJ.

#include "CProjection.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace projtest {

// The instance is created once per process and never dropped by the tool. A test
// process may run several tests, so each test drops whatever instance an earlier one
// left and makes its own emulated drives current before its first getInstance.
inline void dropInstance()
{
    delete CProjection::s_instance;
    CProjection::s_instance = nullptr;
}

class FreshProjectionTest : public ::testing::Test
{
protected:
    explicit FreshProjectionTest(bool prepareDrives = true) : m_drives(prepareDrives) {}

    void SetUp() override
    {
        dropInstance();
        m_drives.useInThisProcess();
    }
    // Before the drives go: PROJ holds its database open inside them.
    void TearDown() override { dropInstance(); }

    const testenv::EmulatedDrives& drives() const { return m_drives; }
    std::string defaultFile() const { return m_drives.userDataFolder() + "/zelnar_projv6.txt"; }

private:
    testenv::EmulatedDrives m_drives;
};

// The built-in definitions and the bytes of the default file.
inline const char* builtInSource() { return "EPSG:4326"; }
inline const char* builtInTarget() { return "+proj=merc +units=cm +ellps=WGS84"; }
inline std::string defaultFileBytes()
{
    return "<ZELNAR_Projection>\r\nEPSG:4326\r\n+proj=merc +units=cm +ellps=WGS84\r\n";
}

inline std::optional<std::string> findCs2cs() { return testenv::findProgram("cs2cs"); }

struct LatLon
{
    double latitude;
    double longitude;
};

// The two output columns of cs2cs for each point, in the target system's own axis
// order (easting first for the PROJ strings and UTM, northing first for EPSG:3035).
// A point that cs2cs cannot transform gives infinity in both columns.
inline std::vector<std::pair<double, double>> cs2csColumns(const std::string& cs2cs, const std::string& source,
                                                           const std::string& target,
                                                           const std::vector<LatLon>& points)
{
    testenv::TempDir work;
    std::string input;
    char line[128];
    // EPSG:4326 takes latitude first; %.17g hands over every double exactly.
    for (const LatLon& p : points) {
        std::snprintf(line, sizeof line, "%.17g %.17g\n", p.latitude, p.longitude);
        input += line;
    }
    testenv::writeFile(work / "points.txt", input);

    std::vector<std::string> args = {"-f", "%.17g", source, "+to"};
    std::istringstream words(target);
    for (std::string word; words >> word;)
        args.push_back(word);
    args.push_back(work / "points.txt");
    const testenv::ProcessResult result = testenv::runProcess(cs2cs, args);
    EXPECT_EQ(result.exitCode, 0) << result.err;

    std::vector<std::pair<double, double>> columns;
    std::istringstream out(result.out);
    for (std::string row; std::getline(out, row);) {
        std::istringstream fields(row);
        std::string first, second;
        fields >> first >> second;
        const auto value = [](const std::string& text) {
            return text == "*" ? HUGE_VAL : std::strtod(text.c_str(), nullptr);
        };
        columns.emplace_back(value(first), value(second));
    }
    EXPECT_EQ(columns.size(), points.size()) << result.out << result.err;
    return columns;
}

} // namespace projtest
