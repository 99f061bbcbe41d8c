// The coverage index writer: where the index goes and what it is called, the log line
// it leaves, the edge-point list emptied in every case; in process with the log on a
// file of the test's own, and end to end through the executable on generated files.

#include "CUserObjs.h"
#include "DatagramBuilder.h"
#include "ExpectedIndex.h"
#include "IndexWriter.h"
#include "QtMessageCapture.h"
#include "RunState.h"
#include "RunStateReset.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <limits>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

using testenv::EmulatedDrives;
using testenv::TempDir;
using testenv::kTwoEdgePoints;
using testenv::kTwoPointIndex;
using testenv::replaceAll;

namespace {

using Messages = std::vector<QtMessageCapture::Message>;

// The values of an index file's one MultiPoint, flat: longitude, latitude, ...
// Empty, with a test failure, when the file is not such an index.
std::vector<double> indexValues(const std::string& path)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(testenv::readFile(path)));
    const QJsonArray features = document.object().value("features").toArray();
    EXPECT_EQ(features.size(), 1) << path;
    const QJsonObject geometry = features.at(0).toObject().value("geometry").toObject();
    EXPECT_EQ(geometry.value("type").toString(), "MultiPoint") << path;
    std::vector<double> values;
    for (const QJsonValue& position : geometry.value("coordinates").toArray()) {
        EXPECT_EQ(position.toArray().size(), 2) << path;
        for (const QJsonValue& v : position.toArray())
            values.push_back(v.toDouble());
    }
    return values;
}

std::vector<double> asWritten(const std::vector<float>& values)
{
    return std::vector<double>(values.begin(), values.end());
}

// Changes the working folder for the life of the object.
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder(const std::string& folder) : m_old(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~ScopedWorkingFolder()
    {
        std::error_code error;
        std::filesystem::current_path(m_old, error);
    }

private:
    std::filesystem::path m_old;
};

// The log on a file of the test's own, an empty edge-point list, drives of the test's
// own (the lists look for the user-objects database there), Qt's messages collected.
class IndexWriterTest : public ::testing::Test
{
protected:
    IndexWriterTest()
    {
        m_drives.useInThisProcess();
        testenv::resetRunState();
        g_log.open(m_dir / "Wendrel.log", std::ios::out | std::ios::trunc);
    }
    ~IndexWriterTest() override { testenv::resetRunState(); }

    std::string log() const { return testenv::readFile(m_dir / "Wendrel.log"); }

    EmulatedDrives m_drives{false};
    TempDir m_dir;
    QtMessageCapture m_capture;
};

} // namespace

