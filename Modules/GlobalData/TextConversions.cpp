#include "TextConversions.h"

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
