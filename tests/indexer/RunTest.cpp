// The executable as a surveyor runs it: a process with emulated drives of its own,
// checked by its exit code, standard output, the log's bytes and the files it leaves;
// and the surveyor's set-up script, which makes the drives that the tests make.

#include "DatagramBuilder.h"
#include "DriveTree.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

using testenv::EmulatedDrives;
using testenv::ProcessResult;
using testenv::TempDir;
using testenv::replaceAll;
using vexal::smallSurvey;

namespace {

struct RunCase
{
    const char* name;
    std::vector<std::string> inputFiles; // created in {in} with smallSurvey() content
    std::vector<std::string> inputFolders; // sub-folders created in {in}
    std::vector<std::string> args;       // {in} = input folder, {out} = output root
    int exitCode;
    std::string log;                     // exact log bytes; {in}/{out}/{exe} substituted
    std::vector<std::string> present;    // files that must exist afterwards
    std::vector<std::string> absent;     // files that must not exist afterwards
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const RunCase& c, std::ostream* os)
{
    *os << c.name;
}

class RunTableTest : public ::testing::TestWithParam<RunCase>
{
};

std::string substitute(const std::string& text, const std::string& in, const std::string& out, const std::string& exe)
{
    return replaceAll(replaceAll(replaceAll(text, "{in}", in), "{out}", out), "{exe}", exe);
}

} // namespace

TEST_P(RunTableTest, runMatchesItsExpectedLogAndOutputs)
{
    const RunCase& c = GetParam();
    EmulatedDrives drives;
    TempDir work;
    const std::string in = work / "survey";
    const std::string out = work / "out";
    testenv::makeDirs(in);
    testenv::makeDirs(out);
    uint32_t seconds = 1000;
    for (const std::string& name : c.inputFiles) {
        testenv::writeFile(in + "/" + name, smallSurvey(seconds));
        seconds += 100;
    }
    for (const std::string& name : c.inputFolders)
        testenv::makeDirs(in + "/" + name);

    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(substitute(a, in, out, ""));
    const std::string exe = testenv::wendrelExecutable();
    const ProcessResult result = testenv::runProcess(exe, args, drives.env());

    EXPECT_EQ(result.exitCode, c.exitCode);
    EXPECT_EQ(result.out, exe);
    EXPECT_EQ(testenv::readFile(drives.logPath()), substitute(c.log, in, out, exe));
    for (const std::string& p : c.present)
        EXPECT_TRUE(testenv::fileExists(substitute(p, in, out, exe))) << p;
    for (const std::string& p : c.absent)
        EXPECT_FALSE(testenv::fileExists(substitute(p, in, out, exe))) << p;
}

