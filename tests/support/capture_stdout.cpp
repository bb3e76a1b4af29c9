/*
 * Redirects standard output through GoogleTest's capture from construction until text() first
 * runs, then keeps the result so that later calls return the same string.
 */
#include "tests/support/capture_stdout.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

namespace Kovra::test {

StdoutCapture::StdoutCapture()
{
    // Text still buffered from before the capture must go out first, or it would land in the
    // captured output.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
}

StdoutCapture::~StdoutCapture()
{
    if (capturing)
        text();
}

std::string StdoutCapture::text()
{
    if (capturing) {
        std::fflush(stdout);
        captured = testing::internal::GetCapturedStdout();
        capturing = false;
    }
    return captured;
}

std::vector<std::string> StdoutCapture::lines()
{
    std::vector<std::string> result;
    std::istringstream stream(text());
    for (std::string line; std::getline(stream, line);)
        result.push_back(line);
    return result;
}

} // namespace Kovra::test
