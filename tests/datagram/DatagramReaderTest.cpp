// The datagram reader: every datagram handed out holds exactly the input's bytes, whatever
// way the caller reads it, wherever it falls against the buffer's end, and however the
// input delivers its bytes (all at once, or in small pieces as a pipe does).

#include "DatagramReader.h"
#include "DatagramBuilder.h"
#include "InputFile.h"
#include "MemorySource.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kBuffer = DatagramReader::kBufferSize;

struct Datagram
{
    uint64_t offset;
    uint32_t size;
};

// A stream of datagrams of the given sizes. Every byte after the 20-byte header is a
// function of its position in the stream, so that a byte from the wrong place shows.
struct Stream
{
    std::string bytes;
    std::vector<Datagram> datagrams;

    void add(uint32_t size, const char* type = "#XYZ")
    {
        const uint64_t offset = bytes.size();
        bytes += vexal::buildHeader(size, type, uint32_t(datagrams.size()), 0);
        for (uint32_t i = 20; i < size; ++i)
            bytes.push_back(static_cast<char>((offset + i) * 2654435761u >> 13));
        datagrams.push_back({offset, size});
    }
    std::string bytesOf(size_t k) const { return bytes.substr(size_t(datagrams[k].offset), datagrams[k].size); }
};

enum class Action { skip, peek, readWhole, copyWhole, readPastRest };

struct Source
{
    const char* what;
    bool canSeek;
    size_t chunk; // what one read of the source hands over at most; 0: all it is asked
};

const Source kSources[] = {
    {"file", true, 0},
    {"pipe delivering 64 KiB at a time", false, 65536},
    {"pipe delivering 4093 bytes at a time", false, 4093},
    {"pipe delivering 7 bytes at a time", false, 7},
};

// Reads the stream with the actions given per datagram (cycled) and checks every byte
// handed out; returns how many headers the reader found.
size_t walk(const Stream& stream, const Source& source, const std::vector<Action>& actions, uint32_t seed = 1)
{
    MemorySource input(stream.bytes.data(), stream.bytes.size(), source.canSeek, source.chunk);
    std::vector<char> buffers(DatagramReader::kBuffersSize);
    DatagramReader reader(input, buffers.data());
    std::mt19937 random(seed);
    std::vector<char> scratch(400000);
    size_t k = 0;
    for (; reader.next(); ++k) {
        SCOPED_TRACE("datagram " + std::to_string(k));
        if (k >= stream.datagrams.size()) {
            ADD_FAILURE() << "a header beyond the stream's datagrams";
            break;
        }
        const std::string expected = stream.bytesOf(k);
        EXPECT_EQ(reader.header().size, expected.size());
        EXPECT_EQ(reader.header().seconds, k);
        ByteView view(nullptr, 0);
        switch (actions[k % actions.size()]) {
        case Action::skip:
            break;
        case Action::peek: {
            const size_t count = 1 + random() % DatagramReader::kMaxPeek;
            if (!reader.peek(count, &view)) {
                ADD_FAILURE() << "peek failed";
                return k;
            }
            EXPECT_EQ(std::string(view.data(), view.size()), expected.substr(0, view.size()));
            EXPECT_EQ(view.size(), std::min(count, expected.size()));
            break;
        }
        case Action::readWhole:
            if (!reader.readWhole(scratch.data(), &view)) {
                ADD_FAILURE() << "readWhole failed";
                return k;
            }
            EXPECT_EQ(std::string(view.data(), view.size()), expected);
            break;
        case Action::copyWhole:
            if (!reader.copyWhole(scratch.data())) {
                ADD_FAILURE() << "copyWhole failed";
                return k;
            }
            EXPECT_EQ(std::string(scratch.data(), expected.size()), expected);
            break;
        case Action::readPastRest:
            if (!reader.readPastRest()) {
                ADD_FAILURE() << "readPastRest failed";
                return k;
            }
            break;
        }
    }
    return k;
}

