// Live authoring: the show's shader files saved while it runs, seen through
// the folder watch, in a data folder of copies the tests may overwrite.
#include "app/frame_at.h"
#include "app/window.h"
#include "engine/shader_watch.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "tests/support/capture_stdout.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Kovra::test;
using testing::Contains;
using testing::IsEmpty;
using testing::StartsWith;

namespace fs = std::filesystem;

namespace {

// Binary mode keeps the bytes as they are on disk, so text read here and passed to save gives the
// same file. A file that can't be opened gives an empty string, not an error.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Saves the way many editors do: a new file beside the old, renamed over it.
void save(const std::string& name, const std::string& text)
{
    const fs::path target = fs::path("data/shaders") / name;
    const fs::path temporary = fs::path("data/shaders") / ("." + name + ".new");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file. The rename below therefore puts a complete file under the shader's name.
    std::ofstream(temporary, std::ios::binary | std::ios::trunc) << text;
    fs::rename(temporary, target);
}

// The "Rebuilt the program of ..." lines of a log.
std::vector<std::string> rebuiltPrograms(const std::vector<std::string>& lines)
{
    // Searching from position 0 matches only at the start of a line. The rest of that line is
    // kept, full stop included, such as "./data/shaders/model.fs and ./data/shaders/model.vs.", in
    // logged order.
    const std::string mark = "DEBUG - Rebuilt the program of ";
    std::vector<std::string> programs;
    for (const std::string& line : lines)
        if (line.rfind(mark, 0) == 0)
            programs.push_back(line.substr(mark.size()));
    return programs;
}

// The texture unit a sampler of the program reads from. If the program has no active uniform of
// that name, the query fails and writes nothing, so the initial -1 comes back, which is no valid
// unit.
GLint samplerUnit(GLuint program, const char* name)
{
    GLint unit = -1;
    glGetUniformiv(program, glGetUniformLocation(program, name), &unit);
    return unit;
}

} // namespace

// One show and one watch serve the whole suite, so what one test saves would carry over to the
// next. SetUp undoes it by saving the repository's shaders again and reloading before each test.
class ShowReloadTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data = std::make_unique<DataFolder>("", false, true);
        // Shader paths are relative, "./data/shaders/...", so the working directory has to move
        // into the copies before the show is constructed.
        directory = std::make_unique<WorkingDir>(data->root());
        Kovra::Music::instance().startCallerClock(261.0);
        show = std::make_unique<Drovik::Tumblecrew>();
        setDemoTracks();
        renderStill();
        constructedColours = readColour(show->geometryBuffer(), 0);
        constructedNormals = readColour(show->geometryBuffer(), 1);
        watch = std::make_unique<Kovra::ShaderWatch>();
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the set-up, so the show goes while its folder still
        // exists.
        watch.reset();
        show.reset();
        directory.reset();
        data.reset();
    }
    void SetUp() override
    {
        setDemoTracks();
        // Every test starts from the show's own shaders.
        for (const auto& entry : fs::directory_iterator(sourceDir() / "data/shaders"))
            save(entry.path().filename().string(), readFile(entry.path()));
        // Takes in the saves just made. Left pending, they would be rebuilt by the first reload
        // inside a test and show up in its log.
        watch->reloadInto(*show);
    }

    // A frame at a fixed music position that leaves the show's clocks alone,
    // so the geometry buffer depends on the programs and the tracks only.
    static void renderStill() { Kovra::drawFrameAt(*show, 4.0, 0.0); }
    static int width() { return Kovra::Window::instance().width(); }
    static int height() { return Kovra::Window::instance().height(); }

    static std::unique_ptr<DataFolder> data;
    static std::unique_ptr<WorkingDir> directory;
    static std::unique_ptr<Drovik::Tumblecrew> show;
    static std::unique_ptr<Kovra::ShaderWatch> watch;
    // The geometry buffer as the programs built at construction draw it.
    static std::vector<float> constructedColours;
    static std::vector<float> constructedNormals;
};

std::unique_ptr<DataFolder> ShowReloadTest::data;
std::unique_ptr<WorkingDir> ShowReloadTest::directory;
std::unique_ptr<Drovik::Tumblecrew> ShowReloadTest::show;
std::unique_ptr<Kovra::ShaderWatch> ShowReloadTest::watch;
std::vector<float> ShowReloadTest::constructedColours;
std::vector<float> ShowReloadTest::constructedNormals;

