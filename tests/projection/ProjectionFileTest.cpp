// The projection definition file: how its lines become the definitions, the default
// file written on the first set-up, and the output root's copy taking its place in a
// run of the tool.

#include "CProjection.h"
#include "DatagramBuilder.h"
#include "ProjectionTestSupport.h"
#include "TestEnvironment.h"
#include "TrackFileReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using projtest::FreshProjectionTest;
using testenv::EmulatedDrives;
using testenv::TempDir;

namespace {

// ---------------------------------------------------------------------------------
// Reading lines 2 and 3.

struct ReadCase
{
    // Each case's name becomes its gtest test name through the generator lambda of the suite, so
    // it must be a unique identifier of letters, digits and underscores.
    const char* name;
    // Bytes written to the file exactly as they stand, line ends and all.
    std::string content;
    // Definitions expected after the reading; an empty string here means the reading set the field
    // to empty, not that it was left alone.
    std::string source;
    std::string target;
};

// Lets gtest show a failing case by its name instead of dumping the whole struct, whose content
// can run to hundreds of characters.
void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// The built-in Mercator-in-centimetres target, which the default file written on the first set-up
// also yields.
const std::string kMerc = "+proj=merc +units=cm +ellps=WGS84";

ReadCase longLine2(const char* name, size_t length, const char* lineEnd, std::string source,
                   std::string target)
{
    return {name, "<ZELNAR_Projection>\n" + std::string(length, 'x') + lineEnd + "EPSG:3035\n",
            std::move(source), std::move(target)};
}

class ProjectionFileTest : public FreshProjectionTest
{
};

// Parameterised on ReadCase; each case writes its own file, so no case depends on what another
// left behind.
class ProjectionFileReadTest : public FreshProjectionTest, public ::testing::WithParamInterface<ReadCase>
{
};

} // namespace

// readProjectionFile is called directly on the set-up instance, so only its line handling is
// tested here, not the set-up's choice of file.
TEST_P(ProjectionFileReadTest, linesTwoAndThreeBecomeTheDefinitions)
{
    const ReadCase& c = GetParam();
    TempDir work;
    const std::string path = work / "zelnar_projv6.txt";
    testenv::writeFile(path, c.content);

    CProjection* projection = CProjection::getInstance();
    // Sentinels: the emptyFile and oneLine cases expect empty strings, which shows a file that
    // opens resets both fields even when it lacks the lines.
    projection->m_sourceCrs = "earlier source";
    projection->m_targetCrs = "earlier target";
    projection->readProjectionFile(path);
    EXPECT_EQ(projection->m_sourceCrs, c.source);
    EXPECT_EQ(projection->m_targetCrs, c.target);
}