// Sizes as a survey mixes them: mostly short datagrams, fans of tens of kilobytes, now
// and then one larger than the buffer.
Stream mixedStream(uint32_t seed, size_t count)
{
    std::mt19937 random(seed);
    Stream stream;
    for (size_t i = 0; i < count; ++i) {
        const uint32_t pick = random() % 100;
        const uint32_t size = pick < 70 ? 20 + random() % 300 : pick < 97 ? 20 + random() % 60000 : 20 + random() % 380000;
        stream.add(size);
    }
    return stream;
}

// Walks a stream of datagrams of the given sizes from every source, reading every datagram
// in one way, for each way in turn; every walk must hand out `headers` headers, each with
// the input's own bytes.
void expectEveryWalkFinds(const std::string& what, const std::vector<uint32_t>& sizes, size_t headers)
{
    Stream stream;
    for (uint32_t size : sizes)
        stream.add(size);
    const std::vector<std::vector<Action>> plans = {
        {Action::skip}, {Action::peek}, {Action::readWhole}, {Action::copyWhole}, {Action::readPastRest}};
    for (const Source& source : kSources) {
        for (size_t p = 0; p < plans.size(); ++p) {
            SCOPED_TRACE(what + ", " + source.what + ", plan " + std::to_string(p));
            EXPECT_EQ(walk(stream, source, plans[p]), headers);
        }
    }
}

} // namespace

TEST(DatagramReaderTest, everyWayOfReadingHandsOutTheInputsOwnBytes)
{
    const Stream stream = mixedStream(5, 600);
    const std::vector<std::vector<Action>> plans = {
        {Action::skip},
        {Action::peek},
        {Action::readWhole},
        {Action::copyWhole},
        {Action::readPastRest},
        {Action::readWhole, Action::skip, Action::copyWhole, Action::peek, Action::readPastRest, Action::peek},
    };
    for (const Source& source : kSources) {
        for (size_t p = 0; p < plans.size(); ++p) {
            SCOPED_TRACE(std::string(source.what) + ", plan " + std::to_string(p));
            EXPECT_EQ(walk(stream, source, plans[p], uint32_t(p)), stream.datagrams.size());
        }
    }
}

// The places where a buffered reader goes wrong: a header that straddles the end of the
// buffered bytes, a datagram that ends exactly there, one that starts exactly there, one
// split across two refills, and one longer than the buffer.
TEST(DatagramReaderTest, datagramsAndHeadersAcrossTheEndOfTheBufferAreWhole)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> sizes;
    };
    const Case cases[] = {
        {"header split 7 bytes before the buffer's end", {uint32_t(kBuffer - 7), 100, 30}},
        {"header split 1 byte before the buffer's end", {uint32_t(kBuffer - 1), 100}},
        {"header split 19 bytes before the buffer's end", {uint32_t(kBuffer - 19), 25, 40}},
        {"datagram ending exactly at the buffer's end", {uint32_t(kBuffer), 64, 64}},
        {"datagram starting 20 bytes before the end", {uint32_t(kBuffer - 20), 64, 64}},
        {"datagram split across two refills", {200000, 100000, 90000, 20}},
        {"short rest read through the buffer", {uint32_t(kBuffer - 1000), 5000, 300}},
        {"datagram larger than the buffer", {20, 366456, 20, uint32_t(kBuffer + 1), 44}},
        {"datagrams of header size only", {20, 20, 20, 20}},
    };
    for (const Case& c : cases)
        expectEveryWalkFinds(c.what, c.sizes, c.sizes.size());
}

