// The GeoJSON file of a user-object list: the exact bytes of an index, one table of
// geometry and property cases, the failures (empty list, unopenable path, failed
// write), the messages on Qt's log, and the file read back by an independent reader.

#include "CUserObjs.h"
#include "CZelnarGeoJSON.h"
#include "ExpectedIndex.h"
#include "QtMessageCapture.h"
#include "TestEnvironment.h"

#include <QByteArray>
#include <QColor>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

using testenv::TempDir;
using testenv::kTwoEdgePoints;
using testenv::kTwoPointIndex;

namespace {

using Messages = std::vector<QtMessageCapture::Message>;

// What the coverage index writer hands over: a new record made a MultiPoint.
CZelnarGeoJSON indexRecord(std::vector<float> coordinates)
{
    // A default-constructed record with only its type and coordinates set, so its id is 0, its
    // colour and timestamp empty and it has no properties.
    CZelnarGeoJSON record;
    record.m_type = GeomMultiPoint;
    record.m_coordinates = std::move(coordinates);
    return record;
}

// Every test gets drives of its own, so that the list's database lookup cannot find a
// database another test left behind.
class GeoJsonWriterTest : public ::testing::Test
{
protected:
    // Done in the constructor so the emulated drives are in use before any list in the test body
    // is made.
    GeoJsonWriterTest() { m_drives.useInThisProcess(); }

    // The false argument is passed as the one in GeoJsonTextTest is; the fixture only relies on
    // the drives being private to this test.
    testenv::EmulatedDrives m_drives{false};
    TempDir m_dir;
    // Collects Qt's log for the test so each test can compare the exact list of messages, and an
    // empty list means nothing was logged.
    QtMessageCapture m_capture;
};

} // namespace

