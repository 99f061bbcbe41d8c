// Input files read through plain system calls: reads and forward seeks of a regular file,
// a pipe that cannot seek, and paths that do not open.

#include "HostPaths.h"
#include "InputFile.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

std::string randomBytes(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::string bytes(n, '\0');
    for (char& c : bytes)
        c = static_cast<char>(random());
    return bytes;
}

} // namespace

// The reader asks for "at least this much, at most that much" and moves on by seeking;
// a regular file answers every such request from the right place.
TEST(InputFileTest, readsAndForwardSeeksOfARegularFileFollowItsBytes)
{
    testenv::TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string content = randomBytes(300000, 7);
    testenv::writeFile(path, content);

    InputFile in;
    ASSERT_TRUE(in.open(path));
    EXPECT_TRUE(in.canSeek());
    std::string buffer(200000, '\0');
    // A large request is answered whole, not just its minimum.
    ASSERT_EQ(in.read(&buffer[0], 20, 100000), 100000u);
    EXPECT_EQ(buffer.substr(0, 100000), content.substr(0, 100000));
    ASSERT_TRUE(in.seekForward(50000));
    ASSERT_EQ(in.read(&buffer[0], 1, 10), 10u);
    EXPECT_EQ(buffer.substr(0, 10), content.substr(150000, 10));
    // What is left is less than asked for: the count tells.
    EXPECT_EQ(in.read(&buffer[0], 200000, 200000), 300000u - 150010u);
    EXPECT_EQ(buffer.substr(0, 149990), content.substr(150010));
    // A seek past the end succeeds; reads then get nothing.
    EXPECT_TRUE(in.seekForward(1000));
    EXPECT_EQ(in.read(&buffer[0], 1, 10), 0u);
}

TEST(InputFileTest, aPipeCannotSeekAndGathersAReadFromSeveralWrites)
{
    testenv::TempDir dir;
    const std::string path = dir / "pipe.vexal";
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    const std::string content = randomBytes(5000, 3);
    // The writer hands the bytes over in small pieces, as a recorder feeding a pipe does.
    std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY);
        for (size_t at = 0; at < content.size(); at += 100) {
            const ssize_t n = ::write(fd, content.data() + at, 100);
            (void)n;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        ::close(fd);
    });
    InputFile in;
    ASSERT_TRUE(in.open(path));
    EXPECT_FALSE(in.canSeek());
    EXPECT_FALSE(in.seekForward(10));
    std::string buffer(8192, '\0');
    const size_t first = in.read(&buffer[0], 1000, 1000);
    size_t total = first;
    while (total < content.size()) {
        const size_t got = in.read(&buffer[total], 1, buffer.size() - total);
        if (got == 0)
            break;
        total += got;
    }
    writer.join();
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(buffer.substr(0, total), content);
}

TEST(InputFileTest, missingFileAndFolderDoNotOpen)
{
    testenv::TempDir dir;
    InputFile in;
    EXPECT_FALSE(in.open(dir / "missing.vexal"));
    EXPECT_FALSE(in.isOpen());
    EXPECT_EQ(in.read(nullptr, 1, 1), 0u);

    testenv::makeDirs(dir / "d.vexal");
    InputFile folder;
    EXPECT_FALSE(openInputFile(folder, dir / "d.vexal"));
    EXPECT_FALSE(folder.isOpen());
}
