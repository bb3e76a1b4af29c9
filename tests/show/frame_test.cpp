// Whole frames of the show with fixed tracks and the caller-set music clock.
// One show serves every test here; each test starts from the demo tracks.
#include "app/frame_at.h"
#include "app/window.h"
#include "engine/fbo.h"
#include "show/show.h"
#include "tests/show/show_data.h"
#include "timeline/music.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <set>

using namespace Kovra::test;

namespace {

// Renders the show through drawFrameAt and judges it by what it leaves behind: pixels, depth, GL
// state and counters read back afterwards. Most tests set a few tracks, draw a still with a time
// step of 0, change one thing, draw again and compare the two buffers exactly. Tests that need
// time to pass use kFrame as the step or call update on the show directly. Only the tracks are put
// back between tests, so the show's clocks and frame counter carry over, and a test that depends
// on them sets them first.
constexpr double kFrame = 1.0 / 60.0;

} // namespace

class ShowFrameTest : public testing::Test {
protected:
    // The order matters: the working directory is built from the data folder's root, and both,
    // along with the caller-driven clock, are in place before the show is constructed.
    static void SetUpTestSuite()
    {
        data = std::make_unique<DataFolder>();
        directory = std::make_unique<WorkingDir>(data->root());
        Kovra::Music::instance().startCallerClock(261.0);
        show = std::make_unique<Drovik::Tumblecrew>();
    }
    // Undoes the setup in reverse, so the show is destroyed while the folder and working directory
    // it was built under still exist. Without these resets the static pointers would hold their
    // objects until the program exits.
    static void TearDownTestSuite()
    {
        show.reset();
        directory.reset();
        data.reset();
    }
    void SetUp() override { setDemoTracks(); }

    // Renders at a music position without moving the show's clocks, so two
    // renders with the same tracks give the same geometry buffer.
    static void renderStill(double seconds = 4.0) { Kovra::drawFrameAt(*show, seconds, 0.0); }

    // Asked of the window at each call, so the pixel checks follow its real size instead of a
    // fixed one.
    static int width() { return Kovra::Window::instance().width(); }
    static int height() { return Kovra::Window::instance().height(); }

    static std::unique_ptr<DataFolder> data;
    static std::unique_ptr<WorkingDir> directory;
    static std::unique_ptr<Drovik::Tumblecrew> show;
};

std::unique_ptr<DataFolder> ShowFrameTest::data;
std::unique_ptr<WorkingDir> ShowFrameTest::directory;
std::unique_ptr<Drovik::Tumblecrew> ShowFrameTest::show;

TEST_F(ShowFrameTest, FramesShowAPictureNotAnEmptyScreen)
{
    // Four consecutive frames, from second 6.0 to 6.05, each of which also moves the show's clocks
    // on by kFrame.
    for (int i = 0; i < 4; ++i)
        Kovra::drawFrameAt(*show, 6.0 + i * kFrame, kFrame);
    const std::vector<uint8_t> rgb = readWindow(width(), height());
    // The picture is saved only when the environment variable names a folder; the checks below do
    // not depend on it.
    if (const char* folder = std::getenv("KOVRA_TEST_FRAMES"))
        writePng(std::filesystem::path(folder) / "show-frame.png", rgb, width(), height());
    int lit = 0;
    std::set<int> shades;
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        // The bytes are widened to int before they are added, so the sum can reach 765 without
        // wrapping. Above 60 means more than 20 a channel on average.
        lit += (rgb[i] + rgb[i + 1] + rgb[i + 2]) > 60 ? 1 : 0;
        // Keeps the top five bits of each channel and packs them into one number, so colours
        // within the same step of 8 count as one shade. For example (200, 100, 50) becomes 25, 12
        // and 6, packed as 25 * 1024 + 12 * 32 + 6 = 25990.
        shades.insert((rgb[i] >> 3) << 10 | (rgb[i + 1] >> 3) << 5 | (rgb[i + 2] >> 3));
    }
    const int pixels = width() * height();
    EXPECT_GT(lit, pixels / 10) << "too little of the frame is lit";
    EXPECT_GT(shades.size(), 200u) << "the frame is flat";
}