// A declared size below the header's own 20 bytes would lead into its own header, at 0
// onto it for ever: the walk ends at that header, however the one before it was read. A
// size of exactly 20 is a datagram of a header alone, and the walk goes on.
TEST(DatagramReaderTest, aSizeBelowTwentyEndsTheWalkAtItsHeader)
{
    struct Case
    {
        const char* what;
        std::vector<uint32_t> sizes;
        size_t headers; // headers handed out before the walk ends
    };
    const Case cases[] = {
        {"size 0", {100, 0, 30}, 1},
        {"size 1", {100, 1, 30}, 1},
        {"size 19", {100, 19, 30}, 1},
        {"size 20", {100, 20, 30}, 3},
        {"size 0 first", {0, 30}, 0},
        {"size 5 in a header split by the buffer's end", {uint32_t(kBuffer - 7), 5, 30}, 1},
        {"size 19 behind a datagram larger than the buffer", {uint32_t(kBuffer + 1), 19, 30}, 1},
    };
    for (const Case& c : cases)
        expectEveryWalkFinds(c.what, c.sizes, c.headers);
}

TEST(DatagramReaderTest, anInputCutShortEndsTheWalkWithoutBytesThatAreNotThere)
{
    Stream stream;
    stream.add(100);
    stream.add(70000);
    stream.add(30);
    for (const Source& source : kSources) {
        // Cut inside the second header, inside its body, and just before its last byte.
        for (size_t cut : {size_t(105), size_t(119), size_t(120), size_t(5000), size_t(50000), size_t(70099)}) {
            SCOPED_TRACE(std::string(source.what) + ", cut at " + std::to_string(cut));
            const std::string bytes = stream.bytes.substr(0, cut);
            for (Action action : {Action::skip, Action::peek, Action::readWhole, Action::copyWhole, Action::readPastRest}) {
                MemorySource input(bytes.data(), bytes.size(), source.canSeek, source.chunk);
                std::vector<char> buffers(DatagramReader::kBuffersSize);
                DatagramReader reader(input, buffers.data());
                ASSERT_TRUE(reader.next());
                const bool headerWhole = cut >= 120;
                ASSERT_EQ(reader.next(), headerWhole);
                if (!headerWhole)
                    continue;
                std::vector<char> scratch(70000);
                ByteView view(nullptr, 0);
                switch (action) {
                case Action::skip:
                    break;
                case Action::peek:
                    // The first 4096 bytes are there from a cut at 5000 on.
                    EXPECT_EQ(reader.peek(4096, &view), cut >= 100 + 4096);
                    break;
                case Action::readWhole:
                    EXPECT_FALSE(reader.readWhole(scratch.data(), &view));
                    break;
                case Action::copyWhole:
                    EXPECT_FALSE(reader.copyWhole(scratch.data()));
                    break;
                case Action::readPastRest:
                    EXPECT_FALSE(reader.readPastRest());
                    break;
                }
                // The third datagram lies beyond the cut: there is no further header, and
                // the reader stays at the end.
                EXPECT_FALSE(reader.next());
                EXPECT_FALSE(reader.next());
            }
        }
    }
}

namespace {

// A seekable input whose seeks the host refuses.
class RefusingSeeks : public MemorySource
{
public:
    using MemorySource::MemorySource;
    bool seekForward(uint64_t) override { return false; }
};

} // namespace

TEST(DatagramReaderTest, aRefusedSeekEndsTheWalkButASkipWithinTheBufferNeedsNone)
{
    Stream stream;
    stream.add(100);
    stream.add(500);
    stream.add(uint32_t(kBuffer + 50));
    stream.add(40);
    RefusingSeeks input(stream.bytes.data(), stream.bytes.size(), true);
    std::vector<char> buffers(DatagramReader::kBuffersSize);
    DatagramReader reader(input, buffers.data());
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    ASSERT_TRUE(reader.next());
    // The fourth header lies past the buffered bytes: only a seek gets there.
    EXPECT_FALSE(reader.next());
    EXPECT_FALSE(reader.next());
}

