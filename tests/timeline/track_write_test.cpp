// Writing track files: the 8-byte form, only when the bytes change, through a
// temporary file renamed over the old one, never outside the folder.
#include "engine/core/exceptions.h"
#include "tests/timeline/sound_files.h"
#include "tests/timeline/track_bytes.h"
#include "timeline/track_file.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using Kovra::SyncKey;
using Kovra::test::longForm;
using Kovra::test::RawKey;

namespace {

const std::vector<RawKey> kTwo = {{0, 0.5f, 1}, {-12, -2.25f, -3}};

// A file that cannot be opened gives an empty vector, not an error. Comparing it with longForm
// still fails, since even a track without keys has its count bytes.
std::vector<uint8_t> bytesOf(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// A failed stat is recorded as a test failure, and the zeroed struct is returned so the caller can
// go on.
struct stat statOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info;
}

TEST(TrackFileWriting, WritesTheLongFormAndLeavesNothingElse)
{
    Kovra::test::ScratchDir dir;
    const std::vector<SyncKey> keys = {{0, 0.5f, 1}, {-12, -2.25f, -3}};
    EXPECT_TRUE(Kovra::writeTrackFile(dir.file("sync"), "fov", keys));
    EXPECT_EQ(bytesOf(dir.file("sync_fov.track")), longForm(kTwo));
    // Exactly one entry may remain: a temporary file left behind would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TrackFileWriting, SameBytesLeaveTheFileAlone)
{
    Kovra::test::ScratchDir dir;
    const std::vector<SyncKey> keys = {{0, 0.5f, 1}, {-12, -2.25f, -3}};
    ASSERT_TRUE(Kovra::writeTrackFile(dir.file("sync"), "fov", keys));
    const struct stat before = statOf(dir.file("sync_fov.track"));
    EXPECT_FALSE(Kovra::writeTrackFile(dir.file("sync"), "fov", keys));
    const struct stat after = statOf(dir.file("sync_fov.track"));
    // The inode would change if a new file were renamed over this one, and the modification time
    // if the same file were written again in place. Together they show that neither happened.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
}

TEST(TrackFileWriting, ChangedBytesReplaceTheFileWhole)
{
    Kovra::test::ScratchDir dir;
    // The old file is longer than the new: a prefix must not pass for the same bytes.
    std::vector<uint8_t> longer = longForm(kTwo);
    // The three added bytes decode to the same two keys, so comparing keys, or only the first 26
    // bytes (8 for the count, 9 for each key), would wrongly find nothing to write.
    longer.insert(longer.end(), {1, 2, 3});
    Kovra::test::writeBytes(dir.file("sync_fov.track"), longer);
    const struct stat before = statOf(dir.file("sync_fov.track"));
    EXPECT_TRUE(Kovra::writeTrackFile(dir.file("sync"), "fov", {{0, 0.5f, 1}, {-12, -2.25f, -3}}));
    EXPECT_EQ(bytesOf(dir.file("sync_fov.track")), longForm(kTwo));
    // A new file renamed over the old one: a reader never sees a half-written track.
    EXPECT_NE(statOf(dir.file("sync_fov.track")).st_ino, before.st_ino);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(TrackFileWriting, RefusesNamesThatLeaveTheFolder)
{
    Kovra::test::ScratchDir dir;
    std::filesystem::create_directories(dir.path() / "inner");
    // The name must be a single path component: empty, dot names and either kind of slash are
    // refused.
    for (const char* name : {"", ".", "..", "../x", "a/b", "/etc/x", "a\\b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(Kovra::writeTrackFile(dir.file("inner/sync"), name, {}), Kovra::Kexception);
    }
    // The count is recursive from the parent of "inner", so it finds a file written inside that
    // folder or one level above it. The one entry is "inner" itself.
    EXPECT_EQ(std::distance(std::filesystem::recursive_directory_iterator(dir.path()), {}), 1);
}

TEST(TrackFileWriting, AFolderThatCannotBeWrittenIsAClearError)
{
    Kovra::test::ScratchDir dir;
    try {
        Kovra::writeTrackFile(dir.file("missing/sync"), "fov", {});
        FAIL() << "no error";
    } catch (const Kovra::Kexception& failure) {
        // The message must carry the full path, put together from prefix, underscore, name and
        // extension.
        EXPECT_NE(std::string(failure.what()).find("missing/sync_fov.track"), std::string::npos) << failure.what();
    }
}

} // namespace