INSTANTIATE_TEST_SUITE_P(
    CommandLine, RunTableTest,
    ::testing::Values(
        RunCase{"fileModeWritesIndexAndTrack", {"line1.vexal"}, {}, {"{in}/line1.vexal", "{out}"}, 0,
                "Starting {exe}\nTry to read from {in}/line1.vexal\nSaved index file {in}/index/line1.json\n"
                "Saved track file {out}\\tracks\\line1.shipstrack\n",
                {"{in}/index/line1.json", "{out}/tracks/line1.shipstrack"}, {}},
        RunCase{"notrackWritesIndexesOnly", {"line1.vexal"}, {}, {"{in}/line1.vexal", "{out}", "notrack"}, 0,
                "Starting {exe}\nGenerating index files only\nTry to read from {in}/line1.vexal\n"
                "Saved index file {in}/index/line1.json\n",
                {"{in}/index/line1.json"}, {"{out}/tracks"}},
        RunCase{"notrackInCapitalsIsIgnored", {"line1.vexal"}, {}, {"{in}/line1.vexal", "{out}", "NOTRACK"}, 0,
                "Starting {exe}\nTry to read from {in}/line1.vexal\nSaved index file {in}/index/line1.json\n"
                "Saved track file {out}\\tracks\\line1.shipstrack\n",
                {"{out}/tracks/line1.shipstrack"}, {}},
        RunCase{"notrackWithACharacterAddedIsIgnored", {"line1.vexal"}, {}, {"{in}/line1.vexal", "{out}", "notracks"}, 0,
                "Starting {exe}\nTry to read from {in}/line1.vexal\nSaved index file {in}/index/line1.json\n"
                "Saved track file {out}\\tracks\\line1.shipstrack\n",
                {"{out}/tracks/line1.shipstrack"}, {}},
        RunCase{"notrackAsThirdOfFourArgumentsIsIgnored", {"line1.vexal"}, {},
                {"{in}/line1.vexal", "{out}", "notrack", "extra"}, 0,
                "Starting {exe}\nTry to read from {in}/line1.vexal\nSaved index file {in}/index/line1.json\n"
                "Saved track file {out}\\tracks\\line1.shipstrack\n",
                {"{out}/tracks/line1.shipstrack"}, {}},
        RunCase{"folderModeListsMatchingEntriesByNameIgnoringCase", {"b.vexal", "A.VEXAL", "c.txt"}, {},
                {"{in}", "{out}", "notrack"}, 0,
                "Starting {exe}\nGenerating index files only\n"
                "Try to read from {in}\\A.VEXAL\nSaved index file {in}/index/A.json\n"
                "Try to read from {in}\\b.vexal\nSaved index file {in}/index/b.json\n",
                {"{in}/index/A.json", "{in}/index/b.json"}, {"{in}/index/c.json"}},
        // Names that start with a dot are listed like the others; such a name's base
        // name is empty.
        RunCase{"folderModeListsNamesStartingWithADot", {".early.vexal", "a.vexal", "B.VEXAL"}, {},
                {"{in}", "{out}", "notrack"}, 0,
                "Starting {exe}\nGenerating index files only\n"
                "Try to read from {in}\\.early.vexal\nSaved index file {in}/index/.json\n"
                "Try to read from {in}\\a.vexal\nSaved index file {in}/index/a.json\n"
                "Try to read from {in}\\B.VEXAL\nSaved index file {in}/index/B.json\n",
                {"{in}/index/.json", "{in}/index/a.json", "{in}/index/B.json"}, {}},
        // No Windows folder holds a name with a backslash: here one would lead into a
        // folder "a". Such an entry is passed over; given by name, it cannot be opened.
        RunCase{"folderModePassesOverNamesHoldingABackslash", {"a\\b.vexal", "c.vexal"}, {}, {"{in}", "{out}", "notrack"},
                0,
                "Starting {exe}\nGenerating index files only\n"
                "Try to read from {in}\\c.vexal\nSaved index file {in}/index/c.json\n",
                {"{in}/index/c.json"}, {"{in}/index/b.json"}},
        RunCase{"nameHoldingABackslashGivenByNameCannotBeOpened", {"a\\b.vexal"}, {}, {"{in}/a\\b.vexal", "{out}"}, 255,
                "Starting {exe}\nTry to read from {in}/a\\b.vexal\nFailed to open file", {}, {"{in}/index"}},
        RunCase{"trailingBackslashGivesTwoBackslashesBeforeEachEntry", {"b.vexal"}, {}, {"{in}\\", "{out}", "notrack"}, 0,
                "Starting {exe}\nGenerating index files only\n"
                "Try to read from {in}\\\\b.vexal\nSaved index file {in}/index/b.json\n",
                {"{in}/index/b.json"}, {}},
        RunCase{"extensionInCapitalsInAFilePathMeansFolderMode", {"line1.VEXAL"}, {}, {"{in}/line1.VEXAL", "{out}"}, 0,
                "Starting {exe}\n", {}, {"{in}/index"}},
        RunCase{"missingInputFolderGivesAnEmptyList", {}, {}, {"{in}/nowhere", "{out}"}, 0, "Starting {exe}\n", {}, {}},
        RunCase{"pathNamingNoFileFailsToOpen", {}, {}, {"{in}/missing.vexal", "{out}"}, 255,
                "Starting {exe}\nTry to read from {in}/missing.vexal\nFailed to open file", {}, {"{in}/index"}},
        RunCase{"secondOfThreeInputsCannotBeOpened", {"a.vexal", "c.vexal"}, {"b.vexal"}, {"{in}", "{out}"}, 255,
                "Starting {exe}\n"
                "Try to read from {in}\\a.vexal\nSaved index file {in}/index/a.json\n"
                "Saved track file {out}\\tracks\\a.shipstrack\n"
                "Try to read from {in}\\b.vexal\nFailed to open file",
                {"{in}/index/a.json", "{out}/tracks/a.shipstrack"}, {"{in}/index/c.json", "{out}/tracks/c.shipstrack"}}),
    [](const ::testing::TestParamInfo<RunCase>& info) { return std::string(info.param.name); });

