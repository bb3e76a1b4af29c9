#include "engine/core/exceptions.h"
#include "engine/core/log.h"
#include "tests/support/capture_stdout.h"

#include <gtest/gtest.h>

#include <memory>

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
    original.reset();
    EXPECT_STREQ(copy.what(), "fov better be positive");
}
