// The user-object record: its values when new, the process-wide serial counter, and
// copies that keep the serial and share nothing with their source.

#include "CZelnarGeoJSON.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Properties = std::vector<std::pair<std::string, std::string>>;

// A record made by the default constructor: type GeomNone, whose enumerator value is pinned at 5,
// no coordinates, timestamp and colour for which isEmpty holds (true for null as well as empty
// QStrings), id 0, the two spare fields at 0 and 3, and no properties.
TEST(CZelnarGeoJSONTest, newRecordIsOfNoTypeAndEmpty)
{
    const CZelnarGeoJSON record;
    EXPECT_EQ(record.m_type, GeomNone);
    EXPECT_EQ(static_cast<int32_t>(record.m_type), 5);
    EXPECT_TRUE(record.m_coordinates.empty());
    EXPECT_TRUE(record.m_timestamp.isEmpty());
    EXPECT_TRUE(record.m_color.isEmpty());
    EXPECT_EQ(record.m_id, 0u);
    EXPECT_EQ(record.m_spare0, 0);
    EXPECT_EQ(record.m_spare1, 3);
    EXPECT_TRUE(record.m_properties.empty());
}

// Each default construction takes the current g_nextSerial and increments it, so three new records
// after the reset get 0, 1 and 2.
TEST(CZelnarGeoJSONTest, newRecordsCountUpFromZeroWhileCopiesKeepTheirSourcesSerial)
{
    // The counter is process-wide and other tests of this program make records too.
    g_nextSerial = 0;
    const CZelnarGeoJSON first;
    const CZelnarGeoJSON second;
    const CZelnarGeoJSON third;
    EXPECT_EQ(first.m_serial, 0);
    EXPECT_EQ(second.m_serial, 1);
    EXPECT_EQ(third.m_serial, 2);

    // Copy construction keeps the source's serial (1 here) and does not advance the counter: after
    // three records and one copy it stands at 3, and the next new record gets 3.
    const CZelnarGeoJSON copy(second);
    EXPECT_EQ(copy.m_serial, 1);
    EXPECT_EQ(g_nextSerial, 3);

    const CZelnarGeoJSON fourth;
    EXPECT_EQ(fourth.m_serial, 3);
}

// Every member gets a non-default value, including the largest uint64_t id, a negative spare and
// two properties with the same name, so a copy that skipped or defaulted any member fails one
// check; the serial is compared with the source's rather than with a fixed number.
TEST(CZelnarGeoJSONTest, copyTakesEveryMember)
{
    CZelnarGeoJSON source;
    source.m_type = GeomPolygon;
    source.m_coordinates = {1.5f, 2.5f, 3.5f};
    source.m_timestamp = "2024-05-01T10:00:00";
    source.m_color = "red";
    source.m_id = 18446744073709551615u;
    source.m_spare0 = -7;
    source.m_spare1 = 11;
    source.m_properties = {{"name", "line 7"}, {"name", "again"}};

    const CZelnarGeoJSON copy(source);
    EXPECT_EQ(copy.m_type, GeomPolygon);
    EXPECT_EQ(copy.m_coordinates, source.m_coordinates);
    EXPECT_EQ(copy.m_timestamp, source.m_timestamp);
    EXPECT_EQ(copy.m_color, source.m_color);
    EXPECT_EQ(copy.m_id, source.m_id);
    EXPECT_EQ(copy.m_spare0, -7);
    EXPECT_EQ(copy.m_serial, source.m_serial);
    EXPECT_EQ(copy.m_spare1, 11);
    EXPECT_EQ(copy.m_properties, source.m_properties);
}

// Checked in both directions: changing the copy's vector, property pair and colour in place leaves
// the source at its values, and then changing the source leaves the copy at {9, 2, 3} and {"a",
// "changed"}.
TEST(CZelnarGeoJSONTest, copyAndSourceChangeIndependently)
{
    CZelnarGeoJSON source;
    source.m_coordinates = {1, 2};
    source.m_properties = {{"a", "1"}};
    source.m_color = "red";

    CZelnarGeoJSON copy(source);
    copy.m_coordinates.push_back(3);
    copy.m_coordinates[0] = 9;
    copy.m_properties[0].second = "changed";
    copy.m_color = "blue";
    EXPECT_EQ(source.m_coordinates, (std::vector<float>{1, 2}));
    EXPECT_EQ(source.m_properties, (Properties{{"a", "1"}}));
    EXPECT_EQ(source.m_color, "red");

    source.m_coordinates.clear();
    source.m_properties.emplace_back("b", "2");
    EXPECT_EQ(copy.m_coordinates, (std::vector<float>{9, 2, 3}));
    EXPECT_EQ(copy.m_properties, (Properties{{"a", "changed"}}));
}
