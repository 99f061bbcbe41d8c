/*
 * Gives the tests self-removing scratch folders, scoped changes to environment, limits, identity
 * and folder rights, and child processes. runProcessAs builds argv and envp before fork; the child
 * redirects output into a private TempDir, resets signals, sets the limit and calls execve. Each
 * guard class restores the old setting on destruction.
 */
#include "TestEnvironment.h"

#include "DriveTree.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testenv {

namespace fs = std::filesystem;

TempDir::TempDir()
{
    // mkdtemp fills the six X's in place, so it needs a writable, NUL-terminated copy of the
    // pattern.
    std::string pattern = (fs::temp_directory_path() / "wendrel-test-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    m_path = buffer.data();
}

TempDir::~TempDir()
{
    // Errors go into error codes and are ignored, so the destructor never throws even when removal
    // fails.
    std::error_code error;
    // Give back any rights a test took away, so that everything can be removed.
    for (auto it = fs::recursive_directory_iterator(m_path, fs::directory_options::skip_permission_denied, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        std::error_code ignored;
        // Links are skipped so no folder outside the tree gets its rights changed; owner rights
        // let each folder's entries be removed.
        if (it->is_directory(ignored) && !it->is_symlink(ignored))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, error);
    fs::remove_all(m_path, error);
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
{
    // m_old stays nullopt when the variable was unset, so the destructor then removes it again.
    if (const char* old = std::getenv(name))
        m_old = old;
    set(value);
}

ScopedEnv::~ScopedEnv()
{
    set(m_old);
}

void ScopedEnv::set(const std::optional<std::string>& value)
{
    if (value)
        setenv(m_name.c_str(), value->c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

namespace {

std::vector<std::string> childEnvironment(const EnvChanges& changes)
{
    std::vector<std::string> result;
    // Inherited entries named in the changes are dropped, whether set or removed; an entry without
    // '=' uses its whole text as name.
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        for (const auto& change : changes)
            replaced = replaced || change.first == name;
        if (!replaced)
            result.push_back(entry);
    }
    // Changes with a value are appended after the kept entries; a nullopt change adds nothing,
    // which removes the variable.
    for (const auto& change : changes) {
        if (change.second)
            result.push_back(change.first + "=" + *change.second);
    }
    return result;
}

} // namespace

ProcessResult runProcessAs(const std::string& program, const std::string& argv0,
                           const std::vector<std::string>& args, const EnvChanges& env,
                           const std::string& workingDir, std::optional<unsigned long long> fileSizeLimit)
{
    TempDir capture;
    const std::string outPath = capture / "stdout";
    const std::string errPath = capture / "stderr";

    // All strings are made before fork, so the child allocates nothing before execve.
    std::vector<std::string> argStrings;
    argStrings.push_back(argv0);
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStrings)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envStrings = childEnvironment(env);
    std::vector<char*> envp;
    for (auto& e : envStrings)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child reports a failure in its own setup with 126 and a failed execve with 127.
        const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (out < 0 || err < 0)
            _exit(126);
        dup2(out, 1);
        dup2(err, 2);
        if (!workingDir.empty() && chdir(workingDir.c_str()) != 0)
            _exit(126);
        // An ignored signal stays ignored across execve: the program must ignore these
        // itself, if it does.
        signal(SIGPIPE, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        // Only the soft limit changes; setrlimit refuses a value above the hard limit, which ends
        // the child with 126.
        if (fileSizeLimit) {
            rlimit limit{};
            getrlimit(RLIMIT_FSIZE, &limit);
            limit.rlim_cur = rlim_t(*fileSizeLimit);
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
                _exit(126);
        }
        execve(program.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    int status = 0;
    // waitpid is called again while it fails, as when a signal interrupts it.
    while (waitpid(pid, &status, 0) < 0) {
    }
    ProcessResult result;
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const EnvChanges& env, const std::string& workingDir,
                         std::optional<unsigned long long> fileSizeLimit)
{
    return runProcessAs(program, program, args, env, workingDir, fileSizeLimit);
}

int runInChild(const std::function<int()>& body)
{
    // Flushing before fork keeps buffered output from being written by both processes.
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    if (pid == 0) {
        int result = 125;
        try {
            result = body();
        } catch (...) {
        }
        // _exit does not flush stdio, so the child's buffered output is flushed here first.
        std::fflush(nullptr);
        _exit(result);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

unsigned long long softLimit(int resource)
{
    rlimit limit{};
    getrlimit(resource, &limit);
    return limit.rlim_cur;
}

void setSoftLimit(int resource, unsigned long long value)
{
    // Only the soft limit is set; the hard limit read by getrlimit is passed back unchanged.
    rlimit limit{};
    getrlimit(resource, &limit);
    limit.rlim_cur = rlim_t(value);
    if (setrlimit(resource, &limit) != 0)
        throw std::runtime_error("setrlimit failed");
}

} // namespace

// signal installs SIG_IGN at once, returning the old handler to keep, before the limit is lowered.
FileSizeLimit::FileSizeLimit(unsigned long long bytes)
    : m_oldLimit(softLimit(RLIMIT_FSIZE)), m_oldHandler(std::signal(SIGXFSZ, SIG_IGN))
{
    setSoftLimit(RLIMIT_FSIZE, bytes);
}

FileSizeLimit::~FileSizeLimit()
{
    setSoftLimit(RLIMIT_FSIZE, m_oldLimit);
    std::signal(SIGXFSZ, m_oldHandler);
}

NoFreeFileDescriptors::NoFreeFileDescriptors() : m_oldLimit(softLimit(RLIMIT_NOFILE))
{
    // The lowest free descriptor is the next one an open would take; a limit there
    // leaves none.
    const int lowestFree = open("/dev/null", O_RDONLY);
    if (lowestFree < 0)
        throw std::runtime_error("no descriptor to find the lowest free one");
    close(lowestFree);
    // With 0 to 2 open, lowestFree is 3 and a limit of 3 admits only 0 to 2.
    setSoftLimit(RLIMIT_NOFILE, static_cast<unsigned long long>(lowestFree));
}

NoFreeFileDescriptors::~NoFreeFileDescriptors()
{
    setSoftLimit(RLIMIT_NOFILE, m_oldLimit);
}

ActingAsNobody::ActingAsNobody()
{
    if (geteuid() != 0)
        return;
    m_oldGroup = getegid();
    // The group changes first, while the effective user is still root and allowed to set it.
    if (setegid(65534) != 0 || seteuid(65534) != 0)
        throw std::runtime_error("cannot act as nobody");
    m_asNobody = true;
}

ActingAsNobody::~ActingAsNobody()
{
    if (m_asNobody) {
        // Root returns first, since nobody may not set the group; a failure aborts rather than
        // leave the process acting as nobody.
        if (seteuid(0) != 0 || setegid(m_oldGroup) != 0)
            std::abort();
    }
}

UnwritableFolder::UnwritableFolder(std::string folder) : m_folder(std::move(folder))
{
    struct stat status{};
    // The mode is read before chmod takes the write rights, and only its permission bits are kept
    // to restore.
    if (stat(m_folder.c_str(), &status) != 0 || chmod(m_folder.c_str(), 0555) != 0)
        throw std::runtime_error("cannot take the write rights of " + m_folder);
    m_oldMode = status.st_mode & 07777;
    // Acting as nobody comes after chmod, which needs the owner or root.
    m_nobody.emplace();
}

UnwritableFolder::~UnwritableFolder()
{
    // Root is regained first so that chmod may give the rights back.
    m_nobody.reset();
    chmod(m_folder.c_str(), m_oldMode);
}

EmulatedDrives::EmulatedDrives(bool prepare)
{
    if (prepare)
        makeDriveTree(root());
}

std::string EmulatedDrives::drive(const std::string& letter, const std::string& relative) const
{
    return relative.empty() ? root() + "/" + letter : root() + "/" + letter + "/" + relative;
}

EnvChanges EmulatedDrives::env() const
{
    return {{"WENDREL_DRIVES", root()}, {"ProgramData", std::nullopt}};
}

void EmulatedDrives::useInThisProcess() const
{
    setenv("WENDREL_DRIVES", root().c_str(), 1);
    unsetenv("ProgramData");
}

std::string wendrelExecutable() { return WENDREL_EXECUTABLE; }
std::string vexalgenExecutable() { return VEXALGEN_EXECUTABLE; }
std::string sourceDir() { return WENDREL_SOURCE_DIR; }

std::optional<std::string> findProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    const std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    size_t start = 0;
    // start may equal the size, so the part after a final colon is still tried; empty parts, as in
    // "/a::/b", are skipped.
    while (start <= folders.size()) {
        size_t end = folders.find(':', start);
        if (end == std::string::npos)
            end = folders.size();
        const std::string folder = folders.substr(start, end - start);
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

bool fileExists(const std::string& path)
{
    std::error_code error;
    // symlink_status does not follow links, so a dangling link counts as existing.
    return fs::exists(fs::symlink_status(path, error));
}

bool isDirectory(const std::string& path)
{
    std::error_code error;
    return fs::is_directory(path, error);
}

bool isLinkTo(const std::string& path, const std::string& target)
{
    std::error_code error;
    // The link's text is compared as written, not resolved.
    return fs::is_symlink(fs::symlink_status(path, error)) && fs::read_symlink(path, error).string() == target;
}

std::vector<std::string> folderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(folder, error); !error && it != fs::directory_iterator(); it.increment(error))
        names.push_back(it->path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::string();
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

void makeDirs(const std::string& path)
{
    fs::create_directories(path);
}

std::string makeFolderChain(const std::string& base, size_t length)
{
    // The length must leave room for a separator and a one-character name after base.
    if (length < base.size() + 2)
        throw std::runtime_error("no folder fits in that length");
    int folder = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    std::string path = base;
    // Each folder is made and opened relative to the previous descriptor, so no overlong full path
    // reaches the kernel; a failed step leaves -1.
    while (folder >= 0 && path.size() < length) {
        // Each step adds a separator and a name of up to 200 characters; the last but
        // one leaves at least two characters for the last.
        size_t name = std::min<size_t>(200, length - path.size() - 1);
        // Example: base "/tmp/x" (6) and length 208 give 200, leaving 1, so 199 is used; path
        // reaches 206 and the last step adds a 1-character name, to 208.
        if (length - path.size() - 1 - name == 1)
            --name;
        const std::string step(name, 'd');
        const int next = mkdirat(folder, step.c_str(), 0755) == 0
                             ? openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                             : -1;
        close(folder);
        folder = next;
        path += "/" + step;
    }
    if (folder < 0)
        throw std::runtime_error("cannot make the folder chain under " + base);
    close(folder);
    return path;
}

std::string replaceAll(std::string text, const std::string& from, const std::string& to)
{
    // The search resumes just past the inserted text, so text that `to` brings in is not matched
    // again.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace testenv