TEST_F(ShowFrameTest, RenderLeavesTheWindowBoundWithItsViewportAndNoDepthTestOrBlend)
{
    renderStill();
    // Starts at -1 so that a query which wrote nothing cannot pass for framebuffer 0, the window.
    GLint framebuffer = -1, viewport[4] = {};
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &framebuffer);
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(framebuffer, 0);
    // Elements 0 and 1 of the viewport are its origin, 2 and 3 its width and height.
    EXPECT_EQ(viewport[2], width());
    EXPECT_EQ(viewport[3], height());
    EXPECT_TRUE(Kovra::FboStack::instance().empty());
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
}

TEST_F(ShowFrameTest, BackgroundLeavesDepthOneWhereItAloneShowsAndNeverHidesTheModel)
{
    struct Case { float backgroundSwitch; float offsetY; };
    std::vector<float> reference;
    setTrack("show-particles", 0.0f); // their glow adds to every colour, alpha too
    // The first case gives the reference depth. The others change the background's switch or its
    // offset, neither of which may alter the model's depth.
    for (const Case c : {Case{1.0f, 0.0f}, Case{0.0f, 0.0f}, Case{1.0f, 0.6f}, Case{1.0f, -0.9f}}) {
        setTrack("triangularize-bg", c.backgroundSwitch);
        setTrack("sbox-y", c.offsetY);
        renderStill();
        const std::vector<float> depth = readDepth(show->geometryBuffer());
        // The model marks its pixels with alpha 1, the background with 0: drawn
        // after the model, the background must leave every pixel of it alone.
        const std::vector<float> colours = readColour(show->geometryBuffer(), 0);
        // Depth has one float a pixel and colour has four, so the alpha of pixel i is at 4 * i +
        // 3. The two counts test the rule from both sides: model pixels without the mark, and
        // marked pixels without the model.
        std::size_t overdrawn = 0, marked = 0;
        for (std::size_t i = 0; i < depth.size(); ++i) {
            overdrawn += depth[i] < 1.0f && colours[4 * i + 3] != 1.0f ? 1 : 0;
            marked += depth[i] == 1.0f && colours[4 * i + 3] != 0.0f ? 1 : 0;
        }
        EXPECT_EQ(overdrawn, 0u) << "pixels of the model drawn over by the background";
        EXPECT_EQ(marked, 0u) << "pixels at depth 1.0 marked as the model";
        const int w = show->geometryBuffer().width(), h = show->geometryBuffer().height();
        // One pixel in from each corner. Rows are stored one after another, so pixel (x, y) is at
        // y * w + x.
        for (const auto& [x, y] : {std::pair{1, 1}, std::pair{w - 2, 1}, std::pair{1, h - 2}, std::pair{w - 2, h - 2}})
            EXPECT_EQ(depth[static_cast<std::size_t>(y * w + x)], 1.0f) << "corner " << x << "," << y;
        EXPECT_LT(depth[static_cast<std::size_t>(h / 2 * w + w / 2)], 1.0f) << "the model is not in the middle";
        // Only the first pass finds the reference empty and fills it. The comparison in later
        // passes has no tolerance, which holds because a still moves none of the show's clocks.
        if (reference.empty())
            reference = depth;
        else
            EXPECT_EQ(depth, reference) << "the background changed the model's depth";
    }
}

