/*
 * Feeds DeviceValues reply texts and checks the table of rows, the needle position and the row
 * scales that come out. valueText builds a well-formed reply whose numbers follow from the group
 * index, so expected cells can be worked out from the row alone; other tests cut, replace or
 * distort that text. Within a group the order is current, maximum, minimum, a fourth number and
 * the changed flag. The needle carries over from one parse to the next, so a test that expects a
 * first-step value needs a fresh DeviceValues.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Source/DeviceValues.h"

namespace
{
// A value text as the unit sends it: 14 groups, "], [" never, "],[" always.
std::string valueText(int meter, int row1Current = 5)
{
    std::string text = "{\"VELLACOR\":[[";
    for (int g = 0; g < 14; ++g)
    {
        if (g > 0)
            text += "],[";
        // With the default, group 1 reads "5, 101, 1, 7, 1". ParseTable searches for exactly these
        // digits and blanks, so a change to the formula or the spacing here must be repeated
        // there.
        const int current = g == 1 ? row1Current : g;
        text += std::to_string(current) + ", " + std::to_string(100 + g) + ", " + std::to_string(g % 3) + ", 7, " +
                std::to_string(g % 2);
    }
    return text + "]],\"meter\": " + std::to_string(meter) + "}";
}
} // namespace

TEST(DeviceValues, ParsesEveryGroupAndTheMeter)
{
    DeviceValues values;
    // The status line and blank line come before the first brace, so the parse has to find the
    // start of the values by itself.
    const float needle = values.ParseDeviceValues("HTTP/1.1 200 OK\r\n\r\n" + valueText(0));
    const auto table = values.snapshot();
    for (int g = 0; g < 14; ++g)
    {
        const auto& row = table[static_cast<size_t>(g)];
        EXPECT_EQ(row[0], g == 1 ? 5 : g) << g;
        EXPECT_EQ(row[1], 100 + g) << g;
        EXPECT_EQ(row[2], g % 3) << g;
        EXPECT_EQ(row[3], 7) << g;
        EXPECT_EQ(row[4], g % 2) << g;
    }
    // Meter 0 lies at -2.05 on the curve and the needle starts at 0, so the first step of 40 %
    // ends at -0.82; the second ends at -0.492 - 0.82 = -1.312.
    EXPECT_FLOAT_EQ(needle, 0.4f * -2.05f);
    // Each further parse moves the needle 40 % of the remaining way.
    EXPECT_NEAR(values.ParseDeviceValues(valueText(0)), -0.82 * 0.6 + 0.4 * -2.05, 1e-6);
    EXPECT_TRUE(values.rangesKnown());
}

TEST(DeviceValues, MeterCurvePointsAndClamping)
{
    struct Case
    {
        int index;
        float value;
    };
    // Between curve points the value is interpolated linearly: 15 is halfway from 0 to 30 and
    // gives -1.65, midway between -2.05 and -1.25. Indexes below 0 or above 255 take the value of
    // the nearest end.
    for (const auto& c : {Case{0, -2.05f}, Case{15, -1.65f}, Case{30, -1.25f}, Case{65, -0.5f}, Case{99, 0.3f},
                          Case{155, 1.1f}, Case{255, 1.9f}, Case{-4, -2.05f}, Case{9999, 1.9f}})
        EXPECT_NEAR(DeviceValues::meterValue(c.index), c.value, 1e-6) << c.index;
}

TEST(DeviceValues, TextsOffTheLayoutNeverBreakTheParse)
{
    // The cases cover empty and cut texts, long runs of separators, numbers too large for int and
    // a meter below the table. The last one passes its length explicitly, because a string built
    // from the bare literal would end at the embedded zero byte.
    const std::string cases[] = {
        "",
        "{",
        "{\"",
        "no braces at all",
        "{\"x\":[[1, 2",
        valueText(300).substr(0, 40),
        std::string(3000, ','),
        std::string(3000, '['),
        "{\"x\":[[99999999999999999999, -99999999999999999999, 1, 1, 1]],\"m\": 99999999999}",
        valueText(-20),
        std::string("{\"x\":[[1\0, 2", 11),
    };
    for (const auto& text : cases)
    {
        // A fresh object for each text keeps the needle one step away from 0, which the bounds
        // below rely on.
        DeviceValues values;
        const float needle = values.ParseDeviceValues(text);
        // One step covers 40 % of the way to a curve value between -2.05 and 1.9, so whatever the
        // text holds, the needle must end between -0.82 and 0.76. The 1e-6 allows for float
        // rounding.
        EXPECT_TRUE(std::isfinite(needle)) << text;
        EXPECT_GE(needle, 0.4f * -2.05f - 1e-6f);
        EXPECT_LE(needle, 0.4f * 1.9f + 1e-6f);
    }
}

TEST(DeviceValues, BlankAfterTheGroupSeparatorShiftsLaterNumbers)
{
    std::string shifted = valueText(0);
    // The replacement is four characters long, so the search resumes right behind it.
    for (size_t at = shifted.find("],["); at != std::string::npos; at = shifted.find("],[", at + 4))
        shifted.replace(at, 3, "], [");
    DeviceValues values;
    values.ParseDeviceValues(shifted);
    // "[5" no longer reads as 5: the layout must be followed exactly.
    EXPECT_EQ(values.value(1, DeviceValues::current), 0.0f);
}

TEST(DeviceValues, RowsWithoutARangeHaveNoScale)
{
    DeviceValues values;
    // Row 0 runs from 0 to 10, row 1 has 3 at both ends, and row 2 has maximum 1 below minimum 5.
    values.ParseDeviceValues("{\"x\":[[0, 10, 0, 0, 0],[3, 3, 3, 0, 0],[0, 1, 5, 0, 0]],\"m\": 1}");
    // The scale is one divided by maximum minus minimum, here 1 / (10 - 0). Where that difference
    // is not positive the result is 0 instead of a division by zero or a negative scale.
    EXPECT_FLOAT_EQ(values.scale(0), 0.1f);
    EXPECT_EQ(values.scale(1), 0.0f); // maximum equals minimum
    EXPECT_EQ(values.scale(2), 0.0f); // maximum below minimum
    // A row outside the table also answers 0.
    EXPECT_EQ(values.scale(99), 0.0f);
}

TEST(DeviceValues, NeedleMovesFortyPercentOfTheWayPerParse)
{
    struct Case
    {
        int meter;
        float needles[3];
    };
    // Meter 120 lies at 0.6: 0.24, then 0.24 + 0.4 * 0.36 = 0.384, then 0.384 + 0.4 * 0.216 =
    // 0.4704.
    for (const auto& c : {Case{120, {0.24f, 0.384f, 0.4704f}}, Case{0, {-0.82f, -1.312f, -1.6072f}}})
    {
        DeviceValues values;
        for (const float expected : c.needles)
            EXPECT_NEAR(values.ParseDeviceValues(valueText(c.meter)), expected, 1e-6) << c.meter;
    }
}

TEST(DeviceValues, ParseTable)
{
    struct Cell
    {
        int row;
        DeviceValues::Column column;
        float value;
    };
    enum class Ranges
    {
        unknown,
        known
    };
    struct Case
    {
        const char* what;
        std::string text;
        std::vector<Cell> cells;
        float needle; // after one parse
        Ranges ranges;
    };
    // valueText with one group's five numbers replaced.
    auto withGroup = [](int meter, const std::string& group, const std::string& numbers)
    {
        // The group must occur in the text: on a failed find, replace gets npos as its position
        // and throws std::out_of_range.
        std::string text = valueText(meter);
        return text.replace(text.find(group), group.size(), numbers);
    };
    // Dropping the closing brace lets further fields follow the meter before the object is closed
    // again.
    const std::string info = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n\r\n" +
                             valueText(120).substr(0, valueText(120).size() - 1) +
                             ",\"port\": 49152,\"fileBsy\":0,\"dstate\": 255}";
    // Each needle is 0.4 times the curve value: meter 99 gives 0.4 * 0.3 = 0.12, and 300 is held
    // at 1.9 and gives 0.76. A text without a meter ends where meter 0 does, at -0.82.
    const Case cases[] = {
        {"an /info reply: headers before, more fields after the meter",
         info,
         {{0, DeviceValues::maximum, 100}, {13, DeviceValues::current, 13}, {13, DeviceValues::changed, 1}},
         0.24f,
         Ranges::known},
        {"negative numbers and a changed flag",
         withGroup(99, "5, 101, 1, 7, 1", "-13, 12, -24, 0, 1"),
         {{1, DeviceValues::current, -13},
          {1, DeviceValues::minimum, -24},
          {1, DeviceValues::changed, 1},
          {2, DeviceValues::maximum, 102}},
         0.12f,
         Ranges::known},
        {"cut inside the first group",
         "{\"u\":[[7, 9",
         {{0, DeviceValues::current, 7}, {0, DeviceValues::maximum, 9}, {0, DeviceValues::minimum, 0}},
         -0.82f,
         Ranges::known},
        {"no meter",
         valueText(99).substr(0, valueText(99).find("]]") + 2),
         {{13, DeviceValues::maximum, 113}},
         -0.82f,
         Ranges::known},
        {"meter above the table", valueText(300), {}, 0.76f, Ranges::known},
        {"meter below the table", valueText(-5), {}, -0.82f, Ranges::known},
        {"numbers beyond int saturate",
         withGroup(1, "0, 100, 0, 7, 0", "99999999999, -99999999999, 0, 7, 0"),
         {{0, DeviceValues::current, 2147483647.0f}, {0, DeviceValues::maximum, -2147483648.0f}},
         -0.8093333f,
         Ranges::unknown},
        {"an error page",
         "<html><body>Error 404: Not Found</body></html>",
         {{0, DeviceValues::maximum, 0}},
         -0.82f,
         Ranges::unknown},
        {"rows past the 14 reported stay empty",
         valueText(0),
         {{14, DeviceValues::current, 0}},
         -0.82f,
         Ranges::known},
    };
    for (const auto& c : cases)
    {
        DeviceValues values;
        EXPECT_NEAR(values.ParseDeviceValues(c.text), c.needle, 1e-6) << c.what;
        for (const auto& cell : c.cells)
            EXPECT_EQ(values.value(cell.row, cell.column), cell.value) << c.what << ", row " << cell.row;
        // In these cases the answer follows row 0: a text cut after its maximum 9 counts as known,
        // while a saturated negative maximum there gives unknown although the later rows still
        // have ranges.
        EXPECT_EQ(values.rangesKnown(), c.ranges == Ranges::known) << c.what;
    }
}
