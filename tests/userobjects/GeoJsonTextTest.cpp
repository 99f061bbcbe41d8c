// The length of the GeoJSON text worked out without building it: every number as Qt
// spells it, every list's text to the byte, and the limit of Qt's one text, met exactly
// by a list of 21.9 million points and passed by one character more.

#include "CUserObjs.h"
#include "CZelnarGeoJSON.h"
#include "GeoJsonText.h"
#include "QtMessageCapture.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

using testenv::TempDir;

namespace {

// What Qt writes for the number, as the one element of an array.
std::string qtSpelling(double value)
{
    QJsonArray array;
    array.append(value);
    const QByteArray text = QJsonDocument(array).toJson(QJsonDocument::Compact);
    return text.mid(1, text.size() - 2).toStdString();
}

float floatOfBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

} // namespace

TEST(GeoJsonTextTest, numberTakesAsManyCharactersAsQtSpellsIt)
{
    std::vector<float> values = {0.0f, -0.0f, 1.0f, -2.0f, 10.5f, 59.25f, 59.3f, 0.001f, 0.1f, 1e-5f, 1e-4f,
                                 1.5e-7f, 123456.789f, 16777216.0f, 1e17f, 1e19f, 1.8446744e19f, 2e19f, 1e20f,
                                 std::numeric_limits<float>::max(), std::numeric_limits<float>::min(),
                                 std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max()};
    // Where the spelling changes: every power of ten and of two the floats reach, and the
    // floats either side of it (whole numbers below and above 2^64 are spelled apart).
    for (int k = -45; k <= 38; ++k) {
        const float p = std::pow(10.0f, float(k));
        float below = p, above = p;
        for (int j = 0; j < 20; ++j) {
            values.insert(values.end(), {below, -below, above});
            below = std::nextafter(below, 0.0f);
            above = std::nextafter(above, std::numeric_limits<float>::infinity());
        }
    }
    for (int k = -149; k <= 127; ++k) {
        const float p = std::ldexp(1.0f, k);
        values.insert(values.end(), {p, std::nextafter(p, 0.0f), std::nextafter(p, std::numeric_limits<float>::infinity())});
    }
    // Any float at all, and those of survey coordinates.
    std::mt19937 random(12);
    for (int i = 0; i < 60000; ++i) {
        const float any = floatOfBits(random());
        if (std::isfinite(any))
            values.push_back(any);
    }
    std::uniform_real_distribution<float> degrees(-180.0f, 180.0f);
    for (int i = 0; i < 20000; ++i)
        values.push_back(degrees(random));

    size_t wrong = 0;
    for (const float value : values) {
        const std::string spelled = qtSpelling(double(value));
        if (jsonNumberBytes(double(value)) != spelled.size() && ++wrong <= 20)
            ADD_FAILURE() << "float bits " << std::hexfloat << value << ": Qt writes " << spelled << ", counted "
                          << jsonNumberBytes(double(value));
    }
    EXPECT_EQ(wrong, 0u) << "of " << values.size() << " values";
    EXPECT_EQ(jsonNumberBytes(std::numeric_limits<double>::quiet_NaN()), qtSpelling(std::nan("")).size());
    EXPECT_EQ(jsonNumberBytes(-std::numeric_limits<double>::infinity()), 4u);
}

namespace {

// A list of one to four objects of any type (unsupported ones and short Points among
// them) with any float values, colours, timestamps, ids and properties.
std::unique_ptr<CUserObjs> randomList(std::mt19937& random)
{
    static const char* const texts[] = {"", "red", "2024-05-01T10:00:00", "k\xc3\xa4y", "\"q\" \\ \t\x01", "\xe2\x82\xac"};
    auto list = std::make_unique<CUserObjs>(nullptr);
    const int objects = 1 + int(random() % 4);
    for (int o = 0; o < objects; ++o) {
        CZelnarGeoJSON record;
        const int32_t types[] = {GeomPoint, GeomLineString, GeomPolygon, GeomMultiPoint, GeomNone};
        record.m_type = static_cast<GeometryType>(types[random() % 5]);
        const size_t count = random() % 3 == 0 ? random() % 3 : random() % 40;
        for (size_t i = 0; i < count; ++i) {
            float value = floatOfBits(random());
            if (!std::isfinite(value) || random() % 4 == 0)
                value = float(int(random() % 2000) - 1000) / 8.0f;
            record.m_coordinates.push_back(value);
        }
        record.m_color = texts[random() % 6];
        record.m_timestamp = texts[random() % 6];
        record.m_id = random() % 2 == 0 ? random() : std::numeric_limits<uint64_t>::max();
        for (uint32_t p = random() % 4; p > 0; --p)
            record.m_properties.emplace_back(texts[random() % 6], texts[random() % 6]);
        list->addObject(record);
    }
    return list;
}

} // namespace

