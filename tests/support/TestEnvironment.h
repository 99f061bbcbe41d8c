#pragma once
// Temporary folders, emulated drives and child processes for the tests.

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testenv {

// A fresh folder under the system's temporary folder, removed with everything in it
// when the object goes.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    // path() + "/" + relative
    std::string operator/(const std::string& relative) const { return m_path + "/" + relative; }

private:
    std::string m_path;
};

// Sets (or, with nullopt, removes) an environment variable of this process for the
// life of the object, then restores what was there.
class ScopedEnv
{
public:
    ScopedEnv(const char* name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    void set(const std::optional<std::string>& value);

    std::string m_name;
    std::optional<std::string> m_old;
};

// Environment changes for a child: a value, or nullopt to remove the variable.
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct ProcessResult
{
    int exitCode = -1; // the exit status (0..255), or -1 when the child did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` with `args` (argv[1]...) in `workingDir` (the current one when
// empty), with the current environment changed by `env`. The program starts with
// SIGPIPE and SIGXFSZ at their default, whatever this process does with them; with
// `fileSizeLimit`, no file that it writes may grow past that many bytes (RLIMIT_FSIZE).
ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const EnvChanges& env = {}, const std::string& workingDir = std::string(),
                         std::optional<unsigned long long> fileSizeLimit = std::nullopt);

// Same, with an explicit argv[0] (the program path the child sees).
ProcessResult runProcessAs(const std::string& program, const std::string& argv0,
                           const std::vector<std::string>& args, const EnvChanges& env = {},
                           const std::string& workingDir = std::string(),
                           std::optional<unsigned long long> fileSizeLimit = std::nullopt);

// Runs `body` in a child made by fork(): a copy of this process, the run's state
// included, whose changes stay in the child. Gives what `body` returned (0 to 255), or
// -1 when the child did not exit normally (a signal ended it). The child ends with
// _exit, so no test framework or static clean-up runs in it.
int runInChild(const std::function<int()>& body);

// While it lives, a write that would take a file past `bytes` fails with EFBIG, part-
// way where a write crosses the limit (SIGXFSZ, which would end the process, is
// ignored). Meant for a child of runInChild.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    unsigned long long m_oldLimit = 0;
    void (*m_oldHandler)(int) = nullptr;
};

// While it lives, every open of a file fails with EMFILE: no file descriptor is free.
// Meant for a child of runInChild.
class NoFreeFileDescriptors
{
public:
    NoFreeFileDescriptors();
    ~NoFreeFileDescriptors();
    NoFreeFileDescriptors(const NoFreeFileDescriptors&) = delete;
    NoFreeFileDescriptors& operator=(const NoFreeFileDescriptors&) = delete;

private:
    unsigned long long m_oldLimit = 0;
};

// While it lives, a process of root acts as the user "nobody" (65534), whom rights
// stop; the process of any other user stays as it is. Files already open stay
// writable. Meant for a child of runInChild.
class ActingAsNobody
{
public:
    ActingAsNobody();
    ~ActingAsNobody();
    ActingAsNobody(const ActingAsNobody&) = delete;
    ActingAsNobody& operator=(const ActingAsNobody&) = delete;

private:
    bool m_asNobody = false;
    unsigned m_oldGroup = 0;
};

// While it lives, no file can be made in `folder`: its write rights are taken away, and
// a process of root acts meanwhile as "nobody" (ActingAsNobody), who must be able to
// reach the folder (its parents open to others). Meant for a child of runInChild.
class UnwritableFolder
{
public:
    explicit UnwritableFolder(std::string folder);
    ~UnwritableFolder();
    UnwritableFolder(const UnwritableFolder&) = delete;
    UnwritableFolder& operator=(const UnwritableFolder&) = delete;

private:
    std::string m_folder;
    unsigned m_oldMode = 0;
    std::optional<ActingAsNobody> m_nobody;
};

// A set of emulated drives of its own (WENDREL_DRIVES in a temporary folder), prepared
// unless `prepare` is false: the tree that tools/setup-drives.sh makes, made in this
// process (makeDriveTree).
class EmulatedDrives
{
public:
    explicit EmulatedDrives(bool prepare = true);

    const std::string& root() const { return m_root.path(); }
    // Host path of a drive path: drive("c", "temp/Wendrel.log").
    std::string drive(const std::string& letter, const std::string& relative = std::string()) const;
    std::string logPath() const { return drive("c", "temp/Wendrel.log"); }
    // The folder where the default projection definition file lives.
    std::string userDataFolder() const { return drive("c", "ProgramData/Pluvenor/zelnar"); }
    // WENDREL_DRIVES for a child, with ProgramData removed so it reads as C:\ProgramData.
    EnvChanges env() const;
    // Makes this process use these drives (sets WENDREL_DRIVES, unsets ProgramData).
    void useInThisProcess() const;

private:
    TempDir m_root;
};

std::string wendrelExecutable();
std::string vexalgenExecutable();
std::string sourceDir();
// The first executable of that name in a folder of PATH ("/usr/bin:/bin" when unset).
std::optional<std::string> findProgram(const std::string& name);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// True when `path` itself is a symbolic link whose text is `target`.
bool isLinkTo(const std::string& path, const std::string& target);
// The names in a folder, sorted; empty when it cannot be listed.
std::vector<std::string> folderEntries(const std::string& folder);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
void makeDirs(const std::string& path);
// Makes under `base` a chain of new folders, each made relative to the one before it
// (mkdirat), whose path is exactly `length` characters long, and gives that path:
//   makeFolderChain("/tmp/x", 4000) -> "/tmp/x/ddd.../ddd...", 4,000 characters
std::string makeFolderChain(const std::string& base, size_t length);

// `text` with every `from` replaced by `to`, left to right; a replacement is not
// searched again: replaceAll("{in}/a", "{in}", "/x") gives "/x/a".
std::string replaceAll(std::string text, const std::string& from, const std::string& to);

} // namespace testenv