// The model pass leaves its surfaces for the material pass to light: what a
// frame leaves in the geometry buffer must come from that frame alone, never
// from what an earlier frame left where nothing is drawn now (the wireframe
// background leaves most pixels empty: those stay black and unlit).
TEST_F(ShowFrameTest, TheGeometryBufferHoldsOnlyWhatItsOwnFrameDrew)
{
    setTrack("show-particles", 0.0f);
    struct Look { float background; float modelType; float glitch; float triangles; };
    const Look wireframe{0.0f, 1.0f, 0.0f, 0.0f};
    const Look earlier[] = {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 3.0f, 1.0f, 1.0f}, {0.0f, 2.0f, 2.0f, 0.0f}};
    auto render = [](const Look& look) {
        setTrack("triangularize-bg", look.background);
        setTrack("modeltype", look.modelType);
        setTrack("glitch-box", look.glitch);
        setTrack("triangularize-model", look.triangles);
        renderStill();
    };
    std::vector<float> colours, normals;
    for (const Look& before : earlier) {
        render(before);
        render(wireframe);
        const std::vector<float> depth = readDepth(show->geometryBuffer());
        const std::vector<float> nowColours = readColour(show->geometryBuffer(), 0);
        const std::vector<float> nowNormals = readColour(show->geometryBuffer(), 1);
        if (colours.empty()) {
            colours = nowColours;
            normals = nowNormals;
            std::size_t empty = 0;
            for (std::size_t i = 0; i < depth.size(); ++i) {
                const auto pixel = nowColours.begin() + static_cast<std::ptrdiff_t>(4 * i);
                const bool black = std::all_of(pixel, pixel + 4, [](float c) { return c == 0.0f; });
                empty += depth[i] == 1.0f && black ? 1 : 0;
            }
            EXPECT_GT(empty, depth.size() / 4) << "the wireframe background leaves most pixels empty and black";
        }
        EXPECT_TRUE(nowColours == colours) << "colours depend on the frame before";
        EXPECT_TRUE(nowNormals == normals) << "normals depend on the frame before";
    }
}

// The far side of a closed shape is left out when it cannot show; the depth it
// leaves must match a draw of both sides. An inert glitch box (none of the
// shape inside it) draws both sides and changes nothing else.
TEST_F(ShowFrameTest, LeavingOutTheFarSideNeverChangesTheDepthOfTheShape)
{
    // A plain orb of radius about 1, so "inside" is plain, or four lobes
    // reaching about 2.8 along the diagonals of the ground plane.
    struct Case { const char* label; float modelType; float lobes; float cameraMode; float x, y, z; };
    const Case cases[] = {
        {"bloom, seen from outside", 0.0f, 0.0f, 1.0f, 1.2f, 1.0f, -4.0f},
        {"shards, seen from outside", 3.0f, 0.0f, 1.0f, 1.2f, 1.0f, -4.0f},
        {"bloom, the eye inside it", 0.0f, 0.0f, 0.0f, 0.1f, -0.2f, 0.2f},
        {"shards, the eye inside it", 3.0f, 0.0f, 0.0f, 0.2f, 0.1f, -0.3f},
        {"lobes, the eye inside one", 0.0f, 1.0f, 1.0f, 1.45f, 0.05f, 1.4f},
        {"lobes, seen from outside", 0.0f, 1.0f, 1.0f, 4.0f, 3.0f, -5.0f},
    };
    setTrack("show-particles", 0.0f);
    setTrack("nearz", 0.02f);
    // What no case varies is fixed here once. The tracks that do vary are all set again inside the
    // loop, so a case takes nothing over from the one before it.
    for (const char* profile : {"SSsta1a", "SSstb1a", "SSsta1b", "SSstb1b", "SSstn12b", "SSsta22b", "SSsta32b"})
        setTrack(profile, 1.0f);
    setTrack("SSstm1b", 0.0f);
    for (const Case& c : cases) {
        // With lobes at 1 the four tracks become 4, -0.5, 0.5 and 0.5, the profile that peaks at
        // about 2.83; with lobes at 0 they become 0, 1, 1 and 1, the plain orb.
        setTrack("SSstm1a", c.lobes * 4.0f);
        setTrack("SSstn11a", c.lobes != 0.0f ? -0.5f : 1.0f);
        setTrack("SSstn21a", c.lobes != 0.0f ? 0.5f : 1.0f);
        setTrack("SSstn31a", c.lobes != 0.0f ? 0.5f : 1.0f);
        setTrack("modeltype", c.modelType);
        setTrack("cameraMode", c.cameraMode);
        setTrack("camx", c.x);
        setTrack("camy", c.y);
        setTrack("camz", c.z);
        // The first render has the glitch box off, so this is the one in which the far side may be
        // left out.
        setTrack("glitch-box", 0.0f);
        renderStill();
        const std::vector<float> drawn = readDepth(show->geometryBuffer());
        setTrack("glitch-box", 1.0f);
        setTrack("glitch-box-offset-y", 100.0f);
        renderStill();
        const std::vector<float> bothSides = readDepth(show->geometryBuffer());
        // Moves the box back for the next case, which switches it off itself before its first
        // render.
        setTrack("glitch-box-offset-y", 0.0f);
        // The shape must cover more than a twentieth of the buffer. Two nearly empty depth buffers
        // would agree and prove nothing.
        const auto model = std::count_if(bothSides.begin(), bothSides.end(), [](float d) { return d < 1.0f; });
        EXPECT_GT(model, static_cast<long>(bothSides.size() / 20)) << c.label << ": too little of the shape in view";
        // Where a near and a far triangle meet at the outline, either may win
        // a pixel by a rounding of depth; a missing surface differs by far more.
        std::size_t differ = 0;
        for (std::size_t i = 0; i < drawn.size(); ++i)
            differ += std::abs(drawn[i] - bothSides[i]) > 1e-5f ? 1 : 0;
        EXPECT_EQ(differ, 0u) << c.label << ": pixels whose depth changed";
    }
}