TEST(GeoJsonTextTest, textOfAnyListIsMeasuredToTheByte)
{
    testenv::EmulatedDrives drives(false);
    drives.useInThisProcess();
    TempDir dir;
    QtMessageCapture capture;
    std::mt19937 random(3);
    for (int round = 0; round < 300; ++round) {
        const std::unique_ptr<CUserObjs> list = randomList(random);
        const std::string path = dir / "list.json";
        ASSERT_TRUE(list->saveGeoJson(QString::fromStdString(path)));
        ASSERT_EQ(list->geoJsonTextBytes(), testenv::readFile(path).size()) << "round " << round;
    }
}

TEST(GeoJsonTextTest, positionsAndElementsAddTheirLinesToAnEmptyArray)
{
    // [10.5, 59.25] as a Point's two numbers and as one MultiPoint position (see
    // kTwoPointIndex in ExpectedIndex.h); [[10.5, 59.25], [10.75, 59.29999923706055]].
    EXPECT_EQ(elementsTextBytes(2, 9, 20), 52u);
    EXPECT_EQ(positionsTextBytes(1, 9, 20), 104u);
    EXPECT_EQ(positionsTextBytes(2, 31, 20), 2 * 96 - 1 + 31u);
    // A Polygon's positions, one level deeper in their ring.
    EXPECT_EQ(positionsTextBytes(1, 9, 24), 120u);
    EXPECT_EQ(positionsTextBytes(0, 0, 20), 0u);
    // 17.8 million points of 17-digit numbers need more than one text can hold.
    EXPECT_GT(positionsTextBytes(17800000, 17800000 * 34ull, 20), kMaxJsonTextBytes);
}

// Only the first and last pages of the 2 GiB are touched.
TEST(GeoJsonTextTest, longestTextIsTheLongestByteArrayOfQt)
{
    QByteArray text;
    text.resize(int(kMaxJsonTextBytes));
    EXPECT_EQ(uint64_t(text.size()), kMaxJsonTextBytes);
    text.clear();
    text.squeeze();
#if defined(__SANITIZE_ADDRESS__)
    // Qt asks the allocator for SIZE_MAX bytes there, which AddressSanitizer reports
    // as an error instead of failing the allocation.
    GTEST_SKIP() << "one byte more is tried only without AddressSanitizer";
#else
    EXPECT_THROW(text.resize(int(kMaxJsonTextBytes + 1)), std::bad_alloc);
#endif
}

// 21.9 million points whose numbers are "0" and a few "10" make an index of exactly the
// longest text; one more "10" makes it one character too long, and the save refuses it.
// The refusal comes before the document is built (Qt would take 40 s and 4.7 GB to find
// out): tools/bench/oversize_index.sh measures that on a whole run.
TEST(GeoJsonTextTest, indexAtTheLimitIsMeasuredExactlyAndOneCharacterMoreIsRefused)
{
    testenv::EmulatedDrives drives(false);
    drives.useInThisProcess();
    TempDir dir;
    QtMessageCapture capture;

    CZelnarGeoJSON record;
    record.m_type = GeomMultiPoint;
    record.m_coordinates = {0.0f, 0.0f};
    CUserObjs one(nullptr);
    one.addObject(record);
    const uint64_t onePoint = one.geoJsonTextBytes();
    // Every further point of two one-character numbers adds 98 bytes.
    const uint64_t points = (kMaxJsonTextBytes - onePoint) / 98 + 1;
    const uint64_t rest = kMaxJsonTextBytes - (onePoint + (points - 1) * 98);
    record.m_coordinates.assign(2 * points, 0.0f);
    for (uint64_t i = 0; i < rest; ++i)
        record.m_coordinates[i] = 10.0f;
    CUserObjs list(nullptr);
    list.addObject(record);
    record.m_coordinates = std::vector<float>();

    EXPECT_EQ(list.geoJsonTextBytes(), kMaxJsonTextBytes);

    list.m_objects[0].m_coordinates[rest] = 10.0f;
    EXPECT_EQ(list.geoJsonTextBytes(), kMaxJsonTextBytes + 1);
    const std::string path = dir / "line7.json";
    testenv::writeFile(path, "an earlier index");
    EXPECT_FALSE(list.saveGeoJson(QString::fromStdString(path)));
    EXPECT_EQ(testenv::readFile(path), "an earlier index");
    EXPECT_EQ(testenv::folderEntries(dir.path()), std::vector<std::string>{"line7.json"});
    EXPECT_EQ(QtMessageCapture::messages(), std::vector<QtMessageCapture::Message>{});
}