TEST(RunTest, tooFewArgumentsPrintOnlyTheProgramPathAndLeaveTheOldLog)
{
    EmulatedDrives drives;
    testenv::writeFile(drives.logPath(), "an earlier run\n");
    const std::string exe = testenv::wendrelExecutable();
    for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"only-one"}}) {
        const ProcessResult result = testenv::runProcess(exe, args, drives.env());
        EXPECT_EQ(result.exitCode, 255);
        EXPECT_EQ(result.out, exe);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(testenv::readFile(drives.logPath()), "an earlier run\n");
    }
}

TEST(RunTest, programPathIsWrittenAsGivenWithoutLineEnd)
{
    EmulatedDrives drives;
    TempDir work;
    const ProcessResult result = testenv::runProcessAs(testenv::wendrelExecutable(), "C:\\tools\\wendrel.exe",
                                                       {work / "none", work.path()}, drives.env());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "C:\\tools\\wendrel.exe");
    EXPECT_EQ(testenv::readFile(drives.logPath()), "Starting C:\\tools\\wendrel.exe\n");
}

// A recorder may hand the tool its datagrams through a pipe, which cannot seek: the
// datagrams passed over are read and dropped instead, and the outputs are those of the
// same bytes in a file. A datagram of 1 MiB of a type the tool does not read, in the
// middle of a generated survey, is more than the reader buffers at once.
TEST(RunTest, aPipeAsInputGivesTheOutputsOfTheSameBytesInAFile)
{
    EmulatedDrives drives;
    TempDir work;
    const ProcessResult generated = testenv::runProcess(
        testenv::vexalgenExecutable(), {"--duration", "120", "--beams", "64", work / "generated.vexal"});
    ASSERT_EQ(generated.exitCode, 0) << generated.err;
    std::string bytes = testenv::readFile(work / "generated.vexal");
    // The first datagram boundary after the middle.
    size_t at = 0;
    while (at < bytes.size() / 2) {
        const auto* h = reinterpret_cast<const unsigned char*>(bytes.data() + at);
        at += uint32_t(h[0]) | uint32_t(h[1]) << 8 | uint32_t(h[2]) << 16 | uint32_t(h[3]) << 24;
    }
    ASSERT_LT(at, bytes.size());
    bytes.insert(at, vexal::buildDatagram("#XYZ", 1000, (1 << 20) - 20));

    for (const char* folder : {"file", "pipe", "out-file", "out-pipe"})
        testenv::makeDirs(work / folder);
    testenv::writeFile(work / "file/line.vexal", bytes);
    ASSERT_EQ(mkfifo((work / "pipe/line.vexal").c_str(), 0600), 0);

    const std::string exe = testenv::wendrelExecutable();
    const ProcessResult fromFile = testenv::runProcess(exe, {work / "file/line.vexal", work / "out-file"}, drives.env());
    const std::string fileLog = testenv::readFile(drives.logPath());

    // The writer gives up quietly should the tool stop reading early.
    std::signal(SIGPIPE, SIG_IGN);
    std::thread writer([&] {
        const int fd = ::open((work / "pipe/line.vexal").c_str(), O_WRONLY);
        for (size_t done = 0; fd >= 0 && done < bytes.size();) {
            const ssize_t n = ::write(fd, bytes.data() + done, std::min<size_t>(bytes.size() - done, 50000));
            if (n <= 0)
                break;
            done += size_t(n);
        }
        if (fd >= 0)
            ::close(fd);
    });
    const ProcessResult fromPipe = testenv::runProcess(exe, {work / "pipe/line.vexal", work / "out-pipe"}, drives.env());
    writer.join();

    EXPECT_EQ(fromFile.exitCode, 0);
    EXPECT_EQ(fromPipe.exitCode, 0);
    EXPECT_EQ(replaceAll(replaceAll(testenv::readFile(drives.logPath()), "/pipe/", "/file/"), "out-pipe", "out-file"),
              fileLog);
    const std::string index = testenv::readFile(work / "file/index/line.json");
    const std::string track = testenv::readFile(work / "out-file/tracks/line.shipstrack");
    EXPECT_GT(index.size(), 1000u);
    EXPECT_GE(track.size(), 48u);
    EXPECT_EQ(testenv::readFile(work / "pipe/index/line.json"), index);
    EXPECT_EQ(testenv::readFile(work / "out-pipe/tracks/line.shipstrack"), track);
}

