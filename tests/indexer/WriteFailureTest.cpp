// Index and track files that cannot be written: each writer, with and without a file
// from an earlier run at its path, failing when the file is opened (a folder that lets
// no file be made, an earlier file that may not be written), part-way through the write
// (a file-size limit below the file's size), or when the close flushes what the C
// runtime still holds (a file smaller than its buffer, larger than the limit). The
// writer runs in a child process, so that the limits touch nothing else; the child
// checks the run's state, this process the files and the log.

#include "IndexWriter.h"
#include "QtMessageCapture.h"
#include "RunState.h"
#include "RunStateReset.h"
#include "TestEnvironment.h"
#include "TrackFileReader.h"
#include "TrackWriter.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using testenv::TempDir;

namespace {

enum class Writer { Index, Track };
enum class Stage { Open, Write, Close };

const char* stageName(Stage stage)
{
    switch (stage) {
    case Stage::Open:
        return "AtOpen";
    case Stage::Write:
        return "InTheWrite";
    case Stage::Close:
        return "AtClose";
    }
    return "";
}

using FailureCase = std::tuple<Writer, bool, Stage>; // writer, earlier file present, stage

std::string caseName(const FailureCase& c)
{
    return std::string(std::get<0>(c) == Writer::Index ? "index" : "track") +
           (std::get<1>(c) ? "OverAnEarlierFile" : "WithNoEarlierFile") + stageName(std::get<2>(c));
}

// Writes past 256 bytes fail: more than the log's failure line, less than any file
// written here.
constexpr unsigned long long kFileSizeLimit = 256;

// The failure of the stage for a file in `folder`, in force while the object lives.
struct StageFailure
{
    StageFailure(Stage stage, const std::string& folder)
    {
        if (stage == Stage::Open)
            unwritable = std::make_unique<testenv::UnwritableFolder>(folder);
        else
            sizeLimit = std::make_unique<testenv::FileSizeLimit>(kFileSizeLimit);
    }
    std::unique_ptr<testenv::UnwritableFolder> unwritable;
    std::unique_ptr<testenv::FileSizeLimit> sizeLimit;
};

// Powers of two, so that positions convert without rounding (as in TrackWriterTest).
constexpr double kCmPerDegLat = 8388608.0;
constexpr double kCmPerDegLon = 4194304.0;

// Position i of a zigzag northward, 1000 cm apart and alternately 2000 cm east: the
// simplification keeps every one.
void addZigzagPosition(int i)
{
    tagPosInfo record;
    record.timeMs = 1000 * int64_t(i);
    record.latitude = 59.5 + i * 1000 / kCmPerDegLat;
    record.longitude = 10.25 + (i % 2) * 2000 / kCmPerDegLon;
    record.speed = 250;
    record.course = 0;
    g_shipPositions.push_back(record);
}

class WriteFailureTest : public ::testing::TestWithParam<FailureCase>
{
protected:
    WriteFailureTest()
    {
        m_drives.useInThisProcess();
        // Open to others: the writers may act as another user (UnwritableFolder).
        std::filesystem::permissions(m_dir.path(), std::filesystem::perms::others_exec,
                                     std::filesystem::perm_options::add);
        testenv::resetRunState();
        g_cmPerDegLat = kCmPerDegLat;
        g_cmPerDegLon = kCmPerDegLon;
        g_log.open(m_dir / "Wendrel.log", std::ios::out | std::ios::trunc);
    }
    ~WriteFailureTest() override { testenv::resetRunState(); }

    testenv::EmulatedDrives m_drives{false};
    TempDir m_dir;
    QtMessageCapture m_capture;
};

const std::string kEarlier = "what an earlier run wrote\n";

// The earlier file, read-only when the failure is at the open: a file that may be
// written is replaced even where the folder lets no new file be made.
void writeEarlier(const std::string& path, Stage stage)
{
    testenv::writeFile(path, kEarlier);
    if (stage == Stage::Open)
        std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                               std::filesystem::perms::others_read);
}

} // namespace

TEST_P(WriteFailureTest, failedWriteIsLoggedAndLeavesWhatWasAtThePathAndNoTemporaryFile)
{
    const auto [writer, earlier, stage] = GetParam();
    const bool large = stage == Stage::Write;
    std::string folder, name, logged;
    int result = 0;

    if (writer == Writer::Index) {
        folder = m_dir / "survey/index";
        name = "line1.json";
        logged = "Failed to create index file " + folder + "/" + name + "\n";
        testenv::makeDirs(folder);
        if (earlier)
            writeEarlier(folder + "/" + name, stage);
        // One point: about 400 bytes of text; 200 points: about 26 kB.
        for (int i = 0; i < (large ? 200 : 1); ++i) {
            g_edgePoints.push_back(10.5f + float(i) * 0.001f);
            g_edgePoints.push_back(59.25f);
        }
        const std::string input = m_dir / "survey/line1.vexal";
        result = testenv::runInChild([&] {
            {
                StageFailure failure(stage, folder);
                writeIndexFile(input);
            }
            if (!g_edgePoints.empty())
                return 2;
            // Qt's warning belongs to a file that cannot be opened.
            const std::vector<QtMessageCapture::Message> expected =
                stage == Stage::Open ? std::vector<QtMessageCapture::Message>{{QtWarningMsg, "Couldn't open save file."}}
                                     : std::vector<QtMessageCapture::Message>{};
            return QtMessageCapture::messages() == expected ? 0 : 3;
        });
    } else {
        const std::string out = m_dir / "out";
        folder = out + "/tracks";
        name = "line7.shipstrack";
        logged = "Failed to create trackfile " + out + "\\tracks\\line7.shipstrack\n" + "Saved track file " + out +
                 "\\tracks\\line8.shipstrack\n";
        testenv::makeDirs(folder);
        if (earlier)
            writeEarlier(folder + "/" + name, stage);
        // 20 positions: 336 bytes; 1000: 16 kB.
        const int positions = large ? 1000 : 20;
        for (int i = 0; i < positions; ++i)
            addZigzagPosition(i);
        result = testenv::runInChild([&] {
            {
                StageFailure failure(stage, folder);
                if (writeTrackFile(QString("D:\\survey\\line7.vexal"), out.c_str()) != -1)
                    return 2;
            }
            if (g_shipPositions.size() != size_t(positions))
                return 3;
            // The next input file's positions join behind the kept ones.
            addZigzagPosition(positions);
            addZigzagPosition(positions + 1);
            return writeTrackFile(QString("D:\\survey\\line8.vexal"), out.c_str()) == 0 ? 0 : 4;
        });
        trackfile::Track next;
        ASSERT_TRUE(trackfile::read(testenv::readFile(folder + "/line8.shipstrack"), &next));
        EXPECT_EQ(next.records.size(), size_t(positions + 2));
    }

    EXPECT_EQ(result, 0) << "the child's check of the run's state";
    EXPECT_EQ(testenv::readFile(m_dir / "Wendrel.log"), logged);
    std::vector<std::string> expected;
    if (earlier) {
        EXPECT_EQ(testenv::readFile(folder + "/" + name), kEarlier);
        expected.push_back(name);
    }
    if (writer == Writer::Track)
        expected.push_back("line8.shipstrack");
    EXPECT_EQ(testenv::folderEntries(folder), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, WriteFailureTest,
    ::testing::Combine(::testing::Values(Writer::Index, Writer::Track), ::testing::Bool(),
                       ::testing::Values(Stage::Open, Stage::Write, Stage::Close)),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return caseName(info.param); });
