// The shader folder watch without a GL context: which saves it sees, each
// once, and that asking never waits.
#include "engine/shader_watch.h"
#include "tests/support/capture_stdout.h"
#include "tests/support/temp_dir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

using Kovra::ShaderWatch;
using Kovra::test::ScratchDir;
using Kovra::test::StdoutCapture;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends. A caller
// that then asks the watch is asking about a finished save.
void write(const fs::path& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Sets up a folder with one shader file in it before any watch exists, so that creating the two is
// not itself among the saves a test sees.
class ShaderWatchTest : public testing::Test {
protected:
    ShaderWatchTest()
    {
        fs::create_directory(folder());
        write(shaderFile(), "// first\n");
    }
    fs::path folder() const { return scratch.path() / "shaders"; }
    // Built from folder(), the same path the watches are given, because the tests compare reported
    // names with this string as a whole.
    std::string shaderFile() const { return (folder() / "model.fs").string(); }

    ScratchDir scratch;
};

// One way an editor may save. outside lies next to the watched folder, not in it, but in the same
// scratch folder, so a plain rename can move it in.
struct SaveCase {
    const char* how;
    std::function<void(const ShaderWatchTest&, const fs::path& target, const fs::path& outside)> save;
};

} // namespace

TEST_F(ShaderWatchTest, EachWayOfSavingIsSeenOnceUnderTheFilesOwnName)
{
    const SaveCase cases[] = {
        {"written in place", [](auto&, const fs::path& target, auto&) { write(target, "// second\n"); }},
        {"new file renamed over the old",
         [](auto&, const fs::path& target, auto&) {
             // The temporary file lies inside the watched folder, so the watch may notice it as
             // well. What matters is that the save is reported under the target's name.
             const fs::path temporary = target.parent_path() / ".model.fs.swp";
             write(temporary, "// second\n");
             fs::rename(temporary, target);
         }},
        {"written elsewhere and moved in",
         [](auto&, const fs::path& target, const fs::path& outside) {
             write(outside, "// second\n");
             fs::rename(outside, target);
         }},
        {"removed and written anew",
         [](auto&, const fs::path& target, auto&) {
             // Removing the file must not end the watch on the folder, and the file written
             // afterwards counts as a save.
             fs::remove(target);
             write(target, "// second\n");
         }},
        {"written twice before anyone looks",
         [](auto&, const fs::path& target, auto&) {
             // Both writes happen before the first question, so they have to be merged into one
             // report.
             write(target, "// second\n");
             write(target, "// third\n");
         }},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.how);
        // A fresh watch for each case, started after the earlier saves, so that their changes are
        // not counted here.
        ShaderWatch watch(folder().string());
        ASSERT_TRUE(watch.watching());
        c.save(*this, shaderFile(), scratch.path() / "elsewhere.fs");
        const std::vector<std::string> saved = watch.savedFiles();
        // Counts only the shader's own path, exactly once, instead of comparing the whole list,
        // which leaves room for temporary names.
        EXPECT_EQ(std::count(saved.begin(), saved.end(), shaderFile()), 1);
        EXPECT_THAT(watch.savedFiles(), IsEmpty()) << "a save is reported once";
    }
}

// The rebuild reads the file it was told about: if reading counted, every
// rebuild would ask for the next one.
TEST_F(ShaderWatchTest, ReadingAFileIsNotASave)
{
    // The watch starts before the file is opened, and the inner block closes it again, so opening,
    // reading and closing all fall within the watched time.
    ShaderWatch watch(folder().string());
    {
        std::ifstream reader(shaderFile());
        std::string text;
        std::getline(reader, text);
    }
    EXPECT_THAT(watch.savedFiles(), IsEmpty());
}

TEST_F(ShaderWatchTest, AskingWithNothingSavedReturnsAtOnce)
{
    ShaderWatch watch(folder().string());
    const auto start = std::chrono::steady_clock::now();
    // The assertion leaves the test at the first unexpected report, so the time is only judged
    // when all 1000 answers were empty.
    for (int i = 0; i < 1000; ++i)
        ASSERT_THAT(watch.savedFiles(), IsEmpty());
    // A generous bound: a blocking read would wait for ever, not a second.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
}

TEST_F(ShaderWatchTest, AFolderThatCannotBeWatchedIsReportedAndWatchesNothing)
{
    // The warning is printed by the constructor, so the capture has to start first. A missing
    // folder is not an exception: the watch exists but reports nothing.
    StdoutCapture capture;
    ShaderWatch watch((scratch.path() / "missing").string());
    EXPECT_THAT(capture.text(), HasSubstr("WARNING - Cannot watch " + (scratch.path() / "missing").string()));
    EXPECT_FALSE(watch.watching());
    EXPECT_THAT(watch.savedFiles(), IsEmpty());
}

TEST_F(ShaderWatchTest, AFolderThatGoesAwayEndsTheWatchWithOneWarning)
{
    ShaderWatch watch(folder().string());
    fs::remove_all(folder());
    StdoutCapture capture;
    // The loss is noticed when the watch is asked, so savedFiles() comes before watching(). The
    // deleted shader is not reported as a save.
    EXPECT_THAT(watch.savedFiles(), IsEmpty());
    EXPECT_FALSE(watch.watching());
    // A new folder at the same path is not picked up again. The list below must hold exactly one
    // line, so the second question may not repeat the warning.
    fs::create_directory(folder());
    write(shaderFile(), "// back\n");
    EXPECT_THAT(watch.savedFiles(), IsEmpty());
    EXPECT_THAT(capture.lines(), ElementsAre("WARNING - Stopped watching " + folder().string() +
                                             " for shader changes: the folder went away"));
}