TEST_F(ShowFrameTest, OcclusionDarkensTheModelsCreasesAndLeavesTheBackgroundOpen)
{
    setTrack("show-particles", 0.0f);
    setTrack("ssaoRad", 0.6f);
    setTrack("rcRad", 0.8f);
    renderStill();
    // The occlusion is judged by the red channel, the first of four floats a pixel, where 1.0
    // means fully open.
    const std::vector<float> occlusion = readColour(show->blurTarget(), 0);
    const int w = show->blurTarget().width(), h = show->blurTarget().height();
    EXPECT_EQ(occlusion[0], 1.0f) << "a corner, where only the background is";
    float darkest = 1.0f;
    for (std::size_t i = 0; i < occlusion.size(); i += 4)
        darkest = std::min(darkest, occlusion[i]);
    EXPECT_LT(darkest, 0.7f) << "no crease of the model is occluded";
    // The last pixel of the buffer, diagonally opposite the corner checked above.
    EXPECT_EQ(occlusion[static_cast<std::size_t>((h - 1) * w + (w - 1)) * 4], 1.0f);

    setTrack("ssaoRad", 0.0f);
    renderStill();
    const std::vector<float> off = readColour(show->blurTarget(), 0);
    // Every channel of every pixel is compared here, not only red.
    EXPECT_TRUE(std::all_of(off.begin(), off.end(), [](float v) { return v == 1.0f; })) << "radius 0 occludes nothing";
}

TEST_F(ShowFrameTest, TheLightShadesTheModelAndLeavesTheBackgroundAsItIs)
{
    setTrack("show-particles", 0.0f);
    // The two renders differ only in this track, so the geometry is the same in both and one depth
    // buffer sorts the pixels of both into model and background.
    setTrack("lightAi", 0.0f);
    renderStill();
    const std::vector<float> dark = readColour(show->sceneTarget(), 0);
    setTrack("lightAi", 10.0f);
    renderStill();
    const std::vector<float> lit = readColour(show->sceneTarget(), 0);
    const std::vector<float> depth = readDepth(show->geometryBuffer());
    int brighter = 0, model = 0;
    for (std::size_t p = 0; p < depth.size(); ++p) {
        const float before = dark[p * 4] + dark[p * 4 + 1] + dark[p * 4 + 2];
        const float after = lit[p * 4] + lit[p * 4 + 1] + lit[p * 4 + 2];
        if (depth[p] == 1.0f) {
            // ASSERT stops at the first background pixel that differs; EXPECT would report a
            // failure for each of them.
            ASSERT_EQ(after, before) << "background pixel " << p;
        } else {
            ++model;
            brighter += after > before ? 1 : 0;
        }
    }
    EXPECT_GT(model, 0);
    EXPECT_GT(brighter, model / 4) << "the light barely reaches the model";
}

