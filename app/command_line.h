// Option values shared by the programs' command lines, each refused with a
// message fit for the user.
#pragma once

#include <stdexcept>
#include <string>

namespace Kovra {

class OptionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A whole number from 1 to maximum; throws OptionError naming the option.
int parseWholeNumber(const std::string& option, const std::string& text, int maximum);

struct FrameSize {
    int width = 0;
    int height = 0;
};

// "WIDTHxHEIGHT", each from 1 to 8192; throws OptionError naming the option.
FrameSize parseFrameSize(const std::string& option, const std::string& text);

} // namespace Kovra