TEST_F(IndexWriterTest, noEdgePointsWriteNothingAndMakeNoFolder)
{
    testenv::makeDirs(m_dir / "survey");

    writeIndexFile(m_dir / "survey/line1.vexal");

    EXPECT_FALSE(testenv::fileExists(m_dir / "survey/index"));
    EXPECT_EQ(log(), "");
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

namespace {

struct PathCase
{
    const char* name;
    std::string input;         // {dir} = the test's folder, {drives} = its drives
    std::string workingFolder; // relative to {dir}; empty: unchanged
    std::string indexFile;     // host path of the index
    std::string logged;        // the index path in the log
};

void PrintTo(const PathCase& c, std::ostream* os)
{
    *os << c.name;
}

class IndexPathTest : public IndexWriterTest, public ::testing::WithParamInterface<PathCase>
{
};

} // namespace

TEST_P(IndexPathTest, indexOfTwoPointsGoesIntoTheIndexFolderBesideTheInput)
{
    const PathCase& c = GetParam();
    const auto expand = [&](const std::string& text) {
        return replaceAll(replaceAll(text, "{dir}", m_dir.path()), "{drives}", m_drives.root());
    };
    testenv::makeDirs(m_dir / "survey");
    testenv::makeDirs(m_drives.drive("d", "survey"));
    const std::string indexFile = expand(c.indexFile);
    g_edgePoints = kTwoEdgePoints;
    {
        std::optional<ScopedWorkingFolder> cwd;
        if (!c.workingFolder.empty())
            cwd.emplace(m_dir / c.workingFolder);
        writeIndexFile(expand(c.input));
    }

    EXPECT_EQ(testenv::readFile(indexFile), kTwoPointIndex);
    EXPECT_EQ(log(), "Saved index file " + expand(c.logged) + "\n");
    EXPECT_TRUE(g_edgePoints.empty());
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

INSTANTIATE_TEST_SUITE_P(
    Paths, IndexPathTest,
    ::testing::Values(
        PathCase{"absolutePath", "{dir}/survey/line1.vexal", "", "{dir}/survey/index/line1.json",
                 "{dir}/survey/index/line1.json"},
        PathCase{"baseNameEndsAtTheFirstDot", "{dir}/survey/line7.day1.vexal", "", "{dir}/survey/index/line7.json",
                 "{dir}/survey/index/line7.json"},
        PathCase{"relativePathIsMadeAbsolute", "survey/line1.vexal", ".", "{dir}/survey/index/line1.json",
                 "{dir}/survey/index/line1.json"},
        PathCase{"relativePathWithBackslashes", "survey\\line1.vexal", ".", "{dir}/survey/index/line1.json",
                 "{dir}/survey/index/line1.json"},
        PathCase{"relativePathThroughTheParentIsCleaned", "..\\survey\\line1.vexal", "survey",
                 "{dir}/survey/index/line1.json", "{dir}/survey/index/line1.json"},
        // Logged in the form Qt gives on Windows, written where the drive is mapped.
        PathCase{"drivePathLandsOnTheEmulatedDrive", "D:\\survey\\line7.day1.vexal", "",
                 "{drives}/d/survey/index/line7.json", "D:/survey/index/line7.json"},
        PathCase{"drivePathThroughTheParentIsCleaned", "d:\\survey\\gone\\..\\\\line1.vexal", "",
                 "{drives}/d/survey/index/line1.json", "D:/survey/index/line1.json"}),
    [](const ::testing::TestParamInfo<PathCase>& info) { return std::string(info.param.name); });

// An index path one character short of the system's limit: the temporary file beside
// the index would have a longer path than that, yet the index is saved as a short one
// (Qt checks and makes the index folder by its path, which is shorter still).
TEST_F(IndexWriterTest, indexPathJustUnderTheLengthLimitIsSavedAsAShortOne)
{
    const std::string indexName = "/index/line1.json";
    const size_t indexLength = PATH_MAX - 2; // with its terminating NUL, one short
    const std::string survey = testenv::makeFolderChain(m_dir.path(), indexLength - indexName.size());
    const std::string indexFile = survey + indexName;
    ASSERT_EQ(indexFile.size(), indexLength);
    ASSERT_GE(indexFile.size(), 4000u);
    g_edgePoints = kTwoEdgePoints;

    writeIndexFile(survey + "/line1.vexal");

    EXPECT_EQ(testenv::readFile(indexFile), kTwoPointIndex);
    EXPECT_EQ(log(), "Saved index file " + indexFile + "\n");
    EXPECT_EQ(testenv::folderEntries(survey + "/index"), std::vector<std::string>{"line1.json"});
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

TEST_F(IndexWriterTest, existingIndexFolderIsUsedAndAnEarlierIndexReplaced)
{
    testenv::makeDirs(m_dir / "survey/index");
    testenv::writeFile(m_dir / "survey/index/line1.json", std::string(3000, ' ') + "an earlier index");
    testenv::writeFile(m_dir / "survey/index/notes.txt", "kept");
    g_edgePoints = kTwoEdgePoints;

    writeIndexFile(m_dir / "survey/line1.vexal");

    EXPECT_EQ(testenv::readFile(m_dir / "survey/index/line1.json"), kTwoPointIndex);
    EXPECT_EQ(testenv::readFile(m_dir / "survey/index/notes.txt"), "kept");
    EXPECT_EQ(log(), "Saved index file " + m_dir / "survey/index/line1.json\n");
}

TEST_F(IndexWriterTest, inputsAgreeingUpToTheirFirstDotShareOneIndexAndTheLaterWins)
{
    testenv::makeDirs(m_dir / "survey");
    const std::vector<float> first = {10.5f, 59.25f, 10.75f, 59.3f};
    const std::vector<float> second = {-3.25f, 48.125f};

    g_edgePoints = first;
    writeIndexFile(m_dir / "survey/a.1.vexal");
    EXPECT_EQ(indexValues(m_dir / "survey/index/a.json"), asWritten(first));
    g_edgePoints = second;
    writeIndexFile(m_dir / "survey/a.2.vexal");

    EXPECT_EQ(indexValues(m_dir / "survey/index/a.json"), asWritten(second));
    const std::string line = "Saved index file " + m_dir / "survey/index/a.json\n";
    EXPECT_EQ(log(), line + line);
}

namespace {

struct FailureCase
{
    const char* name;
    // Prepares the test folder so that the index of {dir}/<input> cannot be written.
    void (*prepare)(const std::string& dir);
    std::string input;     // relative to {dir}
    std::string indexFile; // relative to {dir}
    Messages messages;
    // A file the failure must leave as it was (relative to {dir}), and its bytes.
    std::string keptFile;
    std::string keptBytes;
    // What the index path must still hold: nothing (empty), "folder", or the text of a
    // link.
    std::string left;
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class IndexFailureTest : public IndexWriterTest, public ::testing::WithParamInterface<FailureCase>
{
};

} // namespace

// Rights do not stop root, so each case makes the index impossible by other means.
TEST_P(IndexFailureTest, unwritableIndexIsLoggedAndTheNextInputKeepsOnlyItsOwnPoints)
{
    const FailureCase& c = GetParam();
    c.prepare(m_dir.path());
    testenv::makeDirs(m_dir / "other");
    g_edgePoints = {10.5f, 59.25f, 10.75f, 59.3f};

    writeIndexFile(m_dir / c.input);

    EXPECT_TRUE(g_edgePoints.empty());
    EXPECT_EQ(log(), "Failed to create index file " + m_dir / c.indexFile + "\n");
    EXPECT_EQ(QtMessageCapture::messages(), c.messages);
    if (c.left.empty())
        EXPECT_FALSE(testenv::fileExists(m_dir / c.indexFile));
    else if (c.left == "folder")
        EXPECT_TRUE(testenv::isDirectory(m_dir / c.indexFile));
    else
        EXPECT_TRUE(testenv::isLinkTo(m_dir / c.indexFile, c.left));
    if (!c.keptFile.empty()) {
        EXPECT_EQ(testenv::readFile(m_dir / c.keptFile), c.keptBytes);
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));

    g_edgePoints.push_back(1.5f);
    g_edgePoints.push_back(2.5f);
    writeIndexFile(m_dir / "other/next.vexal");
    EXPECT_EQ(indexValues(m_dir / "other/index/next.json"), (std::vector<double>{1.5, 2.5}));
}

INSTANTIATE_TEST_SUITE_P(
    Failures, IndexFailureTest,
    ::testing::Values(
        FailureCase{"indexIsARegularFile",
                    [](const std::string& dir) {
                        testenv::makeDirs(dir + "/survey");
                        testenv::writeFile(dir + "/survey/index", "not a folder");
                    },
                    "survey/line1.vexal", "survey/index/line1.json", {{QtWarningMsg, "Couldn't open save file."}},
                    "survey/index", "not a folder", ""},
        FailureCase{"inputFolderIsMissing", [](const std::string&) {}, "gone/line1.vexal", "gone/index/line1.json",
                    {{QtWarningMsg, "Couldn't open save file."}}, "", "", ""},
        FailureCase{"indexPathIsAFolder",
                    [](const std::string& dir) {
                        testenv::makeDirs(dir + "/survey/index/line1.json");
                        testenv::writeFile(dir + "/survey/index/line1.json/inner", "kept");
                    },
                    "survey/line1.vexal", "survey/index/line1.json", {{QtWarningMsg, "Couldn't open save file."}},
                    "survey/index/line1.json/inner", "kept", "folder"},
        // A device is written directly: it opens, then fails on the write, and the link
        // to it stays as it was.
        FailureCase{"deviceIsFull",
                    [](const std::string& dir) {
                        testenv::makeDirs(dir + "/survey/index");
                        std::filesystem::create_symlink("/dev/full", dir + "/survey/index/line1.json");
                    },
                    "survey/line1.vexal", "survey/index/line1.json", {}, "", "", "/dev/full"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(IndexWriterTest, unwritableIndexOnADriveIsLoggedInTheWindowsForm)
{
    testenv::makeDirs(m_drives.drive("d"));
    g_edgePoints = {10.5f, 59.25f};

    writeIndexFile("D:\\gone\\line1.vexal");

    EXPECT_EQ(log(), "Failed to create index file D:/gone/index/line1.json\n");
    EXPECT_EQ(QtMessageCapture::messages(), (Messages{{QtWarningMsg, "Couldn't open save file."}}));
    EXPECT_FALSE(testenv::fileExists(m_drives.drive("d", "gone")));
    EXPECT_TRUE(g_edgePoints.empty());
}

// 22 million points of "0" take 98 bytes of text each: more than one text can hold.
// The index fails at once; the earlier index stays, and the next input gets its own.
TEST_F(IndexWriterTest, indexTooLongForOneTextFailsThisInputAlone)
{
    testenv::makeDirs(m_dir / "survey/index");
    testenv::writeFile(m_dir / "survey/index/line1.json", "an earlier index");
    g_edgePoints.assign(2 * 22000000, 0.0f);

    writeIndexFile(m_dir / "survey/line1.vexal");

    EXPECT_EQ(log(), "Failed to create index file " + m_dir / "survey/index/line1.json\n");
    EXPECT_TRUE(g_edgePoints.empty());
    EXPECT_EQ(testenv::readFile(m_dir / "survey/index/line1.json"), "an earlier index");
    EXPECT_EQ(testenv::folderEntries(m_dir / "survey/index"), std::vector<std::string>{"line1.json"});
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});

    g_edgePoints = {1.5f, 2.5f};
    writeIndexFile(m_dir / "survey/line2.vexal");
    EXPECT_EQ(indexValues(m_dir / "survey/index/line2.json"), (std::vector<double>{1.5, 2.5}));
}

namespace {

// Bytes of address space that this process has mapped (VmSize), 0 when unknown.
unsigned long long mappedBytes()
{
    std::istringstream status(testenv::readFile("/proc/self/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.compare(0, 7, "VmSize:") == 0)
            return std::stoull(line.substr(7)) * 1024;
    }
    return 0;
}

// While it lives, no more than `extra` bytes of address space can be mapped beyond
// what is mapped now: memory runs out.
class AddressSpaceLimit
{
public:
    explicit AddressSpaceLimit(unsigned long long extra)
    {
        getrlimit(RLIMIT_AS, &m_old);
        rlimit limit = m_old;
        limit.rlim_cur = rlim_t(mappedBytes() + extra);
        setrlimit(RLIMIT_AS, &limit);
    }
    ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &m_old); }
    AddressSpaceLimit(const AddressSpaceLimit&) = delete;
    AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
    rlimit m_old{};
};

} // namespace

// The document of half a million points takes about 100 MB; with 32 MB left, memory runs
// out while it is built. The index fails alone, in a child process (the limit would
// hold back the rest of the test).
TEST_F(IndexWriterTest, memoryRunningOutWhileTheDocumentIsBuiltFailsThisInputAlone)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's own mappings leave no room for a limit of the address space";
#endif
    testenv::makeDirs(m_dir / "survey/index");
    for (int i = 0; i < 500000; ++i) {
        g_edgePoints.push_back(10.0f + float(i) * 1e-5f);
        g_edgePoints.push_back(59.0f + float(i) * 1e-5f);
    }
    // The process's first list loads Qt's database driver: done before the limit.
    { CUserObjs first(nullptr); }

    const int result = testenv::runInChild([&] {
        {
            AddressSpaceLimit limit(32u << 20);
            writeIndexFile(m_dir / "survey/line1.vexal");
        }
        if (!g_edgePoints.empty())
            return 2;
        // No warning: the file was never to be opened.
        if (!QtMessageCapture::messages().empty())
            return 3;
        g_edgePoints = {1.5f, 2.5f};
        writeIndexFile(m_dir / "survey/line2.vexal");
        return 0;
    });

    EXPECT_EQ(result, 0);
    EXPECT_EQ(log(), "Failed to create index file " + m_dir / "survey/index/line1.json\n" + "Saved index file " +
                         m_dir / "survey/index/line2.json\n");
    EXPECT_EQ(testenv::folderEntries(m_dir / "survey/index"), std::vector<std::string>{"line2.json"});
}

namespace {

// One single-fan ping at `seconds` whose first and last valid soundings lie at the
// given offsets from the ping position; an invalid sounding lies between them.
std::string ping(uint32_t seconds, double latitude, double longitude)
{
    vexal::MrzFields fields;
    fields.seconds = seconds;
    fields.latitude = latitude;
    fields.longitude = longitude;
    fields.soundings = {{0, -0.001f, -0.002f}, {1, 0.5f, 0.5f}, {0, 0.001f, 0.002f}};
    return vexal::buildMrz(fields);
}

// A ping whose soundings are all invalid: no swath edge.
std::string pingWithoutEdges(uint32_t seconds)
{
    vexal::MrzFields fields;
    fields.seconds = seconds;
    fields.latitude = 59.5;
    fields.longitude = 10.25;
    fields.soundings = {{1, 0, 0}, {2, 0, 0}};
    return vexal::buildMrz(fields);
}

// The two edge points of ping(seconds, latitude, longitude), as the loop stores them.
std::vector<float> edges(double latitude, double longitude)
{
    return {static_cast<float>(longitude + static_cast<double>(-0.002f)),
            static_cast<float>(latitude + static_cast<double>(-0.001f)),
            static_cast<float>(longitude + static_cast<double>(0.002f)),
            static_cast<float>(latitude + static_cast<double>(0.001f))};
}

std::vector<float> joined(std::vector<float> a, const std::vector<float>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

} // namespace

TEST(IndexWriterRunTest, folderRunWritesOneIndexPerInputWithEdgePointsAndNoneForTheOthers)
{
    EmulatedDrives drives;
    TempDir work;
    const std::string in = work / "survey";
    testenv::makeDirs(in);
    testenv::makeDirs(work / "out");
    // Samples are taken more than 10 s apart: the ping at 1005 is passed over.
    testenv::writeFile(in + "/a.vexal", ping(1000, 59.5, 10.25) + ping(1005, 59.55, 10.27) + ping(1011, 59.6, 10.3));
    vexal::SpoFields position;
    position.seconds = 1500;
    testenv::writeFile(in + "/b.vexal", pingWithoutEdges(1030) + vexal::buildSpo(position) + pingWithoutEdges(1045));
    testenv::writeFile(in + "/c.vexal", ping(2000, -33.9, 151.2) + ping(2005, -33.95, 151.25));

    const std::string exe = testenv::wendrelExecutable();
    const testenv::ProcessResult result = testenv::runProcess(exe, {in, work / "out", "notrack"}, drives.env());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(testenv::readFile(drives.logPath()),
              "Starting " + exe + "\nGenerating index files only\n" +
                  "Try to read from " + in + "\\a.vexal\nSaved index file " + in + "/index/a.json\n" +
                  "Try to read from " + in + "\\b.vexal\n" +
                  "Try to read from " + in + "\\c.vexal\nSaved index file " + in + "/index/c.json\n");
    EXPECT_EQ(indexValues(in + "/index/a.json"), asWritten(joined(edges(59.5, 10.25), edges(59.6, 10.3))));
    EXPECT_FALSE(testenv::fileExists(in + "/index/b.json"));
    EXPECT_EQ(indexValues(in + "/index/c.json"), asWritten(edges(-33.9, 151.2)));
}

// Damaged pings among good ones: a NaN ping latitude, an infinite edge offset, and a
// latitude that is a finite double but infinite as a float. The index keeps every other
// point and no null, so a GIS reads the whole MultiPoint.
TEST(IndexWriterRunTest, pingsWithPositionsThatAreNotFiniteLeaveTheRestOfTheIndexReadable)
{
    const std::optional<std::string> ogrinfo = testenv::findProgram("ogrinfo");
    ASSERT_TRUE(ogrinfo) << "ogrinfo not found: install Debian's gdal-bin";
    EmulatedDrives drives;
    TempDir work;
    testenv::makeDirs(work / "survey");
    vexal::MrzFields infiniteOffset;
    infiniteOffset.seconds = 1022;
    infiniteOffset.latitude = 59.52;
    infiniteOffset.longitude = 10.26;
    infiniteOffset.soundings = {{0, std::numeric_limits<float>::infinity(), -0.002f}, {0, 0.001f, 0.002f}};
    testenv::writeFile(work / "survey/line1.vexal",
                       ping(1000, 59.5, 10.25) + ping(1011, std::numeric_limits<double>::quiet_NaN(), 10.255) +
                           vexal::buildMrz(infiniteOffset) + ping(1033, 1e39, 10.265) + ping(1044, 59.54, 10.27));

    const std::string exe = testenv::wendrelExecutable();
    const testenv::ProcessResult result =
        testenv::runProcess(exe, {work / "survey/line1.vexal", work.path(), "notrack"}, drives.env());
    ASSERT_EQ(result.exitCode, 0) << result.err;

    const std::string index = work / "survey/index/line1.json";
    const std::vector<float> lastEdgeOfTheInfiniteOne = {static_cast<float>(10.26 + static_cast<double>(0.002f)),
                                                         static_cast<float>(59.52 + static_cast<double>(0.001f))};
    EXPECT_EQ(indexValues(index),
              asWritten(joined(joined(edges(59.5, 10.25), lastEdgeOfTheInfiniteOne), edges(59.54, 10.27))));
    EXPECT_EQ(testenv::readFile(index).find("null"), std::string::npos);

    const testenv::ProcessResult read = testenv::runProcess(*ogrinfo, {"-ro", "-al", index});
    EXPECT_EQ(read.exitCode, 0) << read.err;
    EXPECT_NE(read.out.find("Feature Count: 1\n"), std::string::npos) << read.out;
    const size_t multipoint = read.out.find("  MULTIPOINT (");
    ASSERT_NE(multipoint, std::string::npos) << read.out;
    const std::string geometry = read.out.substr(multipoint, read.out.find('\n', multipoint) - multipoint);
    EXPECT_EQ(std::count(geometry.begin(), geometry.end(), ','), 4) << geometry; // five points
}

TEST(IndexWriterRunTest, inputWithoutEdgePointsGetsNoIndexFolder)
{
    EmulatedDrives drives;
    TempDir work;
    testenv::makeDirs(work / "survey");
    testenv::writeFile(work / "survey/quiet.vexal", pingWithoutEdges(1000) + pingWithoutEdges(1020));

    const std::string exe = testenv::wendrelExecutable();
    const testenv::ProcessResult result =
        testenv::runProcess(exe, {work / "survey/quiet.vexal", work.path(), "notrack"}, drives.env());

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(testenv::readFile(drives.logPath()), "Starting " + exe + "\nGenerating index files only\nTry to read from " +
                                                       work / "survey/quiet.vexal" + "\n");
    EXPECT_FALSE(testenv::fileExists(work / "survey/index"));
}
