// Fuzz target: the whole run, in this process, on a small survey folder made from the
// input, in emulated drives of its own.
//
// Input layout: three control bytes, then the bytes of the datagram files.
//   byte 0  bit 0     "notrack"
//           bits 1-2  number of files: 0 -> 1, 1 -> 2, 2 and 3 -> 3 (a.vexal, b.vexal, c.vexal)
//           bit 3     with one file, name the file itself instead of the folder
//           bits 4-5  projection definition in the output root: the default Mercator in
//                     cm written as PROJ strings (quick to build), none (the default
//                     file's EPSG code, whose look-up costs much of a run), definitions
//                     that PROJ cannot build, polar stereographic in cm
//           bit 6     a plain file named "tracks" in the output root (no track can be made)
//           bit 7     the first file's index and track paths are links to /dev/full, so
//                     their writes fail
//   byte 1, 2         where the files are cut apart, in 256ths of the remaining bytes
//
// The run is d:\survey (or d:\survey\a.vexal) with the output root e:\out. Afterwards:
// the run returned 0; every index file is a GeoJSON FeatureCollection and every track
// file a 16-byte header of 1, 1 and whole 16-byte records; every file that the log names
// as saved is there and whole; every output that the log names as failed left no file of
// its own (the path holds nothing, or still the link to /dev/full that the input asked
// for); no output file is there that the log does not name, a temporary one included;
// and the run wrote nothing to standard error but the GeoJSON writer's own warning
// (PROJ's own reports are switched off through its environment).

#include "DatagramLoop.h"
#include "DriveTree.h"
#include "FuzzCheck.h"
#include "FuzzTemp.h"
#include "HeldFans.h"
#include "HostPaths.h"
#include "Indexer.h"
#include "Log.h"
#include "PositionStep.h"
#include "RunStateReset.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Set by the sanitizers' runtime when there is one.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

std::string g_drives;

// Standard error of the run goes to a file, to be checked afterwards. Reports of the
// sanitizers go to a channel of their own all the while: the real standard error, or
// what libFuzzer keeps of it when it discards the target's (-close_fd_mask=2, as
// tools/run-fuzz.sh runs this target, so that libFuzzer's own lines stay visible too).
int g_realStderr = -1;
std::string g_stderrCapture;

bool isDevNull(int fd)
{
    struct stat of, null;
    return fstat(fd, &of) == 0 && stat("/dev/null", &null) == 0 && S_ISCHR(of.st_mode) && of.st_rdev == null.st_rdev;
}

void keepSanitizerReportsVisible()
{
    if (__sanitizer_set_report_fd == nullptr || isDevNull(2))
        return;
    const int reports = dup(2);
    if (reports >= 0)
        __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(reports)));
}

void restoreStderr()
{
    if (g_realStderr < 0)
        return;
    std::fflush(stderr);
    dup2(g_realStderr, 2);
    close(g_realStderr);
    g_realStderr = -1;
}