// Only a carriage return right before the line feed is stripped; one inside a line, surrounding
// spaces, tabs and multi-byte characters all stay in the definition.
INSTANTIATE_TEST_SUITE_P(
    Files, ProjectionFileReadTest,
    ::testing::Values(
        ReadCase{"crLf", "<ZELNAR_Projection>\r\nEPSG:4326\r\n" + kMerc + "\r\n", "EPSG:4326", kMerc},
        ReadCase{"lf", "<ZELNAR_Projection>\nEPSG:4326\n" + kMerc + "\n", "EPSG:4326", kMerc},
        ReadCase{"lastLineWithoutLineEnd", "<ZELNAR_Projection>\r\nEPSG:4326\r\n" + kMerc, "EPSG:4326", kMerc},
        ReadCase{"firstLineIsNotLookedAt", "\nEPSG:4326\n" + kMerc + "\n", "EPSG:4326", kMerc},
        ReadCase{"laterLinesAreNotRead", "tag\nEPSG:4326\nEPSG:3035\nEPSG:32632\n", "EPSG:4326", "EPSG:3035"},
        ReadCase{"emptyFile", "", "", ""},
        ReadCase{"oneLine", "<ZELNAR_Projection>\r\n", "", ""},
        ReadCase{"oneLineWithoutLineEnd", "<ZELNAR_Projection>", "", ""},
        ReadCase{"twoLines", "<ZELNAR_Projection>\r\nEPSG:4326\r\n", "EPSG:4326", ""},
        ReadCase{"emptyLinesInTheMiddle", "tag\n\n" + kMerc + "\n", "", kMerc},
        ReadCase{"carriageReturnInsideALineIsKept", "tag\nEPSG:\r4326\r\nB\r\n", "EPSG:\r4326", "B"},
        ReadCase{"definitionsAreTakenByteForByte", "tag\n  +proj=merc  \t\nxyz\xC3\xA4\n", "  +proj=merc  \t",
                 "xyz\xC3\xA4"},
        longLine2("line2Of511CharactersIsTakenWhole", 511, "\n", std::string(511, 'x'), "EPSG:3035"),
        longLine2("line2Of511CharactersWithCrLfIsTakenWhole", 511, "\r\n", std::string(511, 'x'), "EPSG:3035"),
        longLine2("line2Of512CharactersEndsTheReading", 512, "\n", std::string(511, 'x'), ""),
        longLine2("line2Of600CharactersEndsTheReading", 600, "\r\n", std::string(511, 'x'), ""),
        longLine2("line2Of600CharactersAtTheEndOfTheFile", 600, "", std::string(511, 'x'), ""),
        ReadCase{"line3Of600Characters", "tag\nEPSG:4326\n" + std::string(600, 'y') + "\n", "EPSG:4326",
                 std::string(511, 'y')},
        ReadCase{"overlongFirstLineLeavesBothEmpty", std::string(512, 't') + "\nEPSG:4326\n" + kMerc + "\n", "",
                 ""}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Unlike an empty file, which opens and empties both definitions, a path that cannot be opened
// leaves both fields untouched.
TEST_F(ProjectionFileTest, fileThatCannotBeOpenedLeavesTheDefinitionsAsTheyWere)
{
    TempDir work;
    testenv::makeDirs(work / "folder");
    CProjection* projection = CProjection::getInstance();
    // A missing file, a folder and an empty path each fail to open.
    for (const std::string& path : {work / "missing.txt", work / "folder", std::string()}) {
        SCOPED_TRACE(path);
        projection->m_sourceCrs = "earlier source";
        projection->m_targetCrs = "earlier target";
        projection->readProjectionFile(path);
        EXPECT_EQ(projection->m_sourceCrs, "earlier source");
        EXPECT_EQ(projection->m_targetCrs, "earlier target");
    }
}

// A Windows path with a drive letter is read from the matching folder under the emulated drives,
// here drive E.
TEST_F(ProjectionFileTest, pathIsMappedToTheEmulatedDrive)
{
    testenv::makeDirs(drives().drive("e", "proj"));
    testenv::writeFile(drives().drive("e", "proj/zelnar_projv6.txt"), "tag\r\nEPSG:4326\r\nEPSG:3035\r\n");
    CProjection* projection = CProjection::getInstance();
    projection->readProjectionFile("E:\\proj\\zelnar_projv6.txt");
    EXPECT_EQ(projection->m_sourceCrs, "EPSG:4326");
    EXPECT_EQ(projection->m_targetCrs, "EPSG:3035");
}

// ---------------------------------------------------------------------------------
// The first set-up: the default file under the ProgramData folder.

namespace {

// One first set-up scenario: how the drives and the environment are prepared, and what getInstance
// must have left behind.
struct InitCase
{
    const char* name;
    // Runs before getInstance, because only the first call does the set-up; a later call returns
    // the same instance untouched.
    std::function<void(const EmulatedDrives&)> setup;
    std::optional<std::string> programData; // nullopt: not set (reads as C:\ProgramData)
    // The Windows-style path the instance must record, built from the ProgramData value.
    std::string projFilePath;
    std::string file;                       // host path below the drives' root
    std::optional<std::string> fileAfter;   // nullopt: the file must not exist
    std::string mustNotExist;               // host path below the drives' root, or empty
    // Definitions and validity expected after the first set-up, which reads whichever file was in
    // place.
    std::string source;
    std::string target;
    bool valid;
};

void PrintTo(const InitCase& c, std::ostream* os)
{
    *os << c.name;
}

// Path recorded when ProgramData is not set; kDefaultHostFile is where the same file lies under
// the emulated drives' root.
const std::string kDefaultPath = "C:\\ProgramData\\Pluvenor\\zelnar\\zelnar_projv6.txt";
const std::string kDefaultHostFile = "c/ProgramData/Pluvenor/zelnar/zelnar_projv6.txt";
// LF line ends, no final line end and a metres target, so a result matching it proves the existing
// file was read rather than overwritten.
const std::string kOtherDefinitions = "a tag of its own\nEPSG:4326\n+proj=merc +units=m +ellps=WGS84";
// Readable lines that cannot be built into a transformation: the fields take the text while the
// instance stays invalid.
const std::string kUnusableDefinitions = "<ZELNAR_Projection>\r\nnot a definition\r\n+proj=merc\r\n";

// The bytes are captured by value because the lambda is stored in the case and runs long after
// this call returns.
std::function<void(const EmulatedDrives&)> writeDefault(const std::string& bytes)
{
    return [bytes](const EmulatedDrives& d) { testenv::writeFile(d.root() + "/" + kDefaultHostFile, bytes); };
}

// Creates a folder chain under the emulated root; the set-up creates no folders, so a case whose
// file should be written needs the folder made beforehand.
std::function<void(const EmulatedDrives&)> makeFolder(const std::string& relative)
{
    return [relative](const EmulatedDrives& d) { testenv::makeDirs(d.root() + "/" + relative); };
}

void nothing(const EmulatedDrives&) {}

// With the folder gone the set-up has nowhere to write; the case checks that it does not recreate
// the folder either.
void removeUserDataFolder(const EmulatedDrives& d)
{
    fs::remove_all(d.userDataFolder());
}

class ProjectionInitTest : public FreshProjectionTest, public ::testing::WithParamInterface<InitCase>
{
};

} // namespace

TEST_P(ProjectionInitTest, firstSetUpWritesTheDefaultFileOnlyWhenMissingAndBuildsFromIt)
{
    const InitCase& c = GetParam();
    // The drives are prepared before the environment is changed and before getInstance, since the
    // first call reads both.
    c.setup(drives());
    // Left unset for nullopt, so the fixture's environment decides the folder.
    if (c.programData)
        setenv("ProgramData", c.programData->c_str(), 1);

    CProjection* projection = CProjection::getInstance();
    EXPECT_EQ(projection->m_projFilePath, c.projFilePath);
    const std::string file = drives().root() + "/" + c.file;
    if (c.fileAfter) {
        EXPECT_EQ(testenv::readFile(file), *c.fileAfter);
    } else {
        EXPECT_FALSE(testenv::fileExists(file));
    }
    // Confirms that no folders were created on the way to a default file that could not be
    // written.
    if (!c.mustNotExist.empty()) {
        EXPECT_FALSE(testenv::fileExists(drives().root() + "/" + c.mustNotExist));
    }
    EXPECT_EQ(projection->m_sourceCrs, c.source);
    EXPECT_EQ(projection->m_targetCrs, c.target);
    EXPECT_EQ(projection->m_valid, c.valid);
    // A transformation exists exactly when the instance is valid.
    EXPECT_EQ(projection->m_transformation != nullptr, c.valid);
    // init's own result, from a second run on the same instance.
    EXPECT_EQ(projection->init(), c.valid ? 0 : -1);
}

// An empty ProgramData gives a path that starts with a backslash, which lands under the root of
// drive C; a ProgramData folder that does not exist gets no file and no folders.
INSTANTIATE_TEST_SUITE_P(
    DefaultFile, ProjectionInitTest,
    ::testing::Values(
        InitCase{"writtenWhenTheFolderHoldsNone", nothing, std::nullopt, kDefaultPath, kDefaultHostFile,
                 projtest::defaultFileBytes(), "", "EPSG:4326", kMerc, true},
        InitCase{"existingFileIsLeftUnchangedAndUsed", writeDefault(kOtherDefinitions), std::nullopt,
                 kDefaultPath, kDefaultHostFile, kOtherDefinitions, "", "EPSG:4326",
                 "+proj=merc +units=m +ellps=WGS84", true},
        InitCase{"existingUnusableFileIsLeftUnchanged", writeDefault(kUnusableDefinitions), std::nullopt,
                 kDefaultPath, kDefaultHostFile, kUnusableDefinitions, "", "not a definition", "+proj=merc",
                 false},
        InitCase{"existingEmptyFileIsNotReplaced", writeDefault(""), std::nullopt, kDefaultPath,
                 kDefaultHostFile, std::string(), "", "", "", false},
        InitCase{"userDataFolderMissingCreatesNothing", removeUserDataFolder, std::nullopt, kDefaultPath,
                 kDefaultHostFile, std::nullopt, "c/ProgramData/Pluvenor/zelnar", "", "", false},
        InitCase{"programDataNamingAMissingFolderCreatesNothing", nothing, std::string("D:\\Nowhere"),
                 "D:\\Nowhere\\Pluvenor\\zelnar\\zelnar_projv6.txt", "d/Nowhere/Pluvenor/zelnar/zelnar_projv6.txt",
                 std::nullopt, "d/Nowhere", "", "", false},
        InitCase{"programDataOnAnotherDrive", makeFolder("d/Survey Data/Pluvenor/zelnar"),
                 std::string("D:\\Survey Data"), "D:\\Survey Data\\Pluvenor\\zelnar\\zelnar_projv6.txt",
                 "d/Survey Data/Pluvenor/zelnar/zelnar_projv6.txt", projtest::defaultFileBytes(), "",
                 "EPSG:4326", kMerc, true},
        InitCase{"emptyProgramDataPutsTheFileUnderTheRootOfDriveC", makeFolder("c/Pluvenor/zelnar"),
                 std::string(""), "\\Pluvenor\\zelnar\\zelnar_projv6.txt", "c/Pluvenor/zelnar/zelnar_projv6.txt",
                 projtest::defaultFileBytes(), "", "EPSG:4326", kMerc, true},
        InitCase{"emptyProgramDataWithoutTheFolderCreatesNothing", nothing, std::string(""),
                 "\\Pluvenor\\zelnar\\zelnar_projv6.txt", "c/Pluvenor/zelnar/zelnar_projv6.txt", std::nullopt,
                 "c/Pluvenor", "", "", false}),
    [](const ::testing::TestParamInfo<InitCase>& info) { return info.param.name; });

// A folder in place of the file counts as present, so nothing is written; it cannot be opened, so
// the definitions stay empty and nothing is built.
TEST_F(ProjectionFileTest, folderInPlaceOfTheDefaultFileCountsAsPresent)
{
    testenv::makeDirs(defaultFile());
    CProjection* projection = CProjection::getInstance();
    EXPECT_TRUE(fs::is_directory(defaultFile()));
    EXPECT_EQ(projection->m_sourceCrs, "");
    EXPECT_EQ(projection->m_targetCrs, "");
    EXPECT_FALSE(projection->m_valid);
}

// The existence test fails without saying "absent" (a link that leads back to itself
// gives ELOOP): the file is taken as present, nothing is written, and the set-up goes
// on without a transformation instead of ending the run.
TEST_F(ProjectionFileTest, existenceTestThatFailsOnALinkLoopTakesTheFileAsPresentAndGoesOn)
{
    // The link names itself: a relative target is resolved against the link's own folder, so
    // following it loops.
    fs::create_symlink("zelnar_projv6.txt", defaultFile());
    std::error_code error;
    // The error_code overload reports the loop as file_type::none with ELOOP instead of throwing.
    EXPECT_EQ(fs::status(defaultFile(), error).type(), fs::file_type::none);
    ASSERT_EQ(error.value(), ELOOP);

    CProjection* projection = nullptr;
    // The set-up must not let the filesystem error escape; it must return an instance.
    EXPECT_NO_THROW(projection = CProjection::getInstance());
    ASSERT_NE(projection, nullptr);
    // The link is neither replaced nor followed for writing.
    EXPECT_TRUE(fs::is_symlink(fs::symlink_status(defaultFile())));
    EXPECT_EQ(fs::read_symlink(defaultFile()), "zelnar_projv6.txt");
    EXPECT_EQ(projection->m_projFilePath, kDefaultPath);
    EXPECT_EQ(projection->m_sourceCrs, "");
    EXPECT_FALSE(projection->m_valid);
    EXPECT_EQ(projection->init(), -1);
}

// A path that runs through a regular file (ENOTDIR) names nothing that exists, on
// Windows as here: it counts as absent, and writing the default file there fails
// without a word.
TEST_F(ProjectionFileTest, pathThroughARegularFileCountsAsAbsentAndNothingIsWritten)
{
    // Swapping the folder for a regular file makes every path below it run through a file.
    const std::string pluvenor = drives().drive("c", "ProgramData/Pluvenor");
    fs::remove_all(pluvenor);
    testenv::writeFile(pluvenor, "a file, not a folder");
    std::error_code error;
    // std::filesystem reports ENOTDIR as not_found, so the default file counts as absent.
    EXPECT_EQ(fs::status(defaultFile(), error).type(), fs::file_type::not_found);
    EXPECT_EQ(error.value(), ENOTDIR);

    CProjection* projection = nullptr;
    EXPECT_NO_THROW(projection = CProjection::getInstance());
    ASSERT_NE(projection, nullptr);
    // The attempted write of the default file fails, and the regular file in its way keeps its
    // contents.
    EXPECT_EQ(testenv::readFile(pluvenor), "a file, not a folder");
    EXPECT_FALSE(projection->m_valid);
    EXPECT_EQ(projection->init(), -1);
}

// ---------------------------------------------------------------------------------
// A run of the tool: the output root's copy read after the set-up. The projected
// fields of the track show which definitions were in force.

namespace {

// Where the track's projected fields come from.
enum class Projection
{
    centimetres, // the built-in Mercator in cm
    metres,      // Mercator in m
    none,        // no transformation: floors of latitude and longitude
};

struct RunCase
{
    const char* name;
    std::optional<std::string> defaultFile; // nullopt: missing, so the run writes it
    // Makes the default file a self-referencing link, whose existence test fails with ELOOP.
    bool defaultFileIsLinkLoop;
    std::optional<std::string> copy;        // the output root's zelnar_projv6.txt; nullopt: none
    // Puts a folder where the output root's copy would be.
    bool copyIsFolder;
    Projection expected;
};

void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

const std::string kMetresCopy = "whatever the first line says\nEPSG:4326\n+proj=merc +units=m +ellps=WGS84\n";

// Not a FreshProjectionTest: the tool runs as its own process with its own emulated drives, so
// this process's instance plays no part.
class ProjectionRunTest : public ::testing::TestWithParam<RunCase>
{
};

// Two position datagrams that differ only in time and position; each gives one 16-byte record in
// the track.
std::string twoPositions()
{
    vexal::SpoFields first;
    first.seconds = 1000;
    first.latitude = 59.5;
    first.longitude = 10.25;
    first.speed = 2.5f;
    vexal::SpoFields second = first;
    second.seconds = 1600;
    second.latitude = 59.625;
    second.longitude = 10.75;
    return vexal::buildSpo(first) + vexal::buildSpo(second);
}

} // namespace

TEST_P(ProjectionRunTest, trackIsProjectedWithTheDefinitionsInForce)
{
    const RunCase& c = GetParam();
    // These drives belong to this test alone; their environment is handed to the child process.
    EmulatedDrives drives;
    TempDir work;
    const std::string input = work / "line1.vexal";
    const std::string out = work / "out";
    testenv::makeDirs(out);
    testenv::writeFile(input, twoPositions());
    const std::string defaultFile = drives.userDataFolder() + "/zelnar_projv6.txt";
    if (c.defaultFile)
        testenv::writeFile(defaultFile, *c.defaultFile);
    if (c.defaultFileIsLinkLoop)
        fs::create_symlink("zelnar_projv6.txt", defaultFile);
    const std::string copy = out + "/zelnar_projv6.txt";
    if (c.copy)
        testenv::writeFile(copy, *c.copy);
    if (c.copyIsFolder)
        testenv::makeDirs(copy);

    // The tool is given the input file and the output root; the copy is looked for in that root.
    const testenv::ProcessResult result =
        testenv::runProcess(testenv::wendrelExecutable(), {input, out}, drives.env());
    // Each case must finish normally, including a link loop and a missing transformation.
    ASSERT_EQ(result.exitCode, 0) << result.err;

    // The default file is written when it was missing, never changed otherwise; the
    // output root's copy is never written.
    if (c.defaultFileIsLinkLoop) {
        EXPECT_TRUE(fs::is_symlink(fs::symlink_status(defaultFile)));
    } else {
        // A missing default file must afterwards hold exactly the bytes the first set-up writes.
        EXPECT_EQ(testenv::readFile(defaultFile), c.defaultFile.value_or(projtest::defaultFileBytes()));
    }
    if (c.copy) {
        EXPECT_EQ(testenv::readFile(copy), *c.copy);
    } else if (!c.copyIsFolder) {
        EXPECT_FALSE(testenv::fileExists(copy));
    }

    // Layout read here: a 16-byte header, then one 16-byte record per position, with latitude,
    // longitude, northing and easting as int32 at offsets 0, 4, 8 and 12.
    const std::string track = testenv::readFile(out + "/tracks/line1.shipstrack");
    // 16 + 2 * 16 = 48 bytes for the header and the two positions.
    ASSERT_EQ(track.size(), 16u + 2 * 16u);
    std::vector<projtest::LatLon> points;
    for (size_t offset = 16; offset < track.size(); offset += 16)
        points.push_back({trackfile::int32At(track, offset) / 20000000.0, trackfile::int32At(track, offset + 4) / 10000000.0});
    EXPECT_NEAR(points[0].latitude, 59.5, 1e-6);
    EXPECT_NEAR(points[1].longitude, 10.75, 1e-6);

    std::vector<std::pair<double, double>> expected; // northing, easting
    // With no transformation the points pass through, so the stored values are floors of the
    // decoded latitude and longitude, e.g. 59.5 gives 59 and 10.25 gives 10.
    if (c.expected == Projection::none) {
        for (const projtest::LatLon& p : points)
            expected.emplace_back(p.latitude, p.longitude);
    } else {
        const std::optional<std::string> cs2cs = projtest::findCs2cs();
        if (!cs2cs)
            FAIL() << "cs2cs (Debian package proj-bin) is not installed";
        const char* target = c.expected == Projection::centimetres ? "+proj=merc +units=cm +ellps=WGS84"
                                                                   : "+proj=merc +units=m +ellps=WGS84";
        // For these Mercator targets cs2cs writes easting first, so the columns are swapped into
        // northing, easting order.
        for (const auto& columns : projtest::cs2csColumns(*cs2cs, "EPSG:4326", target, points))
            expected.emplace_back(columns.second, columns.first);
        ASSERT_EQ(expected.size(), points.size());
    }
    for (size_t i = 0; i < points.size(); ++i) {
        // Projected fields are stored as the floor of the value cut to int32, so the expectation
        // is floored the same way before comparing.
        EXPECT_EQ(trackfile::int32At(track, 16 + 16 * i + 8), int32_t(std::floor(expected[i].first))) << "point " << i;
        EXPECT_EQ(trackfile::int32At(track, 16 + 16 * i + 12), int32_t(std::floor(expected[i].second))) << "point " << i;
    }
}

// The copy, when it opens, replaces whatever the default file gave; an empty or unusable copy
// leaves no transformation, and a folder named like it is ignored.
INSTANTIATE_TEST_SUITE_P(
    OutputRootCopy, ProjectionRunTest,
    ::testing::Values(
        RunCase{"noCopyUsesTheDefaultFileWrittenByTheRun", std::nullopt, false, std::nullopt, false,
                Projection::centimetres},
        RunCase{"noCopyUsesTheExistingDefaultFile", kMetresCopy, false, std::nullopt, false, Projection::metres},
        RunCase{"copyReplacesTheDefaultDefinitions", std::nullopt, false, kMetresCopy, false, Projection::metres},
        RunCase{"copyRescuesAnUnusableDefaultFile", kUnusableDefinitions, false, projtest::defaultFileBytes(),
                false, Projection::centimetres},
        RunCase{"emptyCopyLeavesNoTransformation", std::nullopt, false, std::string(), false, Projection::none},
        RunCase{"copyWithUnusableDefinitionsLeavesNoTransformation", std::nullopt, false, kUnusableDefinitions,
                false, Projection::none},
        RunCase{"folderNamedLikeTheCopyIsNoCopy", std::nullopt, false, std::nullopt, true,
                Projection::centimetres},
        RunCase{"defaultFileLinkLoopRunGoesOnWithTheCopy", std::nullopt, true, kMetresCopy, false,
                Projection::metres},
        RunCase{"defaultFileLinkLoopRunGoesOnWithoutTransformation", std::nullopt, true, std::nullopt, false,
                Projection::none}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return info.param.name; });
