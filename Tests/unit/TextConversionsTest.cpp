/*
 * Pins down how numbers are turned into text and back, and how floats are cut to int. The shared
 * table in checkAll runs once under the usual locale and once under a global locale with other
 * separators, and must give the same results both times. A separate test covers truncation at the
 * edges of the int range.
 */
#include <climits>
#include <clocale>
#include <limits>
#include <locale>

#include <gtest/gtest.h>

#include "Modules/GlobalData/TextConversions.h"

namespace
{
struct FloatCase
{
    float value;
    const char* text;
};

struct ReadCase
{
    const char* text;
    int value;
};

void checkAll()
{
    // Floats carry six significant digits without trailing zeros: 0.123456789 becomes 0.123457.
    // 100000 still fits, while 1000000 needs seven digits and turns into 1e+06.
    for (const auto& c : {FloatCase{0.5f, "0.5"}, FloatCase{0.123456789f, "0.123457"}, FloatCase{100000.0f, "100000"},
                          FloatCase{1000000.0f, "1e+06"}, FloatCase{0.1f, "0.1"}, FloatCase{1234567.0f, "1.23457e+06"},
                          FloatCase{5.5f, "5.5"}, FloatCase{-0.25f, "-0.25"}, FloatCase{2.0f, "2"}})
        EXPECT_EQ(floatToString(c.value), c.text) << c.value;

    EXPECT_EQ(intToString(-7), "-7");
    EXPECT_EQ(intToString(1234567), "1234567"); // no digit grouping
    EXPECT_EQ(intToString(INT_MIN), "-2147483648");

    // Leading whitespace is skipped and reading stops at the first character that does not fit, so
    // "2.5" gives 2. Text without a leading number gives 0, and values out of range are clamped to
    // INT_MIN or INT_MAX.
    for (const auto& c : {ReadCase{" 42", 42}, ReadCase{"12abc", 12}, ReadCase{"x1", 0}, ReadCase{"", 0},
                          ReadCase{"   ", 0}, ReadCase{"-17", -17}, ReadCase{"+5", 5}, ReadCase{"2.5", 2},
                          ReadCase{"2147483648", INT_MAX}, ReadCase{"-2147483649", INT_MIN},
                          ReadCase{"99999999999999999999", INT_MAX}, ReadCase{"\t\n8;", 8}})
        EXPECT_EQ(stringToInt(c.text), c.value) << '"' << c.text << '"';
}
} // namespace

TEST(TextConversions, ClassicFormattingAndReading)
{
    checkAll();
}

// A host may set a locale with a decimal comma and digit grouping for the whole process.
TEST(TextConversions, IgnoreTheHostLocale)
{
    // A stream that followed this locale would write 0.5 as "0,5" and 1234567 as "1.234.567".
    struct CommaGrouping : std::numpunct<char>
    {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    // The new locale owns the facet and deletes it, so there is no delete here.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new CommaGrouping));
    checkAll();
    // The global locale belongs to the whole process; left in place it would reach the tests that
    // run later.
    std::locale::global(previous);
}

TEST(TextConversions, TruncationStaysWithinTheIntRange)
{
    struct TruncateCase
    {
        float value;
        int truncated;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // A plain cast of NaN or an out-of-range float is undefined. 2147483520 is the largest float
    // below 2^31, so the next one, 2147483648, already clamps to INT_MAX; -2147483648 is exactly
    // INT_MIN.
    const TruncateCase cases[] = {{2.5f, 2},
                                  {-2.5f, -2},
                                  {0.001f, 0},
                                  {nan, 0},
                                  {2147483520.0f, 2147483520},
                                  {2147483648.0f, INT_MAX},
                                  {3e9f, INT_MAX},
                                  {infinity, INT_MAX},
                                  {-2147483648.0f, INT_MIN},
                                  {-3e9f, INT_MIN},
                                  {-infinity, INT_MIN}};
    for (const auto& c : cases)
        EXPECT_EQ(truncatedToInt(c.value), c.truncated) << c.value;
}