// The earlier file is written with 2000 bytes, more than the index holds, so an exact match of the
// bytes read back also shows the file was truncated rather than written over its start with the
// old tail left behind.
TEST_F(GeoJsonWriterTest, indexOfTwoEdgePointsIsWrittenByteForByteOverAnEarlierFile)
{
    const std::string path = m_dir / "line7.json";
    testenv::writeFile(path, std::string(2000, 'x'));
    CUserObjs list(nullptr);
    list.addObject(indexRecord(kTwoEdgePoints));

    EXPECT_TRUE(list.saveGeoJson(QString::fromStdString(path)));

    EXPECT_EQ(testenv::readFile(path), kTwoPointIndex);
    // The predicted length has to equal the bytes actually written, counted without building the
    // document.
    EXPECT_EQ(list.geoJsonTextBytes(), std::string(kTwoPointIndex).size());
    // A successful save logs nothing.
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

TEST_F(GeoJsonWriterTest, indexReadsBackThroughAnIndependentGeoJsonReader)
{
    // gdal-bin is part of the test dependencies (tools/install-deps.sh --tests).
    const std::optional<std::string> ogrinfo = testenv::findProgram("ogrinfo");
    // Fails rather than skips when the reader is absent, so a machine without it cannot pass this
    // test unnoticed.
    ASSERT_TRUE(ogrinfo) << "ogrinfo not found: install Debian's gdal-bin";
    const std::string path = m_dir / "line7.json";
    CUserObjs list(nullptr);
    list.addObject(indexRecord(kTwoEdgePoints));
    ASSERT_TRUE(list.saveGeoJson(QString::fromStdString(path)));

    // ogrinfo is run read-only on all layers of the file; its exit code and text are the only
    // contact with the reader.
    const testenv::ProcessResult result = testenv::runProcess(*ogrinfo, {"-ro", "-al", path});

    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string& out = result.out;
    EXPECT_NE(out.find("using driver `GeoJSON' successful."), std::string::npos) << out;
    EXPECT_NE(out.find("Geometry: Multi Point\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Feature Count: 1\n"), std::string::npos) << out;
    // The id is written as a JSON string, so the reader types the field as String and prints 0.
    EXPECT_NE(out.find("  PLAV_ID (String) = 0\n"), std::string::npos) << out;
    // The MultiPoint takes the list's marker colour, 128,0,128 as the default (see the empty-list
    // test), written as #800080.
    EXPECT_NE(out.find("  marker-color (String) = #800080\n"), std::string::npos) << out;
    // The second latitude is the float nearest 59.3, written at double precision in the file and
    // printed with fewer digits by the reader.
    EXPECT_NE(out.find("  MULTIPOINT ((10.5 59.25),(10.75 59.2999992370605))\n"), std::string::npos) << out;
}

namespace {

// The inputs of one table object; type is a plain int32_t so a case can name values that are not
// enumerators, such as 4, -1 and 6.
struct ObjectFields
{
    int32_t type;
    std::vector<float> coordinates;
    QString color;
    QString timestamp;
    uint64_t id;
    std::vector<std::pair<std::string, std::string>> properties;
};

struct WriterCase
{
    const char* name;
    std::vector<ObjectFields> objects;
    // The "features" array the file must hold, in compact JSON.
    std::string features;
    // One such debug line is expected for every object the save passes over.
    int unsupported; // "Unsupported type" debug lines
};

// GoogleTest calls this to print a parameter, so a failing case is shown by its name instead of
// raw bytes.
void PrintTo(const WriterCase& c, std::ostream* os)
{
    *os << c.name;
}

// Copies each field into a new record; the record's serial comes from the global counter and plays
// no part in the file.
CZelnarGeoJSON makeRecord(const ObjectFields& fields)
{
    CZelnarGeoJSON record;
    record.m_type = static_cast<GeometryType>(fields.type);
    record.m_coordinates = fields.coordinates;
    record.m_color = fields.color;
    record.m_timestamp = fields.timestamp;
    record.m_id = fields.id;
    record.m_properties = fields.properties;
    return record;
}

// The whole file expected for a features array: the compact text laid out the way
// kTwoPointIndex shows (checked byte for byte there).
std::string expectedFile(const std::string& features)
{
    // The compact expectation is parsed and written again with toJson's default indented layout,
    // which is how the save is expected to lay out its file.
    QJsonParseError error;
    const QByteArray compact = QByteArray::fromStdString("{\"features\":" + features + ",\"type\":\"FeatureCollection\"}");
    const QJsonDocument document = QJsonDocument::fromJson(compact, &error);
    // A parse error here means the expectation itself is malformed, not the file under test.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << "bad expectation: " << features;
    // QJsonObject holds its keys sorted, so the expected file lists keys alphabetically whatever
    // order the case wrote them in; this is why extra properties "sort in".
    return document.toJson().toStdString();
}

std::string feature(const std::string& geometryType, const std::string& coordinates, const std::string& properties)
{
    // A duplicate key in the properties text is collapsed by the reparse in expectedFile, so each
    // case writes only the value it expects to survive.
    return "{\"geometry\":{\"coordinates\":" + coordinates + ",\"type\":\"" + geometryType +
           "\"},\"properties\":" + properties + ",\"type\":\"Feature\"}";
}

// The property every MultiPoint carries: the list's default marker colour, not the record's own
// colour.
const char* const kMagenta = "\"marker-color\":\"#800080\"";

// Adds the table parameter to the fixture, so each case still gets its own drives, folder and
// message capture.
class GeoJsonWriterTableTest : public GeoJsonWriterTest, public ::testing::WithParamInterface<WriterCase>
{
};

} // namespace

TEST_P(GeoJsonWriterTableTest, fileHoldsTheExpectedFeatures)
{
    const WriterCase& c = GetParam();
    const std::string path = m_dir / "objects.json";
    CUserObjs list(nullptr);
    // Objects are added in the case's order; the file keeps that order for the objects it writes.
    for (const ObjectFields& fields : c.objects)
        list.addObject(makeRecord(fields));

    // Saving succeeds even when every object is unsupported and the features array is empty.
    EXPECT_TRUE(list.saveGeoJson(QString::fromStdString(path)));

    // The file and the predicted length are both checked against the same expected text.
    EXPECT_EQ(testenv::readFile(path), expectedFile(c.features));
    EXPECT_EQ(list.geoJsonTextBytes(), expectedFile(c.features).size());
    // The only messages allowed are the unsupported-type debug lines, exactly as many as the case
    // counts.
    EXPECT_EQ(QtMessageCapture::messages(),
              Messages(size_t(c.unsupported), QtMessageCapture::Message(QtDebugMsg, "Unsupported type")));
}

// Together the cases show that: an odd last value is dropped; a Polygon is one unclosed ring,
// empty under two values; LineString and Polygon take their own colour as stroke and never a
// timestamp; a Point needs two values or is skipped with a debug line; the id goes out in full as
// text; extra properties override built-in ones, the later duplicate winning; names are UTF-8 and
// escaped; GeomNone, 4, -1 and 6 are skipped, the rest keeping their order.
INSTANTIATE_TEST_SUITE_P(
    Objects, GeoJsonWriterTableTest,
    ::testing::Values(
        WriterCase{"multiPointDropsTheLastOfAnOddNumberOfValues",
                   {{GeomMultiPoint, {1, 2, 3, 4, 5}, "", "", 0, {}}},
                   "[" + feature("MultiPoint", "[[1,2],[3,4]]", std::string("{\"PLAV_ID\":\"0\",") + kMagenta + "}") + "]",
                   0},
        WriterCase{"multiPointOfOneValueHasNoPositions",
                   {{GeomMultiPoint, {1}, "", "", 0, {}}},
                   "[" + feature("MultiPoint", "[]", std::string("{\"PLAV_ID\":\"0\",") + kMagenta + "}") + "]",
                   0},
        WriterCase{"coordinatesAreTheStoredFloatsInShortestForm",
                   {{GeomMultiPoint, {-0.5f, 0.1f, 1e-7f, -180.0f, 123456.789f, 0.0f}, "", "", 0, {}}},
                   "[" + feature("MultiPoint",
                                 "[[-0.5,0.10000000149011612],[1.0000000116860974e-07,-180],[123456.7890625,0]]",
                                 std::string("{\"PLAV_ID\":\"0\",") + kMagenta + "}") + "]",
                   0},
        WriterCase{"multiPointTakesTheListColourAndItsTimestamp",
                   {{GeomMultiPoint, {1, 2}, "red", "2024-05-01T10:00:00", 0, {}}},
                   "[" + feature("MultiPoint", "[[1,2]]",
                                 std::string("{\"PLAV_ID\":\"0\",") + kMagenta + ",\"timestamp\":\"2024-05-01T10:00:00\"}") + "]",
                   0},
        WriterCase{"lineStringDropsTheOddValueAndNeverHasATimestamp",
                   {{GeomLineString, {1, 2, 3, 4, 5}, "blue", "2024-05-01T10:00:00", 0, {}}},
                   "[" + feature("LineString", "[[1,2],[3,4]]", "{\"PLAV_ID\":\"0\",\"stroke\":\"blue\"}") + "]", 0},
        WriterCase{"lineStringOfNoValuesHasNoPositionsAndAnEmptyStroke",
                   {{GeomLineString, {}, "", "", 0, {}}},
                   "[" + feature("LineString", "[]", "{\"PLAV_ID\":\"0\",\"stroke\":\"\"}") + "]", 0},
        WriterCase{"polygonRingIsNotClosedAndPolygonNeverHasATimestamp",
                   {{GeomPolygon, {1, 2, 3, 4, 5, 6, 7}, "#00ff00", "2024-05-01T10:00:00", 0, {}}},
                   "[" + feature("Polygon", "[[[1,2],[3,4],[5,6]]]", "{\"PLAV_ID\":\"0\",\"stroke\":\"#00ff00\"}") + "]", 0},
        WriterCase{"polygonOfNoValuesHoldsOneEmptyRing",
                   {{GeomPolygon, {}, "", "", 0, {}}},
                   "[" + feature("Polygon", "[[]]", "{\"PLAV_ID\":\"0\",\"stroke\":\"\"}") + "]", 0},
        WriterCase{"polygonOfOneValueHoldsOneEmptyRing",
                   {{GeomPolygon, {1}, "", "", 0, {}}},
                   "[" + feature("Polygon", "[[]]", "{\"PLAV_ID\":\"0\",\"stroke\":\"\"}") + "]", 0},
        WriterCase{"pointTakesTheFirstTwoValuesItsColourAndTimestamp",
                   {{GeomPoint, {1, 2, 3, 4}, "red", "2024-05-01T10:00:00", 0, {}}},
                   "[" + feature("Point", "[1,2]",
                                 "{\"PLAV_ID\":\"0\",\"marker-color\":\"red\",\"timestamp\":\"2024-05-01T10:00:00\"}") + "]",
                   0},
        WriterCase{"pointWithAnEmptyColourHasAnEmptyMarkerColour",
                   {{GeomPoint, {1, 2}, "", "", 0, {}}},
                   "[" + feature("Point", "[1,2]", "{\"PLAV_ID\":\"0\",\"marker-color\":\"\"}") + "]", 0},
        WriterCase{"pointOfOneValueIsPassedOverAsUnsupported", {{GeomPoint, {1}, "red", "", 0, {}}}, "[]", 1},
        WriterCase{"pointOfNoValuesIsPassedOverAsUnsupported", {{GeomPoint, {}, "red", "", 0, {}}}, "[]", 1},
        WriterCase{"largestIdIsWrittenInFullAsText",
                   {{GeomMultiPoint, {1, 2}, "", "", 18446744073709551615u, {}}},
                   "[" + feature("MultiPoint", "[[1,2]]",
                                 std::string("{\"PLAV_ID\":\"18446744073709551615\",") + kMagenta + "}") + "]",
                   0},
        WriterCase{"extraPropertiesReplaceTheIdAndSortIn",
                   {{GeomMultiPoint, {1, 2}, "", "", 7, {{"PLAV_ID", "x"}, {"name", "y"}}}},
                   "[" + feature("MultiPoint", "[[1,2]]", std::string("{\"PLAV_ID\":\"x\",") + kMagenta + ",\"name\":\"y\"}") + "]",
                   0},
        WriterCase{"extraPropertiesReplaceColourAndTimestamp",
                   {{GeomPoint, {1, 2}, "red", "t0", 0,
                     {{"timestamp", "t1"}, {"marker-color", "green"}, {"Zed", "1"}, {"_u", "2"}, {"1num", "3"}}}},
                   "[" + feature("Point", "[1,2]",
                                 "{\"1num\":\"3\",\"PLAV_ID\":\"0\",\"Zed\":\"1\",\"_u\":\"2\",\"marker-color\":\"green\","
                                 "\"timestamp\":\"t1\"}") + "]",
                   0},
        WriterCase{"extraPropertyCanReplaceTheStroke",
                   {{GeomLineString, {1, 2}, "red", "", 0, {{"stroke", "blue"}}}},
                   "[" + feature("LineString", "[[1,2]]", "{\"PLAV_ID\":\"0\",\"stroke\":\"blue\"}") + "]", 0},
        WriterCase{"laterOfTwoPropertiesWithTheSameNameWins",
                   {{GeomMultiPoint, {1, 2}, "", "", 0, {{"name", "first"}, {"name", "second"}}}},
                   "[" + feature("MultiPoint", "[[1,2]]", std::string("{\"PLAV_ID\":\"0\",") + kMagenta + ",\"name\":\"second\"}") + "]",
                   0},
        WriterCase{"propertiesAreReadAsUtf8AndEscaped",
                   {{GeomMultiPoint, {1, 2}, "", "", 0, {{"k\xc3\xa4y", "\xe2\x82\xac \"q\" \\ \t\x01"}}}},
                   "[" + feature("MultiPoint", "[[1,2]]",
                                 std::string("{\"PLAV_ID\":\"0\",") + kMagenta +
                                     ",\"k\xc3\xa4y\":\"\xe2\x82\xac \\\"q\\\" \\\\ \\t\\u0001\"}") + "]",
                   0},
        WriterCase{"unsupportedObjectIsSkippedAndTheOthersKeepTheirOrder",
                   {{GeomNone, {1, 2}, "", "", 0, {}}, {GeomMultiPoint, {1, 2}, "", "", 1, {}}, {GeomPoint, {3, 4}, "", "", 2, {}}},
                   "[" + feature("MultiPoint", "[[1,2]]", std::string("{\"PLAV_ID\":\"1\",") + kMagenta + "}") + "," +
                       feature("Point", "[3,4]", "{\"PLAV_ID\":\"2\",\"marker-color\":\"\"}") + "]",
                   1},
        WriterCase{"listOfUnsupportedObjectsOnlyHasNoFeatures",
                   {{GeomNone, {1, 2}, "", "", 0, {}}, {4, {1, 2}, "", "", 0, {}}, {-1, {1, 2}, "", "", 0, {}}, {6, {1, 2}, "", "", 0, {}}},
                   "[]", 4}),
    [](const ::testing::TestParamInfo<WriterCase>& info) { return std::string(info.param.name); });

// The list's starting state is checked first: no objects and the default marker colour that every
// MultiPoint writes.
TEST_F(GeoJsonWriterTest, emptyListGivesFalseAndLeavesTheFileAlone)
{
    CUserObjs list(nullptr);
    EXPECT_TRUE(list.m_objects.isEmpty());
    EXPECT_EQ(list.m_markerColor, QColor(128, 0, 128));

    const std::string earlier = m_dir / "earlier.json";
    testenv::writeFile(earlier, "what an earlier run wrote\n");
    // An empty list is refused before anything is opened: the earlier file keeps its contents
    // rather than being truncated.
    EXPECT_FALSE(list.saveGeoJson(QString::fromStdString(earlier)));
    EXPECT_EQ(testenv::readFile(earlier), "what an earlier run wrote\n");

    const std::string fresh = m_dir / "fresh.json";
    EXPECT_FALSE(list.saveGeoJson(QString::fromStdString(fresh)));
    // Nor is a new file created at a path where none existed, and no message is logged for the
    // refusal.
    EXPECT_FALSE(testenv::fileExists(fresh));
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

// The save does not create missing folders: opening fails, it logs one warning and returns false.
TEST_F(GeoJsonWriterTest, pathInAMissingFolderGivesTheWarningAndFalseAndCreatesNothing)
{
    const std::string path = m_dir / "missing/line7.json";
    CUserObjs list(nullptr);
    list.addObject(indexRecord({10.5f, 59.25f}));

    EXPECT_FALSE(list.saveGeoJson(QString::fromStdString(path)));

    EXPECT_FALSE(testenv::fileExists(m_dir / "missing"));
    EXPECT_EQ(QtMessageCapture::messages(), (Messages{{QtWarningMsg, "Couldn't open save file."}}));
}

TEST_F(GeoJsonWriterTest, failedWriteIntoADeviceGivesFalseAndLeavesTheLinkToIt)
{
    // /dev/full opens for writing and fails every write with ENOSPC. The index path is
    // a link to it: a device is written directly, and nothing at the path is removed
    // or renamed over.
    std::FILE* full = std::fopen("/dev/full", "w");
    // These checks pin down the device's behaviour on this machine before the save is tested
    // against it.
    ASSERT_NE(full, nullptr);
    // Unbuffered, so fwrite itself reaches the device and reports the failure at once instead of
    // at fclose.
    std::setvbuf(full, nullptr, _IONBF, 0);
    errno = 0;
    EXPECT_EQ(std::fwrite("x", 1, 1, full), 0u);
    EXPECT_EQ(errno, ENOSPC);
    std::fclose(full);

    // A small document stays in the file's buffer until it is flushed; a large one
    // goes to the device within the write itself.
    std::vector<float> many;
    // 6000 values make 3000 positions, a document large enough to be written during the write call
    // itself rather than only at flush.
    for (int i = 0; i < 6000; ++i)
        many.push_back(10.0f + float(i) * 0.001f);
    // Both sizes must give false, so a failure detected only at flush and one detected during the
    // write are both reported.
    for (const std::vector<float>& coordinates : {std::vector<float>{10.5f, 59.25f}, many}) {
        const std::string path = m_dir / "line7.json";
        // The link is created anew in each round; it is removed at the end of the round because
        // create_symlink fails when the path already exists.
        std::filesystem::create_symlink("/dev/full", path);
        CUserObjs list(nullptr);
        list.addObject(indexRecord(coordinates));

        EXPECT_FALSE(list.saveGeoJson(QString::fromStdString(path))) << coordinates.size() << " values";

        // The path is still the same link afterwards, so the save wrote through it and did not
        // replace it with a file.
        EXPECT_TRUE(testenv::isLinkTo(path, "/dev/full")) << coordinates.size() << " values";
        // No other entry is left in the folder.
        EXPECT_EQ(testenv::folderEntries(m_dir.path()), std::vector<std::string>{"line7.json"});
        std::error_code error;
        std::filesystem::remove(path, error);
    }
    // The device itself is still a character device, not replaced by a regular file.
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
    EXPECT_EQ(QtMessageCapture::messages(), Messages{});
}

// addObject stores copies: changes to the record after both adds do not reach the list, and both
// copies keep the record's serial.
TEST_F(GeoJsonWriterTest, listHoldsCopiesThatKeepTheRecordsSerial)
{
    const std::string path = m_dir / "twice.json";
    CZelnarGeoJSON record = indexRecord({1, 2});
    CUserObjs list(nullptr);
    list.addObject(record);
    list.addObject(record);
    record.m_coordinates = {9, 9};
    record.m_id = 5;

    ASSERT_EQ(list.m_objects.size(), 2);
    EXPECT_EQ(list.m_objects[0].m_serial, record.m_serial);
    EXPECT_EQ(list.m_objects[1].m_serial, record.m_serial);
    EXPECT_TRUE(list.saveGeoJson(QString::fromStdString(path)));
    const std::string one = feature("MultiPoint", "[[1,2]]", std::string("{\"PLAV_ID\":\"0\",") + kMagenta + "}");
    // The file holds two identical features with the values at the time of adding, coordinates
    // [1,2] and id 0, not the later {9, 9} and 5.
    EXPECT_EQ(testenv::readFile(path), expectedFile("[" + one + "," + one + "]"));
}
