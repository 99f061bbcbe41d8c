// Output files written whole or not at all: what each kind of thing at the path becomes,
// the bits, owner, group and access list a replaced file keeps, failures part-way (a
// file-size limit in a child process), a writer killed while it writes, and devices and
// pipes written directly, also behind links. Every file and link lies in the test's own
// folder; the only devices touched are /dev/null and /dev/full, through links, and
// nothing is ever renamed onto them.

#include "AccessList.h"
#include "OutputFile.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <grp.h>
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

namespace {

// Who writes: root, or the user "nobody" with no group but its own, or also in the
// group 4321.
enum class Writer { Root, Nobody, NobodyInGroup4321 };

constexpr unsigned kNobody = 65534;
constexpr unsigned kSurveyGroup = 4321;

struct AccessCase
{
    const char* name;
    unsigned owner, group, mode; // of the earlier file
    std::string list;            // its access list; empty: none
    std::string folderDefault;   // the folder's default access list; empty: none
    Writer writer;
    unsigned newOwner, newGroup, newMode;
    std::string newList;         // empty: none
};

void PrintTo(const AccessCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputAccessTest : public ::testing::TestWithParam<AccessCase>
{
};

void actAs(Writer writer)
{
    if (writer == Writer::Root)
        return;
    const gid_t groups[] = {kSurveyGroup};
    if (setgroups(writer == Writer::NobodyInGroup4321 ? 1 : 0, groups) != 0 || setegid(kNobody) != 0 ||
        seteuid(kNobody) != 0)
        throw std::runtime_error("cannot act as nobody");
}

using acl::kMask;
using acl::kOthers;
using acl::kOwner;
using acl::kOwningGroup;
using acl::kUser;

// Nobody may read the earlier file; its owning group nothing: shown as -rw-r-----+.
const std::string kNobodyMayRead =
    acl::list({{kOwner, 6}, {kUser, 4, kNobody}, {kOwningGroup, 0}, {kMask, 4}, {kOthers, 0}});

} // namespace

// A replaced file keeps the earlier one's owner, group, bits and access list as far as
// the writer may give them; what it cannot keep grants no one more than before.
TEST_P(OutputAccessTest, replacedFileKeepsWhoMayUseItAndGrantsNoOneMore)
{
    const AccessCase& c = GetParam();
    if (geteuid() != 0)
        GTEST_SKIP() << "files of other owners and groups are made by root alone: run as root";
    TempDir dir;
    const std::string folder = dir / "out";
    const std::string path = folder + "/line7.json";
    testenv::makeDirs(folder);
    // Open to the writer, whoever it is.
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
    testenv::writeFile(path, "earlier");
    ASSERT_EQ(chown(path.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod(path.c_str(), c.mode), 0);
    if (!c.list.empty() && !acl::set(path, c.list))
        GTEST_SKIP() << "the temporary folder's file system holds no access lists";
    if (!c.folderDefault.empty() && !acl::set(folder, c.folderDefault, acl::kDefault))
        GTEST_SKIP() << "the temporary folder's file system holds no default access lists";

    const int result = testenv::runInChild([&] {
        umask(022);
        actAs(c.writer);
        return static_cast<int>(write(path, kSmall));
    });

    ASSERT_EQ(result, static_cast<int>(OutputWrite::Written));
    EXPECT_EQ(testenv::readFile(path), kSmall);
    struct stat written{};
    ASSERT_EQ(stat(path.c_str(), &written), 0);
    EXPECT_EQ(written.st_uid, c.newOwner);
    EXPECT_EQ(written.st_gid, c.newGroup);
    EXPECT_EQ(written.st_mode & 07777, c.newMode);
    EXPECT_EQ(acl::read(path), c.newList);
    EXPECT_EQ(testenv::folderEntries(folder), std::vector<std::string>{"line7.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Access, OutputAccessTest,
    ::testing::Values(
        AccessCase{"rootKeepsOwnerAndGroup", kNobody, kSurveyGroup, 0644, "", "", Writer::Root, kNobody,
                   kSurveyGroup, 0644, ""},
        AccessCase{"userInTheGroupKeepsIt", kNobody, kSurveyGroup, 0640, "", "", Writer::NobodyInGroup4321,
                   kNobody, kSurveyGroup, 0640, ""},
        AccessCase{"groupNotKeptGrantsNoMoreThanNothingToOthers", kNobody, kSurveyGroup, 0640, "", "",
                   Writer::Nobody, kNobody, kNobody, 0600, ""},
        AccessCase{"groupNotKeptGrantsNoMoreThanReadingToOthers", kNobody, kSurveyGroup, 0664, "", "",
                   Writer::Nobody, kNobody, kNobody, 0644, ""},
        AccessCase{"accessListKept", 0, 0, 0640, kNobodyMayRead, "", Writer::Root, 0, 0, 0640, kNobodyMayRead},
        // Nobody may write root's file through the list, so it writes; the file
        // becomes its own, in its own group, which gets no more than the others.
        AccessCase{"accessListKeptWhereTheGroupIsNotOwningGroupGrantsNoMoreThanOthers", 0, kSurveyGroup, 0660,
                   acl::list({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 4}, {kMask, 6}, {kOthers, 0}}), "",
                   Writer::Nobody, kNobody, kNobody, 0660,
                   acl::list({{kOwner, 6}, {kUser, 6, kNobody}, {kOwningGroup, 0}, {kMask, 6}, {kOthers, 0}})},
        // The folder's default would give nobody read access through the mask 0640
        // sets; the earlier file gave it none.
        AccessCase{"folderDefaultListIsNotAddedToAFileThatHadNone", 0, 0, 0640, "",
                   acl::list({{kOwner, 7}, {kUser, 7, kNobody}, {kOwningGroup, 5}, {kMask, 7}, {kOthers, 0}}),
                   Writer::Root, 0, 0, 0640, ""}),
    [](const ::testing::TestParamInfo<AccessCase>& info) { return std::string(info.param.name); });

namespace {

struct PipeCase
{
    const char* name;
    // Makes {dir}/line7.json lead to a pipe and gives the path that the reader opens.
    std::string (*prepare)(const std::string& dir, int pipeEnds[2]);
};

void PrintTo(const PipeCase& c, std::ostream* os)
{
    *os << c.name;
}

class OutputPipeTest : public ::testing::TestWithParam<PipeCase>
{
};

} // namespace

// A pipe gets the bytes through the path, and what stands at the path stays.
TEST_P(OutputPipeTest, pipeAtTheEndOfThePathIsWrittenIntoAndStaysWhatItWas)
{
    const PipeCase& c = GetParam();
    TempDir dir;
    const std::string path = dir / "line7.json";
    int pipeEnds[2] = {-1, -1};
    const std::string readFrom = c.prepare(dir.path(), pipeEnds);
    const fs::file_status before = fs::symlink_status(path);
    const std::string bytes = largeBytes();
    std::string received;
    std::thread reader([&] { received = testenv::readFile(readFrom); });

    const OutputWrite result = write(path, bytes);
    if (pipeEnds[1] >= 0)
        close(pipeEnds[1]);
    reader.join();
    if (pipeEnds[0] >= 0)
        close(pipeEnds[0]);

    EXPECT_EQ(result, OutputWrite::Written);
    EXPECT_EQ(received, bytes);
    EXPECT_EQ(fs::symlink_status(path).type(), before.type());
    EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{"line7.json"});
}

INSTANTIATE_TEST_SUITE_P(
    Pipes, OutputPipeTest,
    ::testing::Values(PipeCase{"fifoAtThePath",
                               [](const std::string& dir, int*) {
                                   const std::string fifo = dir + "/line7.json";
                                   if (mkfifo(fifo.c_str(), 0600) != 0)
                                       throw std::runtime_error("mkfifo failed");
                                   return fifo;
                               }},
                      // As a link to /dev/stdout leads, through /proc/self/fd/1, to the
                      // pipe of a standard output: a pipe that has no path.
                      PipeCase{"linkToAPipeOfThisProcessThatHasNoPath",
                               [](const std::string& dir, int pipeEnds[2]) {
                                   if (pipe(pipeEnds) != 0)
                                       throw std::runtime_error("pipe failed");
                                   fs::create_symlink("/proc/self/fd/" + std::to_string(pipeEnds[1]),
                                                      dir + "/line7.json");
                                   return "/proc/self/fd/" + std::to_string(pipeEnds[0]);
                               }}),
    [](const ::testing::TestParamInfo<PipeCase>& info) { return std::string(info.param.name); });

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
// tool's files takes for one of them, and open to its owner alone: the earlier file's
// readers get its bits only with the whole file.
TEST(OutputFileTest, writerKilledWhileWritingLeavesTheEarlierFileAndANameOfNoOutputKind)
{
    TempDir dir;
    const std::string path = dir / "line7.json";
    const std::string earlier(5000, 'e');
    testenv::writeFile(path, earlier);
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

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
    struct stat left{};
    ASSERT_EQ(stat((dir / entries[0]).c_str(), &left), 0);
    EXPECT_EQ(left.st_mode & 07777, 0600u);
}