TEST_F(ShowFrameTest, ParticlesAppearOnlyWhenTheirTrackRoundsToNonZero)
{
    setTrack("show-particles", 0.0f);
    // The baseline for all cases: attachment 0 holds the colours and attachment 1 the normals.
    renderStill();
    const std::vector<float> without = readColour(show->geometryBuffer(), 0);
    const std::vector<float> normalsWithout = readColour(show->geometryBuffer(), 1);
    struct Case { float value; bool drawn; };
    // The value is rounded to the nearest whole number: 0.49 and -0.4 become 0 and draw nothing,
    // 0.5 counts as 1 and -0.6 as -1, and both of those draw.
    for (const Case c : {Case{0.49f, false}, Case{-0.4f, false}, Case{0.5f, true}, Case{-0.6f, true},
                         Case{1.0f, true}, Case{3.0f, true}}) {
        setTrack("show-particles", c.value);
        renderStill();
        const std::vector<float> colours = readColour(show->geometryBuffer(), 0);
        // Checks both directions at once: with particles the colours must differ somewhere from
        // the baseline, and without them they must equal it exactly.
        EXPECT_EQ(colours != without, c.drawn) << c.value;
        // Particles add light only: the normals stay as the model left them.
        EXPECT_EQ(readColour(show->geometryBuffer(), 1), normalsWithout) << c.value;
    }
}

TEST_F(ShowFrameTest, CameraModeChoosesTheViewAndOnlyOrbitIgnoresTheNoise)
{
    // Depth stands for the view here: with the same model, a camera that moves changes the depth
    // buffer and one that stays put leaves it identical. The noise goes to all three axes alike.
    auto depthWith = [](float mode, float noise) {
        setTrack("cameraMode", mode);
        for (const char* axis : {"camera-noise-x", "camera-noise-y", "camera-noise-z"})
            setTrack(axis, noise);
        renderStill();
        return readDepth(show->geometryBuffer());
    };
    // One update so the noise clock is away from 0.
    show->update(0.37);

    EXPECT_EQ(depthWith(2.0f, 0.0f), depthWith(2.0f, 25.0f)) << "orbit view takes no noise";
    EXPECT_NE(depthWith(0.0f, 0.0f), depthWith(0.0f, 25.0f)) << "free view takes the noise";
    EXPECT_NE(depthWith(1.0f, 0.0f), depthWith(1.0f, 25.0f)) << "look-at view takes the noise";

    // The noise is left on for these comparisons, so a mode that ignored it could not pass for the
    // look-at view.
    const std::vector<float> lookAt = depthWith(1.0f, 5.0f);
    // None of these rounds to 0 or 2, so all fall back to the look-at view. 2.5 goes up to 3,
    // which is why it does not give the orbit view.
    for (const float mode : {3.0f, -1.0f, 7.0f, 2.5f})
        EXPECT_EQ(depthWith(mode, 5.0f), lookAt) << "mode " << mode << " looks at the origin";
    EXPECT_NE(depthWith(0.0f, 5.0f), lookAt);
    EXPECT_EQ(depthWith(-0.4f, 5.0f), depthWith(0.0f, 5.0f)) << "-0.4 rounds to the free view";
    EXPECT_EQ(depthWith(1.6f, 5.0f), depthWith(2.0f, 5.0f)) << "1.6 rounds to the orbit view";
}

TEST_F(ShowFrameTest, ModelIsDrawnAsTrianglesOnlyWhenItsSwitchRoundsToOne)
{
    // The same index list gives a third as many triangles as it gives lines:
    // the primitives of a frame tell which one the model was drawn with.
    GLuint query = 0;
    glGenQueries(1, &query);
    auto primitives = [&](float value) {
        setTrack("triangularize-model", value);
        // The query counts every primitive between begin and end, so the whole frame is included.
        // A single count therefore says little; the other passes are the same in each still, and
        // only the difference between two counts tells how the model was drawn.
        glBeginQuery(GL_PRIMITIVES_GENERATED, query);
        renderStill();
        glEndQuery(GL_PRIMITIVES_GENERATED);
        GLuint count = 0;
        // Asking for GL_QUERY_RESULT waits until the count is ready, so the value is final when it
        // is returned.
        glGetQueryObjectuiv(query, GL_QUERY_RESULT, &count);
        return count;
    };
    const GLuint triangles = primitives(1.0f);
    const GLuint lines = primitives(0.0f);
    EXPECT_GT(lines, triangles);
    // Only a rounded value of exactly 1 selects triangles: 0.5 goes up to 1, while 0.49 becomes 0
    // and 1.5 becomes 2, and both of those give lines.
    EXPECT_EQ(primitives(0.5f), triangles);
    for (const float value : {0.49f, 1.5f, 2.0f, -1.0f})
        EXPECT_EQ(primitives(value), lines) << value;
    glDeleteQueries(1, &query);
}