TEST(RunTest, runWithoutALogFolderStillWritesItsOutputs)
{
    EmulatedDrives drives(false); // no c:\temp, no PROJ resources
    TempDir work;
    testenv::makeDirs(work / "survey");
    testenv::writeFile(work / "survey/line1.vexal", smallSurvey());
    const ProcessResult result =
        testenv::runProcess(testenv::wendrelExecutable(), {work / "survey/line1.vexal", work.path()}, drives.env());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(testenv::fileExists(drives.logPath()));
    EXPECT_TRUE(testenv::fileExists(work / "survey/index/line1.json"));
    EXPECT_TRUE(testenv::fileExists(work / "tracks/line1.shipstrack"));
}

namespace {

// Every entry below `root`, links not followed, one line each, sorted: a folder with a
// slash after its path, a link with its text, anything else with its size.
//   {"c/", "c/temp/", "c/ProgramData/Pluvenor/zelnar/proj4/proj.db -> /usr/share/proj/proj.db", ...}
std::vector<std::string> treeListing(const std::string& root)
{
    namespace fs = std::filesystem;
    std::vector<std::string> lines;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
        const std::string path = entry.path().string().substr(root.size() + 1);
        if (entry.is_symlink())
            lines.push_back(path + " -> " + fs::read_symlink(entry.path()).string());
        else if (entry.is_directory())
            lines.push_back(path + "/");
        else
            lines.push_back(path + " " + std::to_string(entry.file_size()) + " bytes");
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

} // namespace

// A user prepares the drives with tools/setup-drives.sh; the tests make theirs in their
// own process (EmulatedDrives, through makeDriveTree). Both must be the same tree: the
// same folders, and links of the same names with the same text.
TEST(RunTest, setUpScriptMakesTheDrivesThatTheTestsMake)
{
    const EmulatedDrives made;
    const EmulatedDrives scripted(false);
    const ProcessResult setup = testenv::runProcess("/bin/bash", {testenv::sourceDir() + "/tools/setup-drives.sh"},
                                                    {{"WENDREL_DRIVES", scripted.root()}});
    ASSERT_EQ(setup.exitCode, 0) << setup.err;

    const std::vector<std::string> tree = treeListing(made.root());
    EXPECT_EQ(treeListing(scripted.root()), tree);
    // Not two trees that lack the same things: the log folder is there, and PROJ's
    // database is reached through its link.
    EXPECT_NE(std::find(tree.begin(), tree.end(), "c/temp/"), tree.end());
    const std::string database = made.drive("c", "ProgramData/Pluvenor/zelnar/proj4/proj.db");
    EXPECT_TRUE(testenv::isLinkTo(database, testenv::projDataFolder() + "/proj.db"));
    EXPECT_TRUE(std::filesystem::is_regular_file(database));
}

namespace {

// One input of line7.day1.vexal, given in one of the forms a user may type.
struct InputFormCase
{
    const char* name;
    std::string survey;            // the host folder that holds line7.day1.vexal
    std::vector<std::string> args; // {work} = the test's folder
    bool inWork;                   // run in {work} instead of this process's working folder
    std::string readFrom;          // the paths the log names
    std::string savedIndex;
    std::string savedTrack;
    std::string indexFile; // where they lie on the host; {drives} = the emulated drives
    std::string trackFile;
};

void PrintTo(const InputFormCase& c, std::ostream* os)
{
    *os << c.name;
}

class InputFormTest : public ::testing::TestWithParam<InputFormCase>
{
};

} // namespace

// The log keeps each path in the form the tool builds it; the files go where the platform
// maps that form.
TEST_P(InputFormTest, logNamesThePathsAsBuiltAndTheFilesLieWhereTheyAreMapped)
{
    const InputFormCase& c = GetParam();
    EmulatedDrives drives;
    TempDir work;
    const auto expand = [&](const std::string& text) {
        return replaceAll(replaceAll(text, "{work}", work.path()), "{drives}", drives.root());
    };
    testenv::makeDirs(expand(c.survey));
    testenv::writeFile(expand(c.survey) + "/line7.day1.vexal", smallSurvey());
    for (const std::string& out : {work / "out", drives.drive("c", "out"), drives.drive("e", "out")})
        testenv::makeDirs(out);
    std::vector<std::string> args;
    for (const std::string& a : c.args)
        args.push_back(expand(a));

    const std::string exe = testenv::wendrelExecutable();
    const ProcessResult result = testenv::runProcess(exe, args, drives.env(), c.inWork ? work.path() : "");

    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(testenv::readFile(drives.logPath()),
              "Starting " + exe + "\nTry to read from " + expand(c.readFrom) + "\nSaved index file " +
                  expand(c.savedIndex) + "\nSaved track file " + expand(c.savedTrack) + "\n");
    EXPECT_TRUE(testenv::fileExists(expand(c.indexFile))) << expand(c.indexFile);
    EXPECT_TRUE(testenv::fileExists(expand(c.trackFile))) << expand(c.trackFile);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, InputFormTest,
    ::testing::Values(
        InputFormCase{"driveFile", "{drives}/d/survey", {"D:\\survey\\line7.day1.vexal", "E:\\out"}, false,
                      "D:\\survey\\line7.day1.vexal", "D:/survey/index/line7.json",
                      "E:\\out\\tracks\\line7.shipstrack", "{drives}/d/survey/index/line7.json",
                      "{drives}/e/out/tracks/line7.shipstrack"},
        InputFormCase{"driveFolder", "{drives}/d/survey", {"D:\\survey", "E:\\out"}, false,
                      "D:\\survey\\line7.day1.vexal", "D:/survey/index/line7.json",
                      "E:\\out\\tracks\\line7.shipstrack", "{drives}/d/survey/index/line7.json",
                      "{drives}/e/out/tracks/line7.shipstrack"},
        InputFormCase{"driveFolderInLowerCaseWithATrailingBackslash", "{drives}/d/survey", {"d:\\survey\\", "e:\\out"},
                      false, "d:\\survey\\\\line7.day1.vexal", "D:/survey/index/line7.json",
                      "e:\\out\\tracks\\line7.shipstrack", "{drives}/d/survey/index/line7.json",
                      "{drives}/e/out/tracks/line7.shipstrack"},
        // Taken from the drive's root: the tool keeps no current folder per drive.
        InputFormCase{"driveRelative", "{drives}/d/survey", {"D:survey\\line7.day1.vexal", "E:out"}, false,
                      "D:survey\\line7.day1.vexal", "D:/survey/index/line7.json", "E:out\\tracks\\line7.shipstrack",
                      "{drives}/d/survey/index/line7.json", "{drives}/e/out/tracks/line7.shipstrack"},
        // ".." stops at the drive's root, for the input as for its index.
        InputFormCase{"driveFileThroughDotSegments", "{drives}/d/survey",
                      {"D:\\survey\\..\\..\\survey\\.\\line7.day1.vexal", "E:\\out"}, false,
                      "D:\\survey\\..\\..\\survey\\.\\line7.day1.vexal", "D:/survey/index/line7.json",
                      "E:\\out\\tracks\\line7.shipstrack", "{drives}/d/survey/index/line7.json",
                      "{drives}/e/out/tracks/line7.shipstrack"},
        InputFormCase{"leadingBackslashIsDriveC", "{drives}/c/survey", {"\\survey\\line7.day1.vexal", "\\out"}, false,
                      "\\survey\\line7.day1.vexal", "C:/survey/index/line7.json", "\\out\\tracks\\line7.shipstrack",
                      "{drives}/c/survey/index/line7.json", "{drives}/c/out/tracks/line7.shipstrack"},
        InputFormCase{"linuxAbsoluteFile", "{work}/survey", {"{work}/survey/line7.day1.vexal", "{work}/out"}, false,
                      "{work}/survey/line7.day1.vexal", "{work}/survey/index/line7.json",
                      "{work}/out\\tracks\\line7.shipstrack", "{work}/survey/index/line7.json",
                      "{work}/out/tracks/line7.shipstrack"},
        InputFormCase{"linuxAbsoluteFolder", "{work}/survey", {"{work}/survey", "{work}/out"}, false,
                      "{work}/survey\\line7.day1.vexal", "{work}/survey/index/line7.json",
                      "{work}/out\\tracks\\line7.shipstrack", "{work}/survey/index/line7.json",
                      "{work}/out/tracks/line7.shipstrack"},
        // The index path is made absolute; the track path keeps the output root as typed.
        InputFormCase{"relativeFolder", "{work}/survey", {"survey", "out"}, true, "survey\\line7.day1.vexal",
                      "{work}/survey/index/line7.json", "out\\tracks\\line7.shipstrack",
                      "{work}/survey/index/line7.json", "{work}/out/tracks/line7.shipstrack"},
        InputFormCase{"relativeFileWithBackslashes", "{work}/survey", {"survey\\line7.day1.vexal", "out"}, true,
                      "survey\\line7.day1.vexal", "{work}/survey/index/line7.json", "out\\tracks\\line7.shipstrack",
                      "{work}/survey/index/line7.json", "{work}/out/tracks/line7.shipstrack"}),
    [](const ::testing::TestParamInfo<InputFormCase>& info) { return std::string(info.param.name); });

// Started with standard error closed, the tool opens no file of its own in its place:
// the log holds its lines alone, not PROJ's complaint about its missing resource folder
// (the drives are not prepared) that goes to standard error.
TEST(RunTest, logOpenedWithStandardErrorClosedHoldsItsOwnLinesAlone)
{
    EmulatedDrives drives(false);
    testenv::makeDirs(drives.drive("c", "temp"));
    TempDir work;
    const std::string in = work / "survey";
    const std::string out = work / "out";
    testenv::makeDirs(in);
    testenv::makeDirs(out);
    testenv::writeFile(in + "/line1.vexal", smallSurvey(1000));
    const std::string exe = testenv::wendrelExecutable();

    const ProcessResult result = testenv::runProcess(
        "/bin/sh", {"-c", "exec \"$0\" \"$@\" 2>&-", exe, in + "/line1.vexal", out}, drives.env());

    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, exe);
    EXPECT_EQ(testenv::readFile(drives.logPath()),
              substitute("Starting {exe}\nTry to read from {in}/line1.vexal\nSaved index file {in}/index/line1.json\n"
                         "Saved track file {out}\\tracks\\line1.shipstrack\n",
                         in, out, exe));
    EXPECT_TRUE(testenv::fileExists(out + "/tracks/line1.shipstrack"));
}
