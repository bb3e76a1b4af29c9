/*
 * Checks how guardedMain turns the outcome of a program body into an exit status and printed text.
 * Each case pairs a body that returns or throws with the status and exact output expected, and one
 * parameterised test runs it under a stdout capture and compares both. Returned values, -1
 * included, pass through with nothing printed, while each thrown kind gives status 1 and a single
 * ERROR line.
 */
#include "app/entry.h"
#include "engine/core/exceptions.h"
#include "tests/support/capture_stdout.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

using Kovra::test::StdoutCapture;

struct EntryCase {
    const char* name;
    // A lambda that only throws would deduce a void return type and not convert to this, so the
    // throwing cases spell out -> int.
    std::function<int()> body;
    int expectedStatus;
    const char* expectedOutput;
};

void PrintTo(const EntryCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuardedMain : public testing::TestWithParam<EntryCase> {};

TEST_P(GuardedMain, ReportsEachFailureKindAsOneErrorLine)
{
    const EntryCase& c = GetParam();
    StdoutCapture out;
    EXPECT_EQ(Kovra::guardedMain(c.body), c.expectedStatus);
    EXPECT_EQ(out.text(), c.expectedOutput);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GuardedMain,
    testing::Values(
        EntryCase{"normalEnd", [] { return 0; }, 0, ""},
        EntryCase{"dialogCancelled", [] { return -1; }, -1, ""},
        EntryCase{"kexception", []() -> int { throw Kovra::Kexception("Fial! BASS!"); }, 1,
                  "ERROR - Fial! BASS!\n"},
        EntryCase{"fileException",
                  []() -> int { throw Kovra::KFileException("Failed to open file \"./data/img/env.png\""); }, 1,
                  "ERROR - Failed to open file \"./data/img/env.png\"\n"},
        EntryCase{"stdException", []() -> int { throw std::runtime_error("bad"); }, 1, "ERROR - bad\n"},
        EntryCase{"bareText", []() -> int { throw "Failed to open a GLFW window"; }, 1,
                  "ERROR - Failed to open a GLFW window\n"},
        EntryCase{"meshInteger", []() -> int { throw 12; }, 1,
                  "ERROR - A model file could not be opened (code 12).\n"},
        EntryCase{"otherInteger", []() -> int { throw 3; }, 1, "ERROR - Failed with code 3.\n"}),
    [](const testing::TestParamInfo<EntryCase>& param) { return std::string(param.param.name); });