TEST_F(ShowFrameTest, LinesShowEveryFourthRingOfTheModelAsSeparateContours)
{
    // A unit sphere seen from its side: its latitude rings cross the middle
    // column of the geometry buffer as short runs of model pixels (alpha 1).
    // At this size all hundred rings (front and back) would cover the
    // column; every fourth leaves it mostly open. Drawn solid, it is covered.
    for (const char* name : {"SSstm1a", "SSstm1b", "camx", "camy", "camera-noise-x", "camera-noise-y",
                             "camera-noise-z", "show-particles", "fftAmplitude"})
        setTrack(name, 0.0f);
    for (const char* name : {"SSstn11a", "SSstn21a", "SSstn31a", "SSstn12b", "SSsta22b", "SSsta32b"})
        setTrack(name, 1.0f);
    setTrack("camz", -3.0f);
    struct Column {
        int runs = 0;
        double covered = 0.0; // share of the pixels between the first and the last model pixel
    };
    // Walks one column of pixels and measures how broken up the model is in it. With model pixels
    // at rows 10, 11, 14 and 15 it returns two runs and a cover of 4 / 6, about 0.67.
    auto middleColumn = [&](float triangles) {
        setTrack("triangularize-model", triangles);
        renderStill();
        const Kovra::Fbo& gBuffer = show->geometryBuffer();
        const std::vector<float> colours = readColour(gBuffer, 0);
        Column column;
        int first = -1, last = -1, model = 0;
        bool inside = false;
        for (int y = 0; y < gBuffer.height(); ++y) {
            const std::size_t at = static_cast<std::size_t>(y) * gBuffer.width() + gBuffer.width() / 2;
            const bool here = colours[at * 4 + 3] > 0.5f;
            // A run is counted at its first pixel, where a model pixel follows one that is not. As
            // inside starts out false, a run that begins in row 0 counts too.
            column.runs += here && !inside ? 1 : 0;
            inside = here;
            if (here) {
                first = first < 0 ? y : first;
                last = y;
                ++model;
            }
        }
        // A column without model pixels gives 0.
        column.covered = first < 0 ? 0.0 : static_cast<double>(model) / (last - first + 1);
        return column;
    };
    // The solid render is the control: the same column must be one run without gaps, so gaps in
    // the second render come from drawing lines.
    const Column solid = middleColumn(1.0f);
    EXPECT_EQ(solid.runs, 1);
    EXPECT_EQ(solid.covered, 1.0);
    const Column lines = middleColumn(0.0f);
    EXPECT_GE(lines.runs, 15) << "the rings run together";
    EXPECT_LT(lines.covered, 0.6) << "the rings run together";
}

