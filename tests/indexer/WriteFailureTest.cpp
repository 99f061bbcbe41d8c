// Index and track files that cannot be written: each writer, with and without a file
// from an earlier run at its path, failing when the file is opened (a folder that lets
// no file be made, an earlier file that may not be written), part-way through the write
// (a file-size limit below the file's size), at the flush of what the C runtime still
// holds (a file smaller than its buffer, larger than the limit), or at the rename onto
// the earlier file (a shared folder whose sticky bit keeps others' files, a mount point
// at the path). The writer runs in a child process, so that the limits touch nothing
// else; the child checks the run's state, this process the files and the log. Then the
// whole run, as the executable makes it, over an index that passes the file-size limit,
// goes into a FIFO whose reader leaves, or meets a call that the system fails (through
// a preloaded library, FailingCalls.c): that input fails alone. Last, the runs where a
// temporary name is taken or an access list cannot be carried over, which still save.

#include "AccessList.h"
#include "DatagramBuilder.h"
#include "FailingCalls.h"
#include "IndexWriter.h"
#include "QtMessageCapture.h"
#include "RunState.h"
#include "RunStateReset.h"
#include "TestEnvironment.h"
#include "TrackFileReader.h"
#include "TrackWriter.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using testenv::TempDir;

namespace {

enum class Writer { Index, Track };
enum class Stage { Open, Write, Flush, RenameInAStickyFolder, RenameOntoAMountPoint };

const char* stageName(Stage stage)
{
    switch (stage) {
    case Stage::Open:
        return "AtOpen";
    case Stage::Write:
        return "InTheWrite";
    case Stage::Flush:
        return "AtTheFlush";
    case Stage::RenameInAStickyFolder:
        return "AtTheRenameInAStickyFolder";
    case Stage::RenameOntoAMountPoint:
        return "AtTheRenameOntoAMountPoint";
    }
    return "";
}

bool atTheRename(Stage stage)
{
    return stage == Stage::RenameInAStickyFolder || stage == Stage::RenameOntoAMountPoint;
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

// The child's answer when the host cannot make the stage's failure.
constexpr int kCannotFail = 77;

// A folder of mode 1777 (a shared folder): anyone may make a file there, but only the
// owner of a file may rename another onto it. The child acts as "nobody", the earlier
// file being root's.
class StickyFolder
{
public:
    explicit StickyFolder(const std::string& folder) : m_folder(folder)
    {
        if (chmod(folder.c_str(), 01777) != 0)
            throw std::runtime_error("cannot make " + folder + " sticky");
        m_nobody.emplace();
    }
    ~StickyFolder()
    {
        m_nobody.reset();
        chmod(m_folder.c_str(), 0755);
    }

private:
    std::string m_folder;
    std::optional<testenv::ActingAsNobody> m_nobody;
};

// The earlier file bound onto itself in a mount namespace of the child's own: a mount
// point, which no rename may replace (EBUSY), while it reads and writes as before.
class MountPoint
{
public:
    explicit MountPoint(const std::string& path) : m_path(path)
    {
        m_made = unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                 mount(path.c_str(), path.c_str(), nullptr, MS_BIND, nullptr) == 0;
    }
    ~MountPoint()
    {
        if (m_made)
            umount2(m_path.c_str(), MNT_DETACH);
    }
    bool made() const { return m_made; }

private:
    std::string m_path;
    bool m_made = false;
};

// The failure of the stage for the file `name` in `folder`, in force while the object
// lives; `made` false when the host cannot make it.
struct StageFailure
{
    StageFailure(Stage stage, const std::string& folder, const std::string& name)
    {
        if (stage == Stage::Open)
            unwritable = std::make_unique<testenv::UnwritableFolder>(folder);
        else if (stage == Stage::RenameInAStickyFolder)
            sticky = std::make_unique<StickyFolder>(folder);
        else if (stage == Stage::RenameOntoAMountPoint)
            mountPoint = std::make_unique<MountPoint>(folder + "/" + name);
        else
            sizeLimit = std::make_unique<testenv::FileSizeLimit>(kFileSizeLimit);
    }
    bool made() const { return !mountPoint || mountPoint->made(); }

    std::unique_ptr<testenv::UnwritableFolder> unwritable;
    std::unique_ptr<StickyFolder> sticky;
    std::unique_ptr<MountPoint> mountPoint;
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
// written is replaced even where the folder lets no new file be made. Before a refused
// rename anyone may write it, so that only the rename can fail.
void writeEarlier(const std::string& path, Stage stage)
{
    namespace fs = std::filesystem;
    testenv::writeFile(path, kEarlier);
    if (stage == Stage::Open)
        fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    if (atTheRename(stage))
        fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                  fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
}

// Why the host could not make the stage's failure.
const char* cannotFail(Stage stage)
{
    if (stage == Stage::RenameInAStickyFolder)
        return "a sticky folder refuses the rename only to another user than the earlier file's owner: "
               "run as root, so that the writer can act as nobody";
    return "binding a file onto itself needs the right to make mount namespaces (root, CAP_SYS_ADMIN)";
}

} // namespace

TEST_P(WriteFailureTest, failedWriteIsLoggedAndLeavesWhatWasAtThePathAndNoTemporaryFile)
{
    const auto [writer, earlier, stage] = GetParam();
    if (stage == Stage::RenameInAStickyFolder && geteuid() != 0)
        GTEST_SKIP() << cannotFail(stage);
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
                StageFailure failure(stage, folder, name);
                if (!failure.made())
                    return kCannotFail;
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
        if (result == kCannotFail)
            GTEST_SKIP() << cannotFail(stage);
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
                StageFailure failure(stage, folder, name);
                if (!failure.made())
                    return kCannotFail;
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
        if (result == kCannotFail)
            GTEST_SKIP() << cannotFail(stage);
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
                       ::testing::Values(Stage::Open, Stage::Write, Stage::Flush)),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return caseName(info.param); });

