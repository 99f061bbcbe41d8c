#include "HostPaths.h"
#include "InputFile.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>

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

// The datagram loop only reads, seeks forward from the current position and tests the
// stream's state; every such sequence must behave exactly as the standard file stream.
TEST(InputFileTest, readsAndForwardSeeksBehaveLikeTheStandardFileStream)
{
    testenv::TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string content = randomBytes(300000, 7);
    testenv::writeFile(path, content);

    std::mt19937 random(11);
    for (int round = 0; round < 40; ++round) {
        InputFile ours;
        ASSERT_TRUE(ours.open(path));
        std::ifstream theirs(path, std::ios::binary);
        for (int step = 0; step < 400 && theirs.good(); ++step) {
            // Mostly small steps (headers, short datagrams), now and then one larger than
            // the buffer, and now and then one past the end of the file.
            const uint32_t pick = random() % 100;
            const std::streamsize n = pick < 60 ? random() % 200 : pick < 95 ? random() % 70000 : random() % 400000;
            if (random() % 2 == 0) {
                std::string a(size_t(n), '\0'), b(size_t(n), '\0');
                ours.read(&a[0], n);
                theirs.read(&b[0], n);
                ASSERT_EQ(ours.gcount(), theirs.gcount()) << "round " << round << " step " << step;
                ASSERT_EQ(a.substr(0, size_t(ours.gcount())), b.substr(0, size_t(theirs.gcount())));
            } else {
                ours.seekg(n, std::ios::cur);
                theirs.seekg(n, std::ios::cur);
            }
            ASSERT_EQ(ours.good(), theirs.good()) << "round " << round << " step " << step;
            ASSERT_EQ(ours.eof(), theirs.eof());
        }
    }
}

TEST(InputFileTest, ignoreAndSingleCharactersFollowTheBufferedBytes)
{
    testenv::TempDir dir;
    const std::string path = dir / "data.bin";
    const std::string content = randomBytes(50000, 3);
    testenv::writeFile(path, content);

    InputFile in;
    ASSERT_TRUE(in.open(path));
    EXPECT_EQ(in.get(), static_cast<unsigned char>(content[0]));
    in.ignore(20000);
    EXPECT_EQ(in.gcount(), 20000);
    char c = 0;
    in.read(&c, 1);
    EXPECT_EQ(c, content[20001]);
    in.seekg(29997, std::ios::cur);
    in.read(&c, 1);
    EXPECT_EQ(c, content[49999]);
    in.read(&c, 1);
    EXPECT_EQ(in.gcount(), 0);
    EXPECT_TRUE(in.eof());
}

TEST(InputFileTest, missingFileAndFolderDoNotOpen)
{
    testenv::TempDir dir;
    InputFile in;
    EXPECT_FALSE(in.open(dir / "missing.vexal"));
    EXPECT_FALSE(in.is_open());
    EXPECT_TRUE(in.fail());

    testenv::makeDirs(dir / "d.vexal");
    InputFile folder;
    EXPECT_FALSE(openInputFile(folder, dir / "d.vexal"));
    EXPECT_FALSE(folder.is_open());
}
