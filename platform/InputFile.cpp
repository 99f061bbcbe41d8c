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
#include <sys/uio.h>
#include <unistd.h>
#define wendrelOpen(path) ::open((path), O_RDONLY)
#define wendrelRead(fd, buffer, count) ::read((fd), (buffer), (count))
#define wendrelSeek(fd, offset, whence) ::lseek((fd), (offset), (whence))
#define wendrelClose(fd) ::close(fd)
#endif

InputFileBuffer::InputFileBuffer()
{
    setg(m_buffer, m_buffer, m_buffer);
}

InputFileBuffer::~InputFileBuffer()
{
    close();
}

bool InputFileBuffer::open(const std::string& hostPath)
{
    close();
    m_fd = wendrelOpen(hostPath.c_str());
    m_fileOffset = 0;
    setg(m_buffer, m_buffer, m_buffer);
    return m_fd >= 0;
}

void InputFileBuffer::close()
{
    if (m_fd >= 0)
        wendrelClose(m_fd);
    m_fd = -1;
    setg(m_buffer, m_buffer, m_buffer);
}

std::streamsize InputFileBuffer::readFile(char* s, std::streamsize n)
{
    std::streamsize total = 0;
    while (total < n) {
        // One system call reads at most 1 GiB, which every host accepts.
        const std::streamsize chunk = std::min<std::streamsize>(n - total, 1 << 30);
        const auto got = wendrelRead(m_fd, s + total, chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        total += got;
    }
    m_fileOffset += total;
    return total;
}

std::streamsize InputFileBuffer::readWithReadAhead(char* s, std::streamsize n, size_t readAhead)
{
    setg(m_buffer, m_buffer, m_buffer);
#ifdef _WIN32
    const std::streamsize got = readFile(s, n);
    if (got == n)
        setg(m_buffer, m_buffer, m_buffer + readFile(m_buffer, std::streamsize(readAhead)));
    return got;
#else
    std::streamsize got = 0;
    std::streamsize ahead = 0;
    while (got < n) {
        iovec parts[2];
        parts[0].iov_base = s + got;
        parts[0].iov_len = size_t(std::min<std::streamsize>(n - got, 1 << 30));
        parts[1].iov_base = m_buffer;
        parts[1].iov_len = readAhead;
        const ssize_t r = ::readv(m_fd, parts, 2);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            break;
        m_fileOffset += r;
        if (std::streamsize(r) <= std::streamsize(parts[0].iov_len)) {
            got += r;
            continue;
        }
        got += std::streamsize(parts[0].iov_len);
        ahead = r - std::streamsize(parts[0].iov_len);
        // The read-ahead only counts once the caller's part is complete.
        if (got < n) {
            m_fileOffset -= ahead;
            if (wendrelSeek(m_fd, m_fileOffset, SEEK_SET) < 0)
                break;
            ahead = 0;
        }
    }
    setg(m_buffer, m_buffer, m_buffer + ahead);
    return got;
#endif
}

InputFileBuffer::int_type InputFileBuffer::underflow()
{
    if (gptr() < egptr())
        return traits_type::to_int_type(*gptr());
    if (m_fd < 0)
        return traits_type::eof();
    const std::streamsize got = readFile(m_buffer, std::streamsize(m_refill));
    // Only short reads since the last refill: read further ahead next time.
    m_refill = std::min(kBufferSize, m_refill * 2);
    setg(m_buffer, m_buffer, m_buffer + got);
    if (got <= 0)
        return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}

std::streamsize InputFileBuffer::xsgetn(char* s, std::streamsize n)
{
    std::streamsize done = 0;
    const std::streamsize buffered = std::min<std::streamsize>(n, egptr() - gptr());
    if (buffered > 0) {
        traits_type::copy(s, gptr(), size_t(buffered));
        gbump(static_cast<int>(buffered));
        done = buffered;
    }
    if (done == n || m_fd < 0)
        return done;
    // What is left of a large read goes straight from the file to the caller.
    if (n - done >= kDirectRead) {
        m_refill = kMinRefill;
        return done + readWithReadAhead(s + done, n - done, kMinRefill);
    }
    if (underflow() == traits_type::eof())
        return done;
    const std::streamsize more = std::min<std::streamsize>(n - done, egptr() - gptr());
    traits_type::copy(s + done, gptr(), size_t(more));
    gbump(static_cast<int>(more));
    return done + more;
}

InputFileBuffer::pos_type InputFileBuffer::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which)
{
    if (m_fd < 0 || (which & std::ios_base::in) == 0)
        return pos_type(off_type(-1));
    const off_type buffered = egptr() - gptr();
    const off_type current = off_type(m_fileOffset) - buffered;
    off_type target;
    if (dir == std::ios_base::cur) {
        // A move within the buffered bytes needs the file not at all.
        if (off >= 0 && off <= buffered) {
            gbump(static_cast<int>(off));
            return pos_type(current + off);
        }
        if (off > std::numeric_limits<off_type>::max() - current)
            return pos_type(off_type(-1));
        target = current + off;
    } else if (dir == std::ios_base::beg) {
        target = off;
    } else {
        const auto end = wendrelSeek(m_fd, 0, SEEK_END);
        if (end < 0)
            return pos_type(off_type(-1));
        m_fileOffset = end;
        setg(m_buffer, m_buffer, m_buffer);
        target = off_type(end) + off;
    }
    if (target < 0)
        return pos_type(off_type(-1));
    const auto result = wendrelSeek(m_fd, target, SEEK_SET);
    if (result < 0)
        return pos_type(off_type(-1));
    m_fileOffset = result;
    setg(m_buffer, m_buffer, m_buffer);
    return pos_type(off_type(result));
}

InputFileBuffer::pos_type InputFileBuffer::seekpos(pos_type pos, std::ios_base::openmode which)
{
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

bool InputFile::open(const std::string& hostPath)
{
    clear();
    if (!m_buffer.open(hostPath)) {
        setstate(std::ios_base::failbit);
        return false;
    }
    return true;
}