TEST_F(ShowFrameTest, FeedbackBuffersAlternateByFrameParityAcrossTheCounterWrap)
{
    const float sentinel[4] = {0.25f, 0.5f, 0.75f, 1.0f};
    // Puts the clear colour and the window binding back afterwards, so the sentinel cannot leak
    // into the clears of the frame that follows.
    auto fill = [&](unsigned index) {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, show->feedbackTarget(index).id());
        glClearColor(sentinel[0], sentinel[1], sentinel[2], sentinel[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    };
    // The sentinel values are exact in binary floating point, so they can be compared with !=. One
    // changed channel in any pixel makes the buffer count as touched.
    auto untouched = [&](unsigned index) {
        const std::vector<float> pixels = readColour(show->feedbackTarget(index), 0);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            if (pixels[i] != sentinel[i % 4])
                return false;
        return true;
    };

    for (const int32_t start : {0, 7, std::numeric_limits<int32_t>::max()}) {
        show->setFramesRendered(start);
        // An even count writes buffer 0 and an odd one buffer 1: start 0 gives 0, while 7 and
        // 2147483647 give 1.
        const unsigned first = start % 2 == 0 ? 0 : 1;
        fill(0);
        fill(1);
        Kovra::drawFrameAt(*show, 5.0, kFrame);
        EXPECT_FALSE(untouched(first)) << "start " << start;
        EXPECT_TRUE(untouched(1 - first)) << "start " << start;

        // Kept so that the second frame can be shown to write the other buffer and leave this one
        // as it was.
        const std::vector<float> written = readColour(show->feedbackTarget(first), 0);
        Kovra::drawFrameAt(*show, 5.0 + kFrame, kFrame);
        EXPECT_FALSE(untouched(1 - first)) << "start " << start;
        EXPECT_EQ(readColour(show->feedbackTarget(first), 0), written) << "start " << start;
    }
    // The largest count wraps to 0, odd to even: the alternation holds.
    EXPECT_EQ(show->framesRendered(), 1);
}

TEST_F(ShowFrameTest, FeedbackTicksAtMostOncePerPeriodDroppingTheExcess)
{
    // The period is the float 0.0166 widened to double, slightly less than the double 0.0166. The
    // case below that steps by exactly this float relies on it: against the double, its first
    // update would fall just short of a tick.
    EXPECT_EQ(show->feedbackTickPeriod(), 0.016599999740719795);
    EXPECT_NE(show->feedbackTickPeriod(), 0.0166);

    struct Case { double dt; std::vector<int> ticks; };
    // At 0.01 the second update reaches 0.02, ticks and drops the 0.0034 left over, so the pattern
    // repeats every two updates; were the rest carried on, the fifth update would tick as well. At
    // 0.007 the third update reaches 0.021. A step of 0.25 spans about fifteen periods and still
    // ticks once.
    const Case cases[] = {
        {0.01, {0, 1, 0, 1, 0, 1}},
        {0.007, {0, 0, 1, 0, 0, 1}},
        {static_cast<double>(0.0166f), {1, 1, 1}},
        {1.0 / 60.0, {1, 1, 1}},
        {0.25, {1, 1}},
    };
    for (const Case& c : cases) {
        show->update(1.0); // a tick: the accumulator starts again from 0
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.ticks.size(); ++i) {
            show->update(c.dt);
            // Read after each update, as the number of ticks that this one update made.
            seen.push_back(show->feedbackTicks());
        }
        EXPECT_EQ(seen, c.ticks) << "dt " << c.dt;
    }
}

TEST_F(ShowFrameTest, ParticlesAreSeededTheSameOnEveryRunInsideTheCube)
{
    const std::vector<Drovik::ParticleRecord>& records = show->particleCloud().particles();
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records[0].x, 0.0f);
    // The sine is taken in double and narrowed before it is scaled by 5, and the test must use the
    // same steps, since EXPECT_EQ allows no difference in the last bit.
    EXPECT_EQ(records[0].y, static_cast<float>(std::sin(324.9)) * 5.0f);
    EXPECT_EQ(records[0].z, static_cast<float>(std::sin(234.0)) * 5.0f);
    EXPECT_EQ(records[3].x, static_cast<float>(std::sin(84935.0 * 3.0)) * 5.0f);
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].index, static_cast<float>(i));
        // A sine lies between -1 and 1, so after scaling no coordinate can leave the range from -5
        // to 5.
        for (const float coordinate : {records[i].x, records[i].y, records[i].z}) {
            EXPECT_LE(coordinate, 5.0f);
            EXPECT_GE(coordinate, -5.0f);
        }
    }
}

TEST_F(ShowFrameTest, BrokenTrackValuesNeverBreakTheFrame)
{
    // Keys may hold anything a float can: the frame still draws and the switches stay defined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Finite, but close to the largest float, about 3.4e38: doubling it gives infinity, and it is
    // far outside the range of an int, where a plain conversion is undefined.
    const float huge = 3.0e38f;
    // Each value goes into all the listed tracks at once and stays there until the next SetUp. The
    // picture itself is not judged, only that the frame completes and every framebuffer pushed has
    // been popped.
    for (const float value : {nan, huge, -huge}) {
        for (const char* name : {"cameraMode", "modeltype", "glitch-box", "feedback-type", "show-particles",
                                 "triangularize-model", "spectraaliDebuggeri", "SSstm1a", "SSstn11a",
                                 "fftAmplitude", "dist-amplitude", "Post-brightness"})
            setTrack(name, value);
        Kovra::drawFrameAt(*show, 3.0, kFrame);
        EXPECT_TRUE(Kovra::FboStack::instance().empty());
    }
}
