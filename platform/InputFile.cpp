#include "InputFile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>

#ifdef _WIN32
#include <io.h>
#define wendrelOpen(path) ::_open((path), _O_RDONLY | _O_BINARY)
#define wendrelRead(fd, buffer, count) ::_read((fd), (buffer), static_cast<unsigned>(count))
#define wendrelSeek(fd, offset, whence) ::_lseeki64((fd), (offset), (whence))
#define wendrelClose(fd) ::_close(fd)
#else
#include <unistd.h>
#define wendrelOpen(path) ::open((path), O_RDONLY)
#define wendrelRead(fd, buffer, count) ::read((fd), (buffer), (count))
#define wendrelSeek(fd, offset, whence) ::lseek((fd), (offset), (whence))
#define wendrelClose(fd) ::close(fd)
#endif

InputFile::~InputFile()
{
    close();
}

bool InputFile::open(const std::string& hostPath)
{
    close();
    m_fd = wendrelOpen(hostPath.c_str());
    // A pipe refuses even a seek that does not move.
    m_canSeek = m_fd >= 0 && wendrelSeek(m_fd, 0, SEEK_CUR) >= 0;
    return m_fd >= 0;
}

void InputFile::close()
{
    if (m_fd >= 0)
        wendrelClose(m_fd);
    m_fd = -1;
    m_canSeek = false;
}

size_t InputFile::read(char* destination, size_t minimum, size_t maximum)
{
    if (m_fd < 0)
        return 0;
    size_t total = 0;
    while (total < maximum && (total < minimum || total == 0)) {
        // One system call reads at most 1 GiB, which every host accepts.
        const size_t chunk = std::min<size_t>(maximum - total, size_t(1) << 30);
        const auto got = wendrelRead(m_fd, destination + total, chunk);
        if (got < 0 && errno == EINTR)
            continue;
        // The end of the input, or an error, which ends the reading just the same.
        if (got <= 0)
            break;
        total += size_t(got);
    }
    return total;
}

bool InputFile::seekForward(uint64_t count)
{
    if (m_fd < 0 || !m_canSeek)
        return false;
    if (count > uint64_t(std::numeric_limits<int64_t>::max()))
        return false;
    return wendrelSeek(m_fd, static_cast<int64_t>(count), SEEK_CUR) >= 0;
}
