// Replacing a file: the new bytes whole or the old file untouched, the old
// file's permissions kept, nothing left beside it.
#include "engine/core/exceptions.h"
#include "engine/core/output_file.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <algorithm>
#include <iterator>

namespace {

std::string textOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), {}};
}

mode_t modeOf(const std::string& path)
{
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::size_t entries(const std::filesystem::path& folder)
{
    return std::size_t(std::distance(std::filesystem::directory_iterator(folder), {}));
}

TEST(ReplaceFile, NewFileAndReplacedFileHoldExactlyTheBytes)
{
    Kovra::test::ScratchDir dir;
    const std::string path = dir.file("show.timeline");
    Kovra::replaceFile(path, std::string("a\0b", 3));
    EXPECT_EQ(textOf(path), std::string("a\0b", 3));
    EXPECT_EQ(modeOf(path), 0644u);
    ::chmod(path.c_str(), 0640);
    Kovra::replaceFile(path, "shorter");
    EXPECT_EQ(textOf(path), "shorter");
    EXPECT_EQ(modeOf(path), 0640u); // the author's permissions stay
    Kovra::replaceFile(path, "");
    EXPECT_EQ(textOf(path), "");
    EXPECT_EQ(entries(dir.path()), 1u);
}

TEST(ReplaceFile, AFailureSaysWhichFileAndLeavesNothing)
{
    Kovra::test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "taken");
    // A folder where the file should be: the rename fails, the folder stays as it was.
    try {
        Kovra::replaceFile(dir.file("taken"), "text");
        FAIL() << "no error";
    } catch (const Kovra::Kexception& failure) {
        EXPECT_NE(std::string(failure.what()).find("Cannot write \"" + dir.file("taken") + "\""), std::string::npos)
            << failure.what();
    }
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "taken"));
    EXPECT_EQ(entries(dir.path()), 1u);
    EXPECT_THROW(Kovra::replaceFile(dir.file("missing/file"), "text"), Kovra::Kexception);
}

} // namespace

namespace {

TEST(WriteFile, WritesExactlyTheBytesOverWhatWasThere)
{
    Kovra::test::ScratchDir dir;
    const std::string path = dir.file("frame.png");
    Kovra::writeFile(path, "a much longer first version");
    Kovra::writeFile(path, std::string("b\0c", 3));
    EXPECT_EQ(textOf(path), std::string("b\0c", 3));
}

TEST(WriteFile, AWriteTheDiskRefusesIsAnErrorNamingTheFile)
{
    Kovra::test::ScratchDir dir;
    struct Case { std::string path; const char* cause; };
    for (const Case& c : {
             Case{"/dev/full", "No space left on device"}, // every write fails as on a full disk
             Case{dir.file("missing/frame.png"), "No such file or directory"},
         }) {
        std::string error;
        try {
            Kovra::writeFile(c.path, std::string(100000, 'x'));
        } catch (const Kovra::Kexception& failure) {
            error = failure.what();
        }
        EXPECT_EQ(error, "Cannot write \"" + c.path + "\": " + c.cause + ".");
    }
    EXPECT_TRUE(std::filesystem::exists("/dev/full")); // a device is never removed
}

} // namespace

namespace {

TEST(UnfinishedReplacements, AreKnownByTheirNameAndSweptAlone)
{
    struct Case { const char* name; bool unfinished; };
    for (const Case& c : {
             Case{"sync_e.track.partial-x81QzA", true},     // as mkstemp fills it in
             Case{"sync_e.track.partial-1a2b-0-18f3c0", true}, // as the Windows writer names it
             Case{"show.timeline.partial-AAAAAA", true},
             Case{"sync_e.track", false},
             Case{".partial-x81QzA", false},              // no file it belongs to
             Case{"sync_e.track.partial-x81", false},      // too short a tail for ours
             Case{"sync_e.track.partial-x81QzA.bak", false},
             Case{"frames.partial", false},
         })
        EXPECT_EQ(Kovra::isUnfinishedReplacement(c.name), c.unfinished) << c.name;

    Kovra::test::ScratchDir dir;
    for (const char* name : {"sync_e.track", "sync_e.track.partial-x81QzA", "sync_fov.track.partial-Q0q0Q0", "notes.txt"})
        std::ofstream(dir.file(name)) << "x";
    std::filesystem::create_directory(dir.path() / "kept.partial-AAAAAA"); // not a file of ours
    std::vector<std::string> removed = Kovra::removeUnfinishedReplacements(dir.path().string());
    std::sort(removed.begin(), removed.end());
    EXPECT_EQ(removed, (std::vector<std::string>{"sync_e.track.partial-x81QzA", "sync_fov.track.partial-Q0q0Q0"}));
    EXPECT_EQ(entries(dir.path()), 3u);
    EXPECT_TRUE(Kovra::removeUnfinishedReplacements(dir.file("missing")).empty());
}

} // namespace