// Only a rename onto an earlier file can be refused.
INSTANTIATE_TEST_SUITE_P(
    RefusedRenames, WriteFailureTest,
    ::testing::Combine(::testing::Values(Writer::Index, Writer::Track), ::testing::Values(true),
                       ::testing::Values(Stage::RenameInAStickyFolder, Stage::RenameOntoAMountPoint)),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return caseName(info.param); });

namespace {

struct RunFailureCase
{
    const char* name;
    bool fifo;                          // a FIFO at the first index path, else an earlier index
    unsigned long long fileSizeLimit;   // 0: none
    std::string failingCall;            // a call that fails on the first index's new file; empty: none
    std::string err;                    // standard error
};

void PrintTo(const RunFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunWriteFailureTest : public ::testing::TestWithParam<RunFailureCase>
{
};

} // namespace

// The first input's index (2,000 edge points, about 260 kB of text) cannot be written:
// it passes the file-size limit, or its FIFO's reader goes after one read, more than a
// pipe holds being left (the executable starts with SIGXFSZ and SIGPIPE at their
// default, which would end it there), or the system fails the transfer of its new file
// to the disk, the close, or the stream on its descriptor (for want of memory). The
// failure is logged, what stood at the path stays, no new file is left beside it, and
// the second input's small index and track (under the limit) are saved.
TEST_P(RunWriteFailureTest, writeThatASignalWouldEndFailsThatInputAloneAndTheRunGoesOn)
{
    const RunFailureCase& c = GetParam();
    testenv::EmulatedDrives drives;
    TempDir work;
    const std::string in = work / "survey";
    const std::string out = work / "out";
    testenv::makeDirs(in + "/index");
    testenv::makeDirs(out);
    std::string first;
    for (uint32_t i = 0; i < 1000; ++i)
        vexal::appendMrz(first, vexal::twoEdgePing(1000 + 20 * i));
    testenv::writeFile(in + "/line1.vexal", first);
    testenv::writeFile(in + "/line2.vexal", vexal::smallSurvey(30000));

    const std::string firstIndex = in + "/index/line1.json";
    std::thread reader;
    if (c.fifo) {
        ASSERT_EQ(mkfifo(firstIndex.c_str(), 0644), 0);
        reader = std::thread([&] {
            const int fd = open(firstIndex.c_str(), O_RDONLY);
            char buffer[4096];
            if (fd >= 0 && read(fd, buffer, sizeof buffer) >= 0)
                close(fd);
        });
    } else {
        testenv::writeFile(firstIndex, kEarlier);
    }

    const testenv::EnvChanges env =
        c.failingCall.empty() ? drives.env() : testenv::failingCall(drives.env(), c.failingCall, "/index/.wendrel-");
    const testenv::ProcessResult result =
        testenv::runProcess(testenv::wendrelExecutable(), {in, out}, env, std::string(),
                            c.fileSizeLimit == 0 ? std::nullopt : std::optional<unsigned long long>(c.fileSizeLimit));
    if (c.fifo) {
        // A run that never opened the FIFO has left the reader waiting for a writer.
        const int release = open(firstIndex.c_str(), O_WRONLY | O_NONBLOCK);
        if (release >= 0)
            close(release);
        reader.join();
    }

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, c.err);
    const std::string exe = testenv::wendrelExecutable();
    EXPECT_EQ(testenv::readFile(drives.logPath()),
              "Starting " + exe + "\nTry to read from " + in + "\\line1.vexal\nFailed to create index file " +
                  firstIndex + "\nTry to read from " + in + "\\line2.vexal\nSaved index file " + in +
                  "/index/line2.json\nSaved track file " + out + "\\tracks\\line2.shipstrack\n");
    if (c.fifo)
        EXPECT_TRUE(std::filesystem::is_fifo(std::filesystem::symlink_status(firstIndex)));
    else
        EXPECT_EQ(testenv::readFile(firstIndex), kEarlier);
    EXPECT_EQ(testenv::folderEntries(in + "/index"), (std::vector<std::string>{"line1.json", "line2.json"}));
    // The second input's one ping: one feature of two edge points.
    const QJsonArray features =
        QJsonDocument::fromJson(QByteArray::fromStdString(testenv::readFile(in + "/index/line2.json")))
            .object()
            .value("features")
            .toArray();
    ASSERT_EQ(features.size(), 1);
    EXPECT_EQ(features.at(0).toObject().value("geometry").toObject().value("coordinates").toArray().size(), 2);
    trackfile::Track track;
    ASSERT_TRUE(trackfile::read(testenv::readFile(out + "/tracks/line2.shipstrack"), &track));
    EXPECT_EQ(track.records.size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    Signals, RunWriteFailureTest,
    ::testing::Values(RunFailureCase{"indexPastTheFileSizeLimit", false, 8192, "", ""},
                      RunFailureCase{"indexIntoAFifoWhoseReaderLeaves", true, 0, "", ""},
                      RunFailureCase{"transferOfTheIndexToTheDiskFails", false, 0, "fsync", ""},
                      RunFailureCase{"closeOfTheIndexFails", false, 0, "fclose", ""},
                      // The new file is made, then cannot be written: Qt's warning for an
                      // index that cannot be opened.
                      RunFailureCase{"streamOnTheIndexCannotBeMade", false, 0, "fdopen", "Couldn't open save file.\n"}),
    [](const ::testing::TestParamInfo<RunFailureCase>& info) { return std::string(info.param.name); });

namespace {

// One input file indexed by the executable with "notrack", in a survey folder of its own.
struct OneIndexRun
{
    OneIndexRun()
    {
        testenv::makeDirs(in + "/index");
        testenv::writeFile(in + "/line1.vexal", vexal::smallSurvey(30000));
    }
    testenv::ProcessResult run(const testenv::EnvChanges& env) const
    {
        return testenv::runProcess(testenv::wendrelExecutable(), {in + "/line1.vexal", work / "out", "notrack"}, env);
    }
    // The log of a run that saved the index.
    std::string savedLog() const
    {
        return "Starting " + testenv::wendrelExecutable() + "\nGenerating index files only\nTry to read from " + in +
               "/line1.vexal\nSaved index file " + index + "\n";
    }

