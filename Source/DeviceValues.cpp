/*
 * Reads the unit's text report into a table of numbers and turns its meter index into a smoothed
 * needle value. ParseDeviceValues cuts its way through a copy of the text without holding the
 * lock, then stores the table, the known flag and the needle in one locked step, so that snapshot
 * never sees half a report. Missing numbers read as 0 and raise no error.
 */
#include "DeviceValues.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>

namespace
{
// Interpolation points of the meter curve.
struct MeterPoint
{
    int index;
    double value;
};
// Indexes have to rise from 0 to 255: a repeated one would divide by zero, and a gap at either end
// would leave zeros in the table.
constexpr MeterPoint meterPoints[] = {{0, -2.05}, {30, -1.25}, {65, -0.5}, {99, 0.3}, {155, 1.1}, {255, 1.9}};

std::array<float, 256> buildMeterTable()
{
    std::array<float, 256> table{};
    for (size_t p = 0; p + 1 < std::size(meterPoints); ++p)
    {
        const auto& a = meterPoints[p];
        const auto& b = meterPoints[p + 1];
        // Index 15 gives -2.05 + 0.8 * 15 / 30 = -1.65. The double comes first in the product, so
        // the division is not an integer one.
        for (int i = a.index; i <= b.index; ++i)
            table[static_cast<size_t>(i)] =
                static_cast<float>(a.value + (b.value - a.value) * (i - a.index) / (b.index - a.index));
    }
    return table;
}

// The leading decimal integer of a text as atoi reads it, but saturating instead of overflowing.
int leadingInt(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    // The cap is one above INT_MAX so that -2147483648 survives, and it keeps value * 10 from
    // overflowing however many digits follow.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = std::min<long long>(value * 10 + (text[i] - '0'), static_cast<long long>(INT_MAX) + 1);
    value = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(value, INT_MIN, INT_MAX));
}

// substr throws for a start beyond the end; here a text that is too short becomes empty.
std::string dropFront(const std::string& text, size_t count)
{
    return count >= text.size() ? std::string() : text.substr(count);
}
} // namespace

DeviceValues::DeviceValues() = default;

float DeviceValues::meterValue(int index)
{
    static const std::array<float, 256> table = buildMeterTable();
    return table[static_cast<size_t>(std::clamp(index, 0, 255))];
}

float DeviceValues::ParseDeviceValues(const std::string& input)
{
    std::string text = dropFront(input, std::min(input.find('{'), input.size()));

    // {"name": — the name is skipped with its quotes and the colon behind them.
    const auto firstQuote = text.find('"');
    const auto secondQuote = firstQuote == std::string::npos ? std::string::npos : text.find('"', firstQuote + 1);
    // For {"ab":[[1 the inner call leaves :[[1 and the outer one drops as many characters as stood
    // before the first quote, here one, the colon.
    if (secondQuote != std::string::npos)
        text = dropFront(dropFront(text, secondQuote + 1), firstQuote);

    if (text.find('[') <= 1)
        text = dropFront(text, 2);

    Table parsed{};
    for (int g = 0; g < reportedRows; ++g)
        for (int k = 0; k < 5; ++k)
        {
            // Two characters go with each number, the comma and the one behind it: "12, 7" leaves
            // "7", and "5],[6" leaves "6".
            const auto comma = text.find(',');
            const std::string token = comma == std::string::npos ? text : text.substr(0, comma);
            const auto bracket = token.find(']');
            const bool cut = bracket != std::string::npos && bracket != 0;
            parsed[static_cast<size_t>(g)][static_cast<size_t>(k)] =
                static_cast<float>(leadingInt(cut ? token.substr(0, bracket) : token));
            // The whole token goes, with the separator behind it: "0]" and ",[" end a group.
            text = dropFront(text, token.size() + 2);
        }

    // The text up to the colon goes, with one character behind it: "m": 120} leaves 120}.
    text = dropFront(text, std::min(text.find(':'), text.size()) + 2);
    const int meterIndex = leadingInt(text.substr(0, std::min(text.find('}'), text.size())));

    const std::lock_guard<std::mutex> lock(mutex);
    table = parsed;
    const float top = table[0][maximum];
    known = top >= 0.001f && std::isfinite(top);
    ++version;
    // From a needle at 0, index 255 (1.9) gives 0.76, then 1.216, closing in on 1.9. Clear leaves
    // this memory alone.
    needleMemory = static_cast<float>(0.4 * meterValue(meterIndex) + 0.6 * needleMemory);
    return needleMemory;
}

void DeviceValues::Clear()
{
    const std::lock_guard<std::mutex> lock(mutex);
    table = Table{};
    known = false;
    ++version;
}

DeviceValues::Table DeviceValues::snapshot() const
{
    const std::lock_guard<std::mutex> lock(mutex);
    return table;
}

float DeviceValues::value(int row, Column column) const
{
    if (row < 0 || row >= rows)
        return 0.0f;
    const std::lock_guard<std::mutex> lock(mutex);
    return table[static_cast<size_t>(row)][column];
}

float DeviceValues::scale(int row) const
{
    const float span = value(row, maximum) - value(row, minimum);
    // A range of 20 to 220 gives 0.005; an empty or reversed one gives 0 instead of an infinite or
    // negative factor.
    return span > 0.0f && std::isfinite(span) ? 1.0f / span : 0.0f;
}

bool DeviceValues::rangesKnown() const
{
    return known;
}
