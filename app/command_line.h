// Option values shared by the programs' command lines, each refused with a
// message fit for the user.
#pragma once

#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace Kovra {

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks a command line of "--name value" pairs: --help (or -h) sets help, and
// each pair whose name is one of names goes to take, in order. Anything else
// (a bare word, an unknown option, a missing value) throws OptionError.
void walkOptions(const std::vector<std::string>& arguments, std::initializer_list<std::string_view> names, bool& help,
                 const std::function<void(const std::string& name, const std::string& value)>& take);

// A whole number from minimum (1 unless given) to maximum; throws OptionError naming the option.
int parseWholeNumber(const std::string& option, const std::string& text, int maximum, int minimum = 1);

struct FrameSize {
    int width = 0;
    int height = 0;
};

// The smallest side the renderer can draw: its quarter-size targets need a
// pixel each way.
inline constexpr int kSmallestFrameSide = 4;

// "WIDTHxHEIGHT", each from kSmallestFrameSide to 8192; throws OptionError naming the option.
FrameSize parseFrameSize(const std::string& option, const std::string& text);

} // namespace Kovra