void captureStderr()
{
    std::fflush(stderr);
    std::cerr.flush();
    const int capture = open(g_stderrCapture.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    FUZZ_CHECK(capture >= 0, "a file for the run's standard error");
    g_realStderr = dup(2);
    dup2(capture, 2);
    close(capture);
}

std::string endStderrCapture()
{
    std::cerr.flush();
    restoreStderr();
    std::ifstream in(g_stderrCapture, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void removeDrives()
{
    std::error_code ignored;
    if (!g_drives.empty())
        fs::remove_all(g_drives, ignored);
}

// Emulated drives in a fresh temporary folder, with the tree that tools/setup-drives.sh
// makes (log folder, PROJ's resource folder), used by this process for all inputs.
void prepareDrivesOnce()
{
    if (!g_drives.empty())
        return;
    fuzztemp::removeStale("wendrel-fuzz-run");
    std::string pattern = fuzztemp::pattern("wendrel-fuzz-run");
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "a temporary folder for the emulated drives");
    g_drives = name.data();
    std::atexit(removeDrives);

    bool prepared = false;
    try {
        testenv::makeDriveTree(g_drives);
        prepared = true;
    } catch (const std::exception& e) {
        fuzzReport(e.what());
    }
    FUZZ_CHECK(prepared, "the emulated drives were prepared");
    setenv("WENDREL_DRIVES", g_drives.c_str(), 1);
    g_stderrCapture = g_drives + "/stderr.txt";
    keepSanitizerReportsVisible();
    unsetenv("ProgramData");
    // PROJ reports definitions it cannot build and points it cannot project on standard
    // error by itself; that is PROJ's own reporting, switched off here for every context
    // it makes, so that the check below sees what the tool itself writes there.
    setenv("PROJ_DEBUG", "0", 1);
    // The run writes its program path to standard output; the fuzzer's own output is
    // on standard error, and this keeps it readable.
    std::cout.setstate(std::ios::badbit);
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    FUZZ_CHECK(out.good(), "an input file of the survey was written");
}

std::string readBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const char* projectionFile(unsigned choice)
{
    switch (choice) {
    case 0:
        return "<ZELNAR_Projection>\r\n+proj=longlat +ellps=WGS84\r\n+proj=merc +units=cm +ellps=WGS84\r\n";
    case 2:
        return "<ZELNAR_Projection>\n+proj=nothing\n+proj=nothing\n";
    case 3:
        return "<ZELNAR_Projection>\n+proj=longlat +ellps=WGS84\n+proj=stere +lat_0=90 +lat_ts=70 +ellps=WGS84 +units=cm";
    default:
        return nullptr;
    }
}

struct LogEntries
{
    std::vector<std::string> lines;
    std::set<std::string> savedIndexes, failedIndexes, savedTracks, failedTracks;
    size_t reads = 0;
};

bool startsWith(const std::string& text, const char* prefix, std::string* rest)
{
    const size_t n = std::strlen(prefix);
    if (text.compare(0, n, prefix) != 0)
        return false;
    *rest = text.substr(n);
    return true;
}

LogEntries readLog(const fs::path& path)
{
    const std::string text = readBytes(path);
    FUZZ_CHECK(!text.empty() && text.back() == '\n', "every log entry of a successful run ends its line");
    LogEntries log;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::string rest;
        if (startsWith(line, "Saved index file ", &rest))
            log.savedIndexes.insert(toHostPath(rest));
        else if (startsWith(line, "Failed to create index file ", &rest))
            log.failedIndexes.insert(toHostPath(rest));
        else if (startsWith(line, "Saved track file ", &rest))
            log.savedTracks.insert(toHostPath(rest));
        else if (startsWith(line, "Failed to create trackfile ", &rest))
            log.failedTracks.insert(toHostPath(rest));
        else if (startsWith(line, "Try to read from ", &rest))
            ++log.reads;
        log.lines.push_back(line);
    }
    return log;
}

void checkIndexFile(const fs::path& path)
{
    const std::string text = readBytes(path);
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray(text.data(), int(text.size())), &error);
    FUZZ_CHECK(error.error == QJsonParseError::NoError && document.isObject(), "an index file is JSON");
    const QJsonObject root = document.object();
    FUZZ_CHECK(root.value("type").toString() == "FeatureCollection", "an index file is a FeatureCollection");
    FUZZ_CHECK(root.value("features").isArray() && root.value("features").toArray().size() == 1,
               "an index file holds its one feature");
    // Its only values are the edge coordinates and two strings: a null is an edge that
    // was not a finite number.
    FUZZ_CHECK(text.find("null") == std::string::npos, "an index file holds no null");
}

