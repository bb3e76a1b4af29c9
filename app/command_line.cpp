#include "app/command_line.h"

#include <charconv>

namespace Kovra {

int parseWholeNumber(const std::string& option, const std::string& text, int maximum)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || ptr != end || value <= 0 || value > maximum)
        throw OptionError(option + " wants a whole number from 1 to " + std::to_string(maximum) + ", not '" + text + "'");
    return value;
}

FrameSize parseFrameSize(const std::string& option, const std::string& text)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        throw OptionError(option + " wants WIDTHxHEIGHT, not '" + text + "'");
    return {parseWholeNumber(option + " width", text.substr(0, x), 8192),
            parseWholeNumber(option + " height", text.substr(x + 1), 8192)};
}

} // namespace Kovra
