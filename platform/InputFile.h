#pragma once
// Raw byte input for the datagram reader: where the bytes of one input come from. The
// reader does its own buffering; a source only moves bytes and, where it can, seeks.

#include <cstddef>
#include <cstdint>
#include <string>

class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Reads into `destination` until at least `minimum` bytes have arrived (or the input
    // has ended), taking at most `maximum`; the count read. A regular file answers a large
    // request with one system call; a pipe may need several for `minimum`.
    virtual size_t read(char* destination, size_t minimum, size_t maximum) = 0;

    // True when the source can move its read position without reading: a regular file.
    // A pipe cannot, and its bytes must be read to be passed over.
    virtual bool canSeek() const = 0;

    // Moves the read position `count` bytes forward without reading them (only when
    // canSeek). Moving past the end succeeds: the next read then gets nothing. False when
    // the host refuses the seek.
    virtual bool seekForward(uint64_t count) = 0;
};

// One input file opened read-only in binary mode, read through plain system calls.
//   InputFile f; f.open("/srv/survey/line7.vexal") -> true; f.read(buffer, 20, 65536) -> 65536
class InputFile : public ByteSource
{
public:
    InputFile() = default;
    ~InputFile() override;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    // Opens a host path; false when it cannot be opened.
    bool open(const std::string& hostPath);
    bool isOpen() const { return m_fd >= 0; }
    void close();

    size_t read(char* destination, size_t minimum, size_t maximum) override;
    bool canSeek() const override { return m_canSeek; }
    bool seekForward(uint64_t count) override;

private:
    int m_fd = -1;
    bool m_canSeek = false;
};
