/*
 * Turns command-line text into checked values, throwing OptionError for whatever it refuses.
 * walkOptions only pairs names with values and leaves their meaning to take; parseFrameSize splits
 * its text and hands each side to parseWholeNumber for the range check.
 */
#include "app/command_line.h"

#include <algorithm>
#include <charconv>

namespace Kovra {

void walkOptions(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> names, bool& help,
                 const std::function<void(const std::string& name, const std::string& value)>& take)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& option = arguments[i];
        if (option == "--help" || option == "-h") {
            help = true;
            continue;
        }
        if (option.rfind("--", 0) != 0)
            throw OptionError("unexpected argument '" + option + "' (see --help)");
        if (std::find(names.begin(), names.end(), option) == names.end())
            throw OptionError("unknown option '" + option + "' (see --help)");
        if (i + 1 >= arguments.size())
            throw OptionError(option + " needs a value");
        // The next argument is the value whatever it looks like, so a --help right after an option
        // name is passed to take and does not set help.
        take(option, arguments[++i]);
    }
}

int parseWholeNumber(const std::string& option, const std::string& text, int maximum, int minimum)
{
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, error] = std::from_chars(text.data(), end, value);
    // Empty or overflowing text sets error; ptr short of end means trailing text, as in "12px",
    // where parsing stops at the p.
    if (error != std::errc() || ptr != end || value < minimum || value > maximum)
        throw OptionError(option + " wants a whole number from " + std::to_string(minimum) + " to " +
                          std::to_string(maximum) + ", not '" + text + "'");
    return value;
}

FrameSize parseFrameSize(const std::string& option, const std::string& text)
{
    const auto x = text.find('x');
    if (x == std::string::npos)
        throw OptionError(option + " wants WIDTHxHEIGHT, not '" + text + "'");
    // The split is at the first x, so "640x480x2" leaves "480x2" as the height, which
    // parseWholeNumber refuses.
    return {parseWholeNumber(option + " width", text.substr(0, x), 8192, kSmallestFrameSide),
            parseWholeNumber(option + " height", text.substr(x + 1), 8192, kSmallestFrameSide)};
}

} // namespace Kovra
