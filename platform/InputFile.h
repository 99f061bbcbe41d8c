#pragma once
// A read-only binary input stream over one file, made for reading datagrams:
// - a forward seek that lands inside the bytes already buffered only moves the read
//   position (no system call, no refill);
// - a large read goes from the file straight into the caller's memory, and the same
//   system call fills a small read-ahead behind it (the short datagrams and the next
//   header that usually follow a large one);
// - the refill grows while only short reads come, so runs of short datagrams cost few
//   system calls, and shrinks again after a large read, so that large datagrams are
//   rarely copied through the buffer.

#include <cstddef>
#include <istream>
#include <streambuf>
#include <string>

class InputFileBuffer : public std::streambuf
{
public:
    InputFileBuffer();
    ~InputFileBuffer() override;
    InputFileBuffer(const InputFileBuffer&) = delete;
    InputFileBuffer& operator=(const InputFileBuffer&) = delete;

    // Opens a host path; false when it cannot be opened.
    bool open(const std::string& hostPath);
    bool isOpen() const { return m_fd >= 0; }
    void close();

protected:
    int_type underflow() override;
    std::streamsize xsgetn(char* s, std::streamsize n) override;
    pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
    pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

private:
    // Reads up to `n` bytes from the file at its current offset; the count read.
    std::streamsize readFile(char* s, std::streamsize n);
    // Reads `n` bytes into `s` and up to `readAhead` more into the buffer, in one system
    // call where the host allows; the count read into `s`.
    std::streamsize readWithReadAhead(char* s, std::streamsize n, size_t readAhead);

    static constexpr size_t kBufferSize = 256 * 1024;
    static constexpr size_t kMinRefill = 4 * 1024;
    // Reads at least this large go straight into the caller's memory.
    static constexpr std::streamsize kDirectRead = 4 * 1024;
    int m_fd = -1;
    size_t m_refill = kMinRefill;
    // File offset of the byte just behind the buffered bytes (egptr).
    long long m_fileOffset = 0;
    char m_buffer[kBufferSize];
};

class InputFile : public std::istream
{
public:
    InputFile() : std::istream(&m_buffer) {}

    // Opens a host path; sets failbit when it cannot be opened.
    bool open(const std::string& hostPath);
    bool is_open() const { return m_buffer.isOpen(); }
    void close() { m_buffer.close(); }

private:
    InputFileBuffer m_buffer;
};