TEST(DatagramReaderTest, aFileThatShrinksWhileItIsReadEndsLikeAFileCutShort)
{
    testenv::TempDir dir;
    const std::string path = dir / "shrinking.vexal";
    Stream stream;
    for (int i = 0; i < 2000; ++i)
        stream.add(1000);
    testenv::writeFile(path, stream.bytes);

    InputFile file;
    ASSERT_TRUE(file.open(path));
    std::vector<char> buffers(DatagramReader::kBuffersSize);
    DatagramReader reader(file, buffers.data());
    std::vector<char> scratch(1000);
    ByteView view(nullptr, 0);
    size_t k = 0;
    for (; k < 10; ++k) {
        ASSERT_TRUE(reader.next());
        ASSERT_TRUE(reader.readWhole(scratch.data(), &view));
    }
    // The first refill holds the buffer's worth; the rest of the file now ends at
    // 600,500 bytes, inside datagram 600.
    ASSERT_EQ(truncate(path.c_str(), 600500), 0);
    bool cutFound = false;
    while (reader.next()) {
        ASSERT_LT(k, stream.datagrams.size());
        if (!reader.readWhole(scratch.data(), &view)) {
            cutFound = true;
            break;
        }
        ASSERT_EQ(std::string(view.data(), view.size()), stream.bytesOf(k)) << "datagram " << k;
        ++k;
    }
    EXPECT_TRUE(cutFound);
    EXPECT_EQ(k, 600u);
    EXPECT_FALSE(reader.next());
}

namespace {

// Views that a caller keeps while the reader goes on, as the loop keeps waiting fans.
struct KeptView
{
    const char* data;
    std::string expected;
};

struct KeptViews
{
    std::vector<KeptView> views;
    size_t reuses = 0;
};

// The reuse handler: every kept view in the bytes about to go must still be whole; the
// caller then lets it go.
void checkAndLetGo(void* context, const char* begin, size_t size)
{
    KeptViews& kept = *static_cast<KeptViews*>(context);
    ++kept.reuses;
    auto& views = kept.views;
    for (auto it = views.begin(); it != views.end();) {
        const uintptr_t at = reinterpret_cast<uintptr_t>(it->data) - reinterpret_cast<uintptr_t>(begin);
        if (at < size) {
            EXPECT_EQ(std::string(it->data, it->expected.size()), it->expected) << "a kept view was overwritten";
            it = views.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace

// A view handed out by viewInBuffer keeps its bytes until the reuse handler has been told
// that its buffer is about to be filled again; whatever else the reader does meanwhile
// (seeks, reads straight into the caller's memory, refills) leaves it alone.
TEST(DatagramReaderTest, keptViewsStayWholeUntilTheReuseHandlerLetsThemGo)
{
    const Stream stream = mixedStream(9, 3000);
    for (const Source& source : kSources) {
        SCOPED_TRACE(source.what);
        KeptViews kept;
        MemorySource input(stream.bytes.data(), stream.bytes.size(), source.canSeek, source.chunk);
        std::vector<char> buffers(DatagramReader::kBuffersSize);
        DatagramReader reader(input, buffers.data(), &checkAndLetGo, &kept);
        std::mt19937 random(3);
        std::vector<char> scratch(400000);
        size_t k = 0;
        for (; reader.next(); ++k) {
            ByteView view(nullptr, 0);
            // Keep every other datagram that lies whole in the buffer; read some others.
            if (k % 2 == 0 && reader.viewInBuffer(&view)) {
                kept.views.push_back({view.data(), stream.bytesOf(k)});
            } else if (random() % 3 == 0) {
                ASSERT_TRUE(reader.copyWhole(scratch.data()));
            }
            // Every view still kept is whole after each step.
            for (const KeptView& v : kept.views)
                ASSERT_EQ(std::string(v.data, v.expected.size()), v.expected) << "after datagram " << k;
        }
        EXPECT_EQ(k, stream.datagrams.size());
        EXPECT_GT(kept.reuses, 2u);
    }
}
