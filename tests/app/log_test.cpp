/*
 * Checks the exact text the log prints, the messages the exception types carry, and how
 * RepeatedWarning folds repeats into counts. The output tests create a StdoutCapture before the
 * first log call and compare everything printed while it lives. The repeated warning adds state to
 * that path, because what it prints depends on what was said before and on when it is cleared or
 * destroyed.
 */
#include "engine/core/exceptions.h"
#include "engine/core/log.h"
#include "engine/core/repeated_warning.h"
#include "tests/support/capture_stdout.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using Kovra::Kexception;
using Kovra::KFileException;
using Kovra::Log;
using Kovra::test::StdoutCapture;

TEST(Log, WritesLevelDashMessageAndNewline)
{
    StdoutCapture out;
    Log::instance().debug("%s -> %d", "disp", 1);
    Log::instance().warning("Texture %d already binded", 7);
    Log::instance().error("%s", "boom");
    EXPECT_EQ(out.text(), "DEBUG - disp -> 1\nWARNING - Texture 7 already binded\nERROR - boom\n");
}

TEST(Log, FormatEndingInNewlineLeavesAnEmptyLine)
{
    StdoutCapture out;
    Log::instance().debug("Linked.\n");
    EXPECT_EQ(out.text(), "DEBUG - Linked.\n\n");
}

TEST(Exceptions, FileExceptionCaughtAsBaseGivesSameMessage)
{
    const std::string message = "Failed to open file \"x.png\"";
    try {
        throw KFileException(message);
    } catch (const Kexception& caught) {
        EXPECT_STREQ(caught.what(), message.c_str());
    }
    try {
        throw KFileException(message);
    } catch (const std::exception& caught) {
        EXPECT_STREQ(caught.what(), message.c_str());
    }
}

TEST(Exceptions, CopyKeepsItsOwnMessage)
{
    auto original = std::make_unique<Kexception>("fov better be positive");
    Kexception copy = *original;
    // With the original gone, a copy that merely pointed at its text would now read freed memory.
    original.reset();
    EXPECT_STREQ(copy.what(), "fov better be positive");
}

// A warning raised every frame: once, then its count at 10, 100, 1000..., when
// its text changes, when it is cleared and when it goes; the text as it was.
TEST(RepeatedWarning, IsSaidOnceThenCountedInTheLogsOwnFormat)
{
    struct Case { const char* what; std::vector<std::string> says; bool clearThenEnd; std::vector<std::string> lines; };
    // The first of the 102 is printed in full and the other 101 count as repeats, so counts appear
    // at 10 and 100, then 101 at the end.
    const std::vector<std::string> hundredAndTwo(102, "Illegal nearz, farz (0.000000, 0.000000).");
    for (const Case& c : {
             Case{"once", {"A"}, true, {"WARNING - A"}},
             Case{"twice, then cleared", {"A", "A"}, true, {"WARNING - A", "WARNING - Said 1 more time: A"}},
             Case{"a run of 102",
                  hundredAndTwo,
                  false,
                  {"WARNING - Illegal nearz, farz (0.000000, 0.000000).",
                   "WARNING - Said 10 more times: Illegal nearz, farz (0.000000, 0.000000).",
                   "WARNING - Said 100 more times: Illegal nearz, farz (0.000000, 0.000000).",
                   "WARNING - Said 101 more times: Illegal nearz, farz (0.000000, 0.000000)."}},
             Case{"a new text", {"A", "A", "A", "B", "B"}, false,
                  {"WARNING - A", "WARNING - Said 2 more times: A", "WARNING - B", "WARNING - Said 1 more time: B"}},
         }) {
        StdoutCapture out;
        {
            // The inner scope destroys the warning before the output is read, since without a
            // clear the closing count is printed only then.
            Kovra::RepeatedWarning warning;
            for (const std::string& text : c.says)
                warning.say(text);
            if (c.clearThenEnd) {
                warning.clear();
                // Clearing forgets the text, so the same words are printed plainly again instead
                // of counting as a repeat.
                warning.say(c.says.front()); // said again after the condition ended
            }
        }
        std::vector<std::string> expected = c.lines;
        if (c.clearThenEnd)
            expected.push_back("WARNING - " + c.says.front());
        EXPECT_EQ(out.lines(), expected) << c.what;
    }
}
