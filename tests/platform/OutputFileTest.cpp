// Output files written whole or not at all: what each kind of thing at the path becomes,
// failures part-way (a file-size limit in a child process), a writer killed while it
// writes, and devices and pipes written directly. Every file and link lies in the test's
// own folder; the only devices touched are /dev/null and /dev/full, through links, and
// nothing is ever renamed onto them.

#include "OutputFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using testenv::TempDir;

namespace {

// 20,000 bytes: more than the C runtime buffers, so a write fails within itself.
std::string largeBytes()
{
    std::string bytes;
    for (int i = 0; bytes.size() < 20000; ++i)
        bytes += std::to_string(i) + ",";
    return bytes.substr(0, 20000);
}

const std::string kSmall = "{\n    \"type\": \"FeatureCollection\"\n}\n";

OutputWrite write(const std::string& path, const std::string& bytes)
{
    return writeOutputFile(path, bytes.data(), bytes.size());
}

const char* name(OutputWrite result)
{
    switch (result) {
    case OutputWrite::Written:
        return "Written";
    case OutputWrite::NotOpened:
        return "NotOpened";
    case OutputWrite::NotWritten:
        return "NotWritten";
    }
    return "?";
}

struct TargetCase
{
    const char* name;
    // Makes what stands at {dir}/out/line7.json (and around it) before the write.
    void (*prepare)(const std::string& dir);
    std::string path; // written, relative to {dir}
    OutputWrite result;
    std::string holdsTheBytes;                               // relative to {dir}; empty: none
    std::vector<std::pair<std::string, std::string>> links;  // links that stay, with their text
    std::vector<std::string> outEntries;                     // what {dir}/out then holds
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputTargetTest : public ::testing::TestWithParam<TargetCase>
{
};

} // namespace

TEST_P(OutputTargetTest, pathGetsTheBytesOrKeepsWhatStoodThere)
{
    const TargetCase& c = GetParam();
    TempDir dir;
    testenv::makeDirs(dir / "out");
    c.prepare(dir.path());
    const std::string bytes = largeBytes();

    EXPECT_STREQ(name(write(dir / c.path, bytes)), name(c.result));

    if (!c.holdsTheBytes.empty()) {
        EXPECT_EQ(testenv::readFile(dir / c.holdsTheBytes), bytes);
    }
    for (const auto& link : c.links)
        EXPECT_TRUE(testenv::isLinkTo(dir / link.first, link.second)) << link.first;
    EXPECT_EQ(testenv::folderEntries(dir / "out"), c.outEntries);
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OutputTargetTest,
    ::testing::Values(
        TargetCase{"nothingThere", [](const std::string&) {}, "out/line7.json", OutputWrite::Written,
                   "out/line7.json", {}, {"line7.json"}},
        TargetCase{"earlierFileIsReplaced",
                   [](const std::string& dir) { testenv::writeFile(dir + "/out/line7.json", std::string(30000, 'e')); },
                   "out/line7.json", OutputWrite::Written, "out/line7.json", {}, {"line7.json"}},
        // The link stays; the file it leads to gets the bytes, its folder no leftover.
        TargetCase{"linkToAFileElsewhere",
                   [](const std::string& dir) {
                       testenv::makeDirs(dir + "/data");
                       testenv::writeFile(dir + "/data/line7.json", "earlier");
                       fs::create_symlink("../data/line7.json", dir + "/out/line7.json");
                   },
                   "out/line7.json", OutputWrite::Written, "data/line7.json", {{"out/line7.json", "../data/line7.json"}},
                   {"line7.json"}},
        TargetCase{"linkToALinkToAFile",
                   [](const std::string& dir) {
                       testenv::writeFile(dir + "/out/real.json", "earlier");
                       fs::create_symlink("real.json", dir + "/out/middle");
                       fs::create_symlink("middle", dir + "/out/line7.json");
                   },
                   "out/line7.json", OutputWrite::Written, "out/real.json",
                   {{"out/line7.json", "middle"}, {"out/middle", "real.json"}}, {"line7.json", "middle", "real.json"}},
        TargetCase{"linkToAMissingFileCreatesIt",
                   [](const std::string& dir) { fs::create_symlink("made.json", dir + "/out/line7.json"); },
                   "out/line7.json", OutputWrite::Written, "out/made.json", {{"out/line7.json", "made.json"}},
                   {"line7.json", "made.json"}},
        TargetCase{"folderAtThePath",
                   [](const std::string& dir) { testenv::makeDirs(dir + "/out/line7.json"); }, "out/line7.json",
                   OutputWrite::NotOpened, "", {}, {"line7.json"}},
        TargetCase{"missingFolder", [](const std::string&) {}, "out/gone/line7.json", OutputWrite::NotOpened, "", {}, {}},
        TargetCase{"folderIsARegularFile",
                   [](const std::string& dir) { testenv::writeFile(dir + "/out/index", "not a folder"); },
                   "out/index/line7.json", OutputWrite::NotOpened, "", {}, {"index"}},
        TargetCase{"linksInALoop",
                   [](const std::string& dir) {
                       fs::create_symlink("other", dir + "/out/line7.json");
                       fs::create_symlink("line7.json", dir + "/out/other");
                   },
                   "out/line7.json", OutputWrite::NotOpened, "",
                   {{"out/line7.json", "other"}, {"out/other", "line7.json"}}, {"line7.json", "other"}},
        // Devices are written directly: nothing is put in their place.
        TargetCase{"linkToADeviceThatTakesEverything",
                   [](const std::string& dir) { fs::create_symlink("/dev/null", dir + "/out/line7.json"); },
                   "out/line7.json", OutputWrite::Written, "", {{"out/line7.json", "/dev/null"}}, {"line7.json"}},
        TargetCase{"linkToADeviceThatRefusesEveryWrite",
                   [](const std::string& dir) { fs::create_symlink("/dev/full", dir + "/out/line7.json"); },
                   "out/line7.json", OutputWrite::NotWritten, "", {{"out/line7.json", "/dev/full"}}, {"line7.json"}}),
    [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

namespace {

struct ModeCase
{
    const char* name;
    int earlierMode; // of the file at the path before the write; -1: none there
    mode_t mask;     // the process's file mode creation mask during the write
    unsigned mode;   // of the file at the path afterwards
};

void PrintTo(const ModeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputModeTest : public ::testing::TestWithParam<ModeCase>
{
};

} // namespace

// A replaced file takes the read, write and execute bits of the earlier one, never its
// set-user-ID, set-group-ID or sticky bit; a new file is made as the C runtime makes
// one, 0666 less the mask.
TEST_P(OutputModeTest, fileAtThePathGetsItsModeFromTheEarlierFileOrTheMask)
{
    const ModeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "line7.json";
    if (c.earlierMode >= 0) {
        testenv::writeFile(path, "earlier");
        ASSERT_EQ(chmod(path.c_str(), mode_t(c.earlierMode)), 0);
        struct stat earlier{};
        ASSERT_EQ(stat(path.c_str(), &earlier), 0);
        ASSERT_EQ(earlier.st_mode & 07777, unsigned(c.earlierMode)) << "the host refused the earlier mode";
    }

    const mode_t oldMask = umask(c.mask);
    const OutputWrite result = write(path, kSmall);
    umask(oldMask);

    ASSERT_EQ(result, OutputWrite::Written);
    EXPECT_EQ(testenv::readFile(path), kSmall);
    struct stat written{};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, OutputModeTest,
    ::testing::Values(ModeCase{"earlierReadableByTheGroup", 0640, 022, 0640},
                      ModeCase{"earlierSetUserAndGroupIdOpenToAll", 06777, 022, 0777},
                      ModeCase{"earlierStickyOpenToAll", 01777, 022, 0777},
                      ModeCase{"earlierSetUserIdExecutable", 04755, 022, 0755},
                      ModeCase{"earlierModeHoldsWhateverTheMask", 0604, 077, 0604},
                      ModeCase{"newFileUnderTheUsualMask", -1, 022, 0644},
                      ModeCase{"newFileUnderAMaskForTheOwnerAlone", -1, 077, 0600}),
    [](const ::testing::TestParamInfo<ModeCase>& info) { return std::string(info.param.name); });

TEST(OutputFileTest, pipeAtThePathIsWrittenIntoAndStaysAPipe)
{
    TempDir dir;
    const std::string pipe = dir / "line7.json";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const std::string bytes = largeBytes();
    std::string received;
    std::thread reader([&] { received = testenv::readFile(pipe); });

    const OutputWrite result = write(pipe, bytes);
    reader.join();

    EXPECT_EQ(result, OutputWrite::Written);
    EXPECT_EQ(received, bytes);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(pipe)));
    EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{"line7.json"});
}

namespace {

struct PartWayCase
{
    const char* name;
    bool earlier;
    std::string bytes;
};

void PrintTo(const PartWayCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputFailurePartWayTest : public ::testing::TestWithParam<PartWayCase>
{
};

} // namespace

// A file-size limit makes the disk refuse the bytes past it: within the write for a
// large text, at the flush for one that the C runtime still holds in its buffer.
TEST_P(OutputFailurePartWayTest, failureLeavesTheEarlierFileByteForByteAndNoTemporaryFile)
{
    const PartWayCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "line7.json";
    const std::string earlier(5000, 'e');
    if (c.earlier)
        testenv::writeFile(path, earlier);

    const int result = testenv::runInChild([&] {
        testenv::FileSizeLimit limit(16);
        return static_cast<int>(write(path, c.bytes));
    });

    EXPECT_EQ(result, static_cast<int>(OutputWrite::NotWritten));
    if (c.earlier) {
        EXPECT_EQ(testenv::readFile(path), earlier);
        EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{"line7.json"});
    } else {
        EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    PartWay, OutputFailurePartWayTest,
    ::testing::Values(PartWayCase{"inTheWriteOverAnEarlierFile", true, largeBytes()},
                      PartWayCase{"inTheWriteWithNoEarlierFile", false, largeBytes()},
                      PartWayCase{"atTheFlushOverAnEarlierFile", true, kSmall},
                      PartWayCase{"atTheFlushWithNoEarlierFile", false, kSmall}),
    [](const ::testing::TestParamInfo<PartWayCase>& info) { return std::string(info.param.name); });

TEST(OutputFileTest, noFreeFileDescriptorLeavesTheEarlierFileAndCreatesNothing)
{
    TempDir dir;
    const std::string path = dir / "line7.json";
    testenv::writeFile(path, "earlier");

    const int result = testenv::runInChild([&] {
        testenv::NoFreeFileDescriptors none;
        return static_cast<int>(write(path, kSmall));
    });

    EXPECT_EQ(result, static_cast<int>(OutputWrite::NotOpened));
    EXPECT_EQ(testenv::readFile(path), "earlier");
    EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{"line7.json"});
}

// A writer killed while it writes (here by SIGXFSZ, left at its default) leaves the
// earlier file whole and its temporary file behind, under a name that no reader of the
// tool's files takes for one of them.
TEST(OutputFileTest, writerKilledWhileWritingLeavesTheEarlierFileAndANameOfNoOutputKind)
{
    TempDir dir;
    const std::string path = dir / "line7.json";
    const std::string earlier(5000, 'e');
    testenv::writeFile(path, earlier);

    const int result = testenv::runInChild([&] {
        testenv::FileSizeLimit limit(16);
        std::signal(SIGXFSZ, SIG_DFL);
        return static_cast<int>(write(path, largeBytes()));
    });

    EXPECT_EQ(result, -1);
    EXPECT_EQ(testenv::readFile(path), earlier);
    const std::vector<std::string> entries = testenv::folderEntries(dir.path());
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1], "line7.json");
    const QStringList outputKinds = {"*.vexal", "*.json", "*.shipstrack"};
    EXPECT_EQ(QDir(QString::fromStdString(dir.path()), "", QDir::Name, QDir::AllEntries | QDir::Hidden)
                  .entryList(outputKinds),
              QStringList{"line7.json"})
        << entries[0];
}