void checkTrackFile(const fs::path& path)
{
    const std::string bytes = readBytes(path);
    // A track keeps at least its first and last position.
    FUZZ_CHECK(bytes.size() >= 48 && (bytes.size() - 16) % 16 == 0, "a track file is 16 + 16 k bytes");
    static const char leadingOnes[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    FUZZ_CHECK(std::memcmp(bytes.data(), leadingOnes, 8) == 0, "a track file starts with 1, 1");
}

// Every output that the log names as saved is whole, every one it names as failed left
// nothing but the link to /dev/full that may have stood there, and every regular file
// in the output folder was named as saved. Links to /dev/full stay, written or not.
void checkOutputs(const fs::path& folder, const std::set<std::string>& saved, const std::set<std::string>& failed,
                  void (*checkFile)(const fs::path&))
{
    for (const std::string& path : saved) {
        FUZZ_CHECK(fs::is_regular_file(fs::symlink_status(path)), "a saved output is a file of its own");
        checkFile(path);
    }
    for (const std::string& path : failed) {
        std::error_code ignored;
        const bool nothing = !fs::exists(fs::symlink_status(path, ignored));
        const bool deviceLink = fs::is_symlink(fs::symlink_status(path, ignored)) &&
                                fs::read_symlink(path, ignored) == "/dev/full";
        FUZZ_CHECK(nothing || deviceLink, "a failed output leaves no file of its own");
    }
    std::error_code noFolder;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, noFolder)) {
        if (entry.is_symlink())
            continue;
        FUZZ_CHECK(saved.count(entry.path().string()) == 1, "no output file that the log does not name");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepareDrivesOnce();

    const uint8_t control = size > 0 ? data[0] : 0;
    const uint8_t cut1 = size > 1 ? data[1] : 0;
    const uint8_t cut2 = size > 2 ? data[2] : 0;
    const std::string body = size > 3 ? std::string(reinterpret_cast<const char*>(data) + 3, size - 3) : "";

    const bool notrack = (control & 0x01) != 0;
    const unsigned files = std::min(1u + ((control >> 1) & 0x03u), 3u);
    const bool fileMode = files == 1 && (control & 0x08) != 0;
    const unsigned projection = (control >> 4) & 0x03u;
    const bool tracksBlocked = (control & 0x40) != 0;
    // Only where /dev/full is the device that refuses every write: a link to a missing
    // one would have the writer create a file in its place.
    static const bool haveFullDevice = fs::is_character_file("/dev/full");
    const bool writesFail = (control & 0x80) != 0 && haveFullDevice;

    // The survey folder and the output root, fresh for every input.
    const fs::path drives(g_drives);
    const fs::path survey = drives / "d" / "survey";
    const fs::path outputRoot = drives / "e" / "out";
    std::error_code ignored;
    fs::remove_all(drives / "d", ignored);
    fs::remove_all(drives / "e", ignored);
    fs::create_directories(survey);
    fs::create_directories(outputRoot);

    std::vector<size_t> cuts = {0};
    if (files >= 2)
        cuts.push_back(body.size() * cut1 / 256);
    if (files >= 3)
        cuts.push_back(body.size() * cut2 / 256);
    std::sort(cuts.begin(), cuts.end());
    cuts.push_back(body.size());
    const char* const names[3] = {"a", "b", "c"};
    for (unsigned i = 0; i < files; ++i)
        writeBytes(survey / (std::string(names[i]) + ".vexal"), body.substr(cuts[i], cuts[i + 1] - cuts[i]));

    if (const char* definition = projectionFile(projection))
        writeBytes(outputRoot / "zelnar_projv6.txt", definition);
    if (tracksBlocked)
        writeBytes(outputRoot / "tracks", "not a folder");
    if (writesFail) {
        fs::create_directories(survey / "index");
        fs::create_symlink("/dev/full", survey / "index" / "a.json");
        if (!tracksBlocked) {
            fs::create_directories(outputRoot / "tracks");
            fs::create_symlink("/dev/full", outputRoot / "tracks" / "a.shipstrack");
        }
    }

    std::vector<std::string> args = {"wendrel", fileMode ? "d:\\survey\\a.vexal" : "d:\\survey", "e:\\out"};
    if (notrack)
        args.push_back("notrack");
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);

    // A fresh state, the log closed among it: the run opens the log itself, which
    // fails on a stream that is still open.
    testenv::resetRunState();
    captureStderr();
    const int result = indexerMain(int(args.size()), argv.data());
    const std::string errors = endStderrCapture();
    g_log.close();

    // The one message meant for standard error: Qt's warning of an index file that
    // cannot be opened.
    std::istringstream errorLines(errors);
    for (std::string line; std::getline(errorLines, line);) {
        if (line != "Couldn't open save file.")
            fuzzReport(("standard error of the run: " + line).c_str());
        FUZZ_CHECK(line == "Couldn't open save file.", "the run writes nothing else to standard error");
    }

    FUZZ_CHECK(result == 0, "the run of readable files ends with 0");
    FUZZ_CHECK(g_pendingFans.size() <= kMaxPendingFans, "at most 8 fans wait");

    const fs::path logPath = drives / "c" / "temp" / "Wendrel.log";
    // For looking into a finding: WENDREL_FUZZ_SHOW_LOG=1 replay_whole_run INPUT
    if (std::getenv("WENDREL_FUZZ_SHOW_LOG") != nullptr)
        std::fprintf(stderr, "--- log\n%s---\n", readBytes(logPath).c_str());
    const LogEntries log = readLog(logPath);
    FUZZ_CHECK(!log.lines.empty() && log.lines[0] == "Starting wendrel", "the log starts the run");
    FUZZ_CHECK(!notrack || (log.lines.size() > 1 && log.lines[1] == "Generating index files only"),
               "the log says indexes only");
    FUZZ_CHECK(log.reads == files, "every input file is read");
    FUZZ_CHECK(log.savedIndexes.size() + log.failedIndexes.size() <= files, "at most one index per file");
    FUZZ_CHECK(log.savedTracks.size() + log.failedTracks.size() <= files, "at most one track per file");
    if (notrack)
        FUZZ_CHECK(log.savedTracks.empty() && log.failedTracks.empty(), "notrack writes no track");

    checkOutputs(survey / "index", log.savedIndexes, log.failedIndexes, &checkIndexFile);
    if (!tracksBlocked)
        checkOutputs(outputRoot / "tracks", log.savedTracks, log.failedTracks, &checkTrackFile);
    else
        FUZZ_CHECK(log.savedTracks.empty(), "no track without a tracks folder");

    testenv::resetRunState();
    return 0;
}
