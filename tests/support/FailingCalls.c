/* A library that a test preloads (LD_PRELOAD) into the program it runs, to make one
 * call of the C library fail as a broken disk or a full memory would, and nothing else:
 * the program itself carries no hook for tests.
 *
 *   WENDREL_TEST_FAIL_CALL  the call to fail: fsync, fclose, fdopen, fgetxattr or
 *                           fsetxattr (the two on the access list attribute only)
 *   WENDREL_TEST_FAIL_PATH  only on a file whose path holds this text; the first such
 *                           call fails (EIO, or ENOMEM for fdopen), every later one
 *                           runs as usual
 *   WENDREL_TEST_TAKE_TEMPORARY_IN
 *                           a folder where, as the program starts, a file takes the
 *                           name that the program's first temporary output file would
 *                           have (".wendrel-<process id>-0.tmp")
 *
 * fclose closes the file all the same, as a close that fails does. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int g_failed;

static void* next(const char* name)
{
    return dlsym(RTLD_NEXT, name);
}

/* True, once, for the call named in the environment on a file whose path matches. */
static int failHere(const char* call, int fd)
{
    const char* which = getenv("WENDREL_TEST_FAIL_CALL");
    const char* part = getenv("WENDREL_TEST_FAIL_PATH");
    char link[64];
    char path[4096];
    ssize_t length;
    if (g_failed || which == NULL || strcmp(which, call) != 0 || fd < 0)
        return 0;
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    length = readlink(link, path, sizeof path - 1);
    if (length < 0)
        return 0;
    path[length] = '\0';
    if (part != NULL && strstr(path, part) == NULL)
        return 0;
    g_failed = 1;
    return 1;
}

static int isAccessList(const char* name)
{
    return strcmp(name, "system.posix_acl_access") == 0;
}

int fsync(int fd)
{
    int (*real)(int) = (int (*)(int))next("fsync");
    if (failHere("fsync", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

int fclose(FILE* file)
{
    int (*real)(FILE*) = (int (*)(FILE*))next("fclose");
    const int fail = failHere("fclose", fileno(file));
    const int result = real(file);
    if (fail) {
        errno = EIO;
        return EOF;
    }
    return result;
}

FILE* fdopen(int fd, const char* mode)
{
    FILE* (*real)(int, const char*) = (FILE * (*)(int, const char*)) next("fdopen");
    if (failHere("fdopen", fd)) {
        errno = ENOMEM;
        return NULL;
    }
    return real(fd, mode);
}

ssize_t fgetxattr(int fd, const char* name, void* value, size_t size)
{
    ssize_t (*real)(int, const char*, void*, size_t) = (ssize_t(*)(int, const char*, void*, size_t))next("fgetxattr");
    if (isAccessList(name) && failHere("fgetxattr", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, name, value, size);
}

int fsetxattr(int fd, const char* name, const void* value, size_t size, int flags)
{
    int (*real)(int, const char*, const void*, size_t, int) =
        (int (*)(int, const char*, const void*, size_t, int))next("fsetxattr");
    if (isAccessList(name) && failHere("fsetxattr", fd)) {
        errno = EIO;
        return -1;
    }
    return real(fd, name, value, size, flags);
}

__attribute__((constructor)) static void takeFirstTemporaryName(void)
{
    static const char kTaken[] = "taken by another file\n";
    const char* folder = getenv("WENDREL_TEST_TAKE_TEMPORARY_IN");
    char path[4096];
    int fd;
    if (folder == NULL)
        return;
    snprintf(path, sizeof path, "%s/.wendrel-%d-0.tmp", folder, (int)getpid());
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    if (write(fd, kTaken, sizeof kTaken - 1) < 0) {
        /* The test finds the file empty and fails on it. */
    }
    close(fd);
}
