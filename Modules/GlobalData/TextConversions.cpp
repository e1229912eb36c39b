#include "TextConversions.h"

#include <cmath>
#include <limits>
#include <locale>
#include <sstream>

std::string intToString(int value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

std::string floatToString(float value)
{
    std::ostringstream stream;
    stream.imbue(std::locale::classic());
    stream << value;
    return stream.str();
}

int stringToInt(std::string text)
{
    std::istringstream stream(text);
    stream.imbue(std::locale::classic());
    int value = 0;
    stream >> value; // on overflow the stream stores the nearest limit, on no number 0
    return value;
}

int truncatedToInt(float value)
{
    // 2^31 is exact as a float; every float below it converts.
    constexpr float intLimit = 2147483648.0f;
    if (std::isnan(value))
        return 0;
    if (value >= intLimit)
        return std::numeric_limits<int>::max();
    if (value < -intLimit)
        return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}
