// Files from outside: only regular files are opened, never waited on, and
// text is read whole only up to its limit.
#include "engine/core/input_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

using Kovra::InputFile;
using Kovra::readTextFile;
using Kovra::test::ScratchDir;

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before the
// caller opens the file. An existing file is replaced.
void writeText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

struct Refusal {
    const char* what;
    // Either a real path or one of the words FIFO, MISSING and FOLDER, which the test swaps for a
    // path in its scratch folder, known only at run time.
    std::string path;
    bool refused;     // exists but is no regular file
    const char* problem;
};

void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.what;
}

class NotAFile : public testing::TestWithParam<Refusal> {};

// A FIFO without a writer would block a plain open; a device never ends.
TEST_P(NotAFile, IsRefusedAtOnce)
{
    ScratchDir dir;
    const std::string fifo = dir.file("fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string path = GetParam().path;
    if (path == "FIFO")
        path = fifo;
    else if (path == "MISSING")
        path = dir.file("missing");
    else if (path == "FOLDER")
        path = dir.path().string();

    const InputFile file(path);
    EXPECT_FALSE(file.isOpen());
    // A missing path fails to open without counting as refused; its problem is the system's own
    // error text.
    EXPECT_EQ(file.refused(), GetParam().refused);
    EXPECT_EQ(file.problem(), GetParam().problem);

    std::string problem;
    EXPECT_FALSE(readTextFile(path, problem).has_value());
    EXPECT_EQ(problem, GetParam().problem);
}

// The cases are numbered rather than named, since gtest allows no spaces in test names; the labels
// show through PrintTo.
INSTANTIATE_TEST_SUITE_P(Cases, NotAFile, testing::Values(
    Refusal{"missing", "MISSING", false, "No such file or directory"},
    Refusal{"folder", "FOLDER", true, "a folder, not a file"},
    Refusal{"FIFO", "FIFO", true, "not a regular file"},
    Refusal{"endless device", "/dev/zero", true, "not a regular file"},
    Refusal{"terminal-like device", "/dev/null", true, "not a regular file"}));

TEST(InputFile, ReadsARegularFileInPieces)
{
    ScratchDir dir;
    writeText(dir.file("a"), "0123456789");
    InputFile file(dir.file("a"));
    ASSERT_TRUE(file.isOpen());
    EXPECT_EQ(file.size(), 10u);
    char piece[8] = {};
    EXPECT_EQ(file.read(piece, 4), 4u);
    EXPECT_EQ(std::string(piece, 4), "0123");
    // Four of the ten bytes are gone, so asking for eight yields six, and the next read yields 0
    // to mark the end.
    EXPECT_EQ(file.read(piece, 8), 6u); // the rest: fewer only at the end
    EXPECT_EQ(file.read(piece, 8), 0u);
    EXPECT_FALSE(file.refused());
    EXPECT_EQ(file.problem(), "");
}

TEST(ReadTextFile, ReadsTheWholeTextUpToItsLimit)
{
    ScratchDir dir;
    const std::string text(100000, 'x');
    writeText(dir.file("t"), text);
    std::string problem;
    EXPECT_EQ(readTextFile(dir.file("t"), problem, 100000), text);
    // The limit is inclusive: 100000 bytes pass at 100000, while at 99999 the result is no text at
    // all, not a shortened one.
    EXPECT_EQ(readTextFile(dir.file("t"), problem, 99999), std::nullopt);
    EXPECT_EQ(problem, "larger than 99999 bytes, too large for a file of its kind");
    writeText(dir.file("empty"), "");
    // An empty file is a success holding an empty text, distinct from the nullopt of a failure.
    EXPECT_EQ(readTextFile(dir.file("empty"), problem), "");
}

} // namespace
