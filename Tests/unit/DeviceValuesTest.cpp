#include <cmath>
#include <string>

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
    for (const auto& c : {Case{0, -2.05f}, Case{15, -1.65f}, Case{30, -1.25f}, Case{65, -0.5f}, Case{99, 0.3f},
                          Case{155, 1.1f}, Case{255, 1.9f}, Case{-4, -2.05f}, Case{9999, 1.9f}})
        EXPECT_NEAR(DeviceValues::meterValue(c.index), c.value, 1e-6) << c.index;
}

TEST(DeviceValues, TextsOffTheLayoutNeverBreakTheParse)
{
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
        DeviceValues values;
        const float needle = values.ParseDeviceValues(text);
        EXPECT_TRUE(std::isfinite(needle)) << text;
        EXPECT_GE(needle, 0.4f * -2.05f - 1e-6f);
        EXPECT_LE(needle, 0.4f * 1.9f + 1e-6f);
    }
}

TEST(DeviceValues, BlankAfterTheGroupSeparatorShiftsLaterNumbers)
{
    std::string shifted = valueText(0);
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
    values.ParseDeviceValues("{\"x\":[[0, 10, 0, 0, 0],[3, 3, 3, 0, 0],[0, 1, 5, 0, 0]],\"m\": 1}");
    EXPECT_FLOAT_EQ(values.scale(0), 0.1f);
    EXPECT_EQ(values.scale(1), 0.0f); // maximum equals minimum
    EXPECT_EQ(values.scale(2), 0.0f); // maximum below minimum
    EXPECT_EQ(values.scale(99), 0.0f);
}