    testenv::EmulatedDrives drives;
    TempDir work;
    const std::string in = work / "survey";
    const std::string index = in + "/index/line1.json";
};

} // namespace

// Another file holds the name that the first index's new file would take (one left by
// an earlier process of the same id): the name is passed over, that file stays as it
// was, and the index is saved under a name of its own.
TEST(RunTemporaryNameTest, nameTakenByAnotherFileIsPassedOverAndThatFileLeftAlone)
{
    const OneIndexRun run;
    testenv::EnvChanges env = run.drives.env();
    env.push_back({"WENDREL_TEST_TAKE_TEMPORARY_IN", run.in + "/index"});

    const testenv::ProcessResult result = run.run(testenv::withFailingCalls(env));

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(testenv::readFile(run.drives.logPath()), run.savedLog());
    const std::vector<std::string> entries = testenv::folderEntries(run.in + "/index");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].rfind(".wendrel-", 0), 0u) << entries[0];
    EXPECT_EQ(testenv::readFile(run.in + "/index/" + entries[0]), "taken by another file\n");
    EXPECT_EQ(entries[1], "line1.json");
    EXPECT_NE(testenv::readFile(run.index).find("MultiPoint"), std::string::npos);
}

namespace {

struct AccessListFailureCase
{
    const char* name;
    std::string failingCall;
    std::string onPath; // a part of the path of the file it fails on
};

void PrintTo(const AccessListFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunAccessListFailureTest : public ::testing::TestWithParam<AccessListFailureCase>
{
};

} // namespace

// The earlier index grants user 65534 reading through its access list (mode 0640, its
// owning group nothing). Where that list cannot be read from it, or not set on the new
// file, the new index is still saved, open to its owner alone: no one gains access,
// and the list's user loses it.
TEST_P(RunAccessListFailureTest, listNotCarriedOverLeavesTheIndexToItsOwnerAlone)
{
    const AccessListFailureCase& c = GetParam();
    const OneIndexRun run;
    testenv::writeFile(run.index, kEarlier);
    ASSERT_EQ(chmod(run.index.c_str(), 0640), 0);
    if (!acl::set(run.index, acl::list({{acl::kOwner, 6},
                                        {acl::kUser, 4, 65534},
                                        {acl::kOwningGroup, 0},
                                        {acl::kMask, 4},
                                        {acl::kOthers, 0}})))
        GTEST_SKIP() << "the temporary folder's file system holds no access lists";

    const testenv::ProcessResult result = run.run(testenv::failingCall(run.drives.env(), c.failingCall, c.onPath));

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(testenv::readFile(run.drives.logPath()), run.savedLog());
    EXPECT_NE(testenv::readFile(run.index), kEarlier);
    struct stat written{};
    ASSERT_EQ(stat(run.index.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0600u);
    EXPECT_EQ(acl::read(run.index), "");
    EXPECT_EQ(testenv::folderEntries(run.in + "/index"), std::vector<std::string>{"line1.json"});
}

INSTANTIATE_TEST_SUITE_P(
    AccessLists, RunAccessListFailureTest,
    ::testing::Values(AccessListFailureCase{"earlierListCannotBeRead", "fgetxattr", "/index/line1.json"},
                      AccessListFailureCase{"listCannotBeSetOnTheNewFile", "fsetxattr", "/index/.wendrel-"}),
    [](const ::testing::TestParamInfo<AccessListFailureCase>& info) { return std::string(info.param.name); });