TEST_F(ShowReloadTest, ASavedFileRebuildsExactlyTheProgramsThatReadIt)
{
    // In the order of the frame's steps, which is the order they are built in.
    const std::string passes[] = {"material", "ao", "b", "drdr", "feedback", "overlay", "fxaa"};
    std::vector<std::string> everyPass;
    for (const std::string& pass : passes)
        everyPass.push_back("./data/shaders/" + pass + ".fs and ./data/shaders/trivial.vs.");
    struct Case {
        const char* file;
        std::vector<std::string> rebuilt;
    };
    // The lists are compared whole, so a missing, extra or repeated rebuild fails, and so does
    // another order. Saving trivial.vs has to give seven entries, one for each pass above;
    // README.md is saved in the same folder but must rebuild nothing.
    const Case cases[] = {
        {"model.fs", {"./data/shaders/model.fs and ./data/shaders/model.vs."}},
        {"model.vs", {"./data/shaders/model.fs and ./data/shaders/model.vs."}},
        {"backdrop.vs", {"./data/shaders/backdrop.fs and ./data/shaders/backdrop.vs."}},
        {"material.fs", {"./data/shaders/material.fs and ./data/shaders/trivial.vs."}},
        {"particle.vs", {"./data/shaders/particle.fs and ./data/shaders/particle.vs."}},
        {"feedback.fs", {"./data/shaders/feedback.fs and ./data/shaders/trivial.vs."}},
        {"trivial.vs", everyPass},
        {"README.md", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // A trailing newline changes the file but not what the shader does.
        save(c.file, readFile(fs::path("data/shaders") / c.file) + "\n");
        StdoutCapture capture;
        watch->reloadInto(*show);
        EXPECT_EQ(rebuiltPrograms(capture.lines()), c.rebuilt);
    }
}

TEST_F(ShowReloadTest, ARebuiltModelProgramGetsItsImagesBackAndDrawsTheSameGeometry)
{
    const GLuint before = show->modelProgram().id();
    const GLuint backdropBefore = show->backdropProgram().id();
    const GLuint materialBefore = show->materialProgram().id();

    for (const char* file : {"model.fs", "model.vs", "backdrop.fs", "backdrop.vs", "material.fs"})
        save(file, readFile(fs::path("data/shaders") / file) + "// saved again\n");
    watch->reloadInto(*show);
    const GLuint after = show->modelProgram().id();
    // With the old programs still in place, the comparisons below would hold them against
    // themselves and prove nothing, so an unchanged id ends the test.
    ASSERT_NE(after, before);
    ASSERT_NE(show->backdropProgram().id(), backdropBefore);
    ASSERT_NE(show->materialProgram().id(), materialBefore);
    // Samplers start at unit 0 in a newly linked program unless the shader says otherwise, so 1
    // tells a restored unit from a forgotten one.
    EXPECT_EQ(samplerUnit(after, "disp"), 1);

    renderStill();
    EXPECT_TRUE(readColour(show->geometryBuffer(), 0) == constructedColours)
        << "the environment image is sampled as at construction";
    EXPECT_TRUE(readColour(show->geometryBuffer(), 1) == constructedNormals)
        << "the relief image displaces as at construction";
}

TEST_F(ShowReloadTest, ASavedFinalPassTakesEffectAndABrokenSaveKeepsThePicture)
{
    const auto frame = [] {
        renderStill();
        return readWindow(width(), height());
    };
    // True only if every pixel is exactly 255, 0, 255. Shader outputs of 0.0 and 1.0 become 0 and
    // 255 without rounding, so no tolerance is needed.
    const auto isMagenta = [](const std::vector<uint8_t>& rgb) {
        for (std::size_t i = 0; i < rgb.size(); i += 3)
            if (rgb[i] != 255 || rgb[i + 1] != 0 || rgb[i + 2] != 255)
                return false;
        return true;
    };
    const std::vector<uint8_t> ownPicture = frame();
    // If the show's own picture were magenta already, the check after the save would pass without
    // any reload.
    ASSERT_FALSE(isMagenta(ownPicture));

    save("fxaa.fs", "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0, 0.0, 1.0, 1.0); }\n");
    watch->reloadInto(*show);
    const std::vector<uint8_t> fixedPicture = frame();
    if (const char* folder = std::getenv("KOVRA_TEST_FRAMES"))
        writePng(fs::path(folder) / "reload-saved-final-pass.png", fixedPicture, width(), height());
    EXPECT_TRUE(isMagenta(fixedPicture)) << "the saved final pass draws the window";

    // The vec4 call lacks its closing parenthesis, so this one can't compile.
    save("fxaa.fs", "#version 330 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0, 0.0, 1.0 }\n");
    {
        StdoutCapture capture;
        watch->reloadInto(*show);
        EXPECT_THAT(capture.lines(), Contains(StartsWith("ERROR - ./data/shaders/fxaa.fs: ")));
    }
    // Nothing is saved between these rounds, so each reload has to leave the failed file alone
    // while the earlier magenta program draws.
    for (int i = 0; i < 3; ++i) {
        StdoutCapture capture;
        EXPECT_TRUE(isMagenta(frame())) << "the last good program keeps drawing";
        watch->reloadInto(*show);
        EXPECT_THAT(rebuiltPrograms(capture.lines()), IsEmpty()) << "not retried until saved again";
    }

    // Read from the repository, because the copy in the data folder holds the broken text by now.
    save("fxaa.fs", readFile(sourceDir() / "data/shaders/fxaa.fs"));
    watch->reloadInto(*show);
    const std::vector<uint8_t> restoredPicture = frame();
    if (const char* folder = std::getenv("KOVRA_TEST_FRAMES"))
        writePng(fs::path(folder) / "reload-restored-final-pass.png", restoredPicture, width(), height());
    EXPECT_FALSE(isMagenta(restoredPicture)) << "the show's own final pass is back";
}
