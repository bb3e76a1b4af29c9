// Captures what the code under test writes to standard output (the log).
#pragma once

#include <string>
#include <vector>

namespace Kovra::test {

class StdoutCapture {
public:
    StdoutCapture();  // starts capturing
    ~StdoutCapture(); // stops if still capturing
    std::string text(); // stops and returns everything written
    std::vector<std::string> lines(); // text() split at newlines

    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

private:
    bool capturing = true;
    std::string captured;
};

} // namespace Kovra::test
