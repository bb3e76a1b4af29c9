// The particle container against the real context and the real particle shaders.
#include "engine/fbo.h"
#include "engine/texture.h"
#include "show/particles.h"
#include "tests/show/show_data.h"
#include "tests/support/capture_stdout.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

using namespace Kovra::test;
using Drovik::ParticleContainer;

// Tests the particle container apart from the show, from adding records to the light they leave in
// a small offscreen target. The data folder and working directory are made once for the suite,
// while each test builds its own texture and container. The order is to add particles, upload
// them, then draw through drawAndLight, which supplies the blending, texture unit and matrices and
// reads the pixels back. The uniform helpers ask the GL program itself, so they show what the
// shaders receive and not what the container has stored.
class ParticleContainerTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        data = std::make_unique<DataFolder>();
        directory = std::make_unique<WorkingDir>(data->root());
    }
    // Reverse order of the setup: the working directory goes before the folder it was built from.
    static void TearDownTestSuite()
    {
        directory.reset();
        data.reset();
    }

    static float uniformFloat(GLuint program, const char* name)
    {
        // A name that is no active uniform has location -1, and the query then writes nothing. The
        // -1 stays, so a missing uniform is not mistaken for a time of 0.
        float value = -1.0f;
        glGetUniformfv(program, glGetUniformLocation(program, name), &value);
        return value;
    }
    static glm::mat4 uniformMatrix(GLuint program, const char* name)
    {
        glm::mat4 value(0.0f);
        glGetUniformfv(program, glGetUniformLocation(program, name), glm::value_ptr(value));
        return value;
    }

    // What a draw left in the target's red channel.
    struct Light {
        float brightest = 0.0f;
        int lit = 0; // pixels with at least a quarter of the brightest red
    };

    // Draws the container into a small target through a camera 3 units back
    // and returns the brightest red found there.
    static float drawAndMeasure(ParticleContainer& container, Kovra::Texture& sprite)
    {
        return drawAndLight(container, sprite).brightest;
    }

    // The caller must have uploaded the particles already; this only draws what is in the buffer.
    static Light drawAndLight(ParticleContainer& container, Kovra::Texture& sprite)
    {
        std::unique_ptr<Kovra::Fbo> target = Kovra::Fbo::create(1, 64, 64, false, false);
        target->bind();
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        glDisable(GL_DEPTH_TEST);
        glEnable(GL_BLEND);
        // Additive blending onto a target cleared to 0, so any red found afterwards came from the
        // particles.
        glBlendFunc(GL_SRC_ALPHA, GL_ONE);
        // A step of 0 leaves the clock where it is, so a new container is drawn as it looks at the
        // clock's start.
        container.update(0.0);
        container.getShader().use();
        // The unit is set before the bind and must be the number given to the particleTex sampler
        // below.
        sprite.setUnit(20);
        sprite.bind();
        container.getShader().setInt("particleTex", 20);
        container.setModelMatrix(glm::mat4(1.0f));
        container.setViewMatrix(glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, -3.0f)));
        container.setProjectionMatrix(glm::perspective(0.9f, 1.0f, 0.1f, 20.0f));
        container.draw();
        glDisable(GL_BLEND);
        const std::vector<float> pixels = readColour(*target, 0);
        target->unbind();
        Light light;
        // Two passes, as the threshold depends on the brightest pixel of all. With a brightest red
        // of 0.4, pixels from 0.1 up count as lit. In a black target the threshold would be 0 and
        // every pixel would meet it, so the check for brightest above 0 keeps the count at 0.
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            light.brightest = std::max(light.brightest, pixels[i]);
        for (std::size_t i = 0; i < pixels.size(); i += 4)
            light.lit += light.brightest > 0.0f && pixels[i] >= 0.25f * light.brightest ? 1 : 0;
        return light;
    }

    static std::unique_ptr<DataFolder> data;
    static std::unique_ptr<WorkingDir> directory;
};

std::unique_ptr<DataFolder> ParticleContainerTest::data;
std::unique_ptr<WorkingDir> ParticleContainerTest::directory;

TEST_F(ParticleContainerTest, RecordsCarryTheirIndexInOrderOfAddition)
{
    // Declared before the container that is given its address, and so destroyed after it.
    Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
    ParticleContainer container(&sprite);
    container.addParticle(4.0f, 5.0f, 6.0f);
    container.addParticle(-1.0f, 0.0f, 2.0f);
    // The same position as the first particle: duplicates are kept, each with an index of its own.
    container.addParticle(4.0f, 5.0f, 6.0f);
    ASSERT_EQ(container.particles().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(container.particles()[i].index, static_cast<float>(i));
    EXPECT_EQ(container.particles()[1].x, -1.0f);
    EXPECT_EQ(container.particles()[1].z, 2.0f);
}

TEST_F(ParticleContainerTest, UploadLogsOnceAndSendsSixteenBytesAParticle)
{
    Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
    ParticleContainer container(&sprite);
    for (int i = 0; i < 256; ++i)
        container.addParticle(0.0f, 0.0f, static_cast<float>(i));
    // Starts capturing before the upload, so that its log line is caught.
    StdoutCapture capture;
    container.upload();
    GLint size = 0;
    glGetBufferParameteriv(GL_ARRAY_BUFFER, GL_BUFFER_SIZE, &size); // upload leaves its buffer bound
    const std::vector<std::string> lines = capture.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "DEBUG - Streaming.."), 1);
    // 256 particles of four floats each, the position and the index: 256 * 16 = 4096 bytes.
    EXPECT_EQ(size, 4096);
}

TEST_F(ParticleContainerTest, ClockSumsEveryUpdateAndUpdateRefreshesTheTimeAndView)
{
    Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
    ParticleContainer container(&sprite);
    const GLuint program = container.getShader().id();
    container.update(0.5);
    container.update(0.5);
    container.update(0.0);
    EXPECT_DOUBLE_EQ(container.clock(), 1.0);
    EXPECT_FLOAT_EQ(uniformFloat(program, "iGlobalTime"), 1.0f);

    const glm::mat4 view = glm::translate(glm::mat4(1.0f), glm::vec3(1.0f, 2.0f, 3.0f));
    container.setViewMatrix(view);
    // setViewMatrix only stores the matrix, so the program still has the identity until the next
    // update sends the new one, even if that update's step is 0.
    EXPECT_EQ(uniformMatrix(program, "V"), glm::mat4(1.0f)) << "a stored matrix reaches GL only later";
    container.update(0.0);
    EXPECT_EQ(uniformMatrix(program, "V"), view);
}

TEST_F(ParticleContainerTest, DrawLeavesItsAttributesDisabledWithDivisorsZero)
{
    Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
    ParticleContainer container(&sprite);
    container.addParticle(0.0f, 0.0f, 0.0f);
    container.upload();
    // Shows that something was really drawn. Disabled attributes with divisor 0 are also GL's
    // initial state, so the checks below would pass without any draw.
    EXPECT_GT(drawAndMeasure(container, sprite), 0.0f);
    // A divisor left above 0 would make a later draw that uses the same attribute advance it by
    // instance instead of by vertex.
    for (GLuint attribute : {0u, 1u}) {
        GLint enabled = -1, divisor = -1;
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_DIVISOR, &divisor);
        EXPECT_EQ(enabled, 0) << attribute;
        EXPECT_EQ(divisor, 0) << attribute;
    }
}

TEST_F(ParticleContainerTest, AnEmptyContainerDrawsNothing)
{
    Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
    ParticleContainer container(&sprite);
    // Uploading no records must work too, and the target must then stay exactly black.
    container.upload();
    EXPECT_EQ(drawAndMeasure(container, sprite), 0.0f);
}

TEST_F(ParticleContainerTest, ANearParticleOpensIntoAFaintWideDisc)
{
    // One particle about 1 unit from the eye, then one about 2.5 away (each
    // wanders 0.45 towards the eye at the clock's start): the far one is a
    // point of light, the near one a wide disc of even light.
    auto lightOf = [](float z) {
        // A texture of its own each time: binding the one texture again would
        // be skipped while another has taken its unit.
        Kovra::Texture sprite("./data/img/foo.png", GL_TEXTURE_2D, true);
        ParticleContainer container(&sprite);
        container.addParticle(0.0f, 0.0f, z);
        container.upload();
        return drawAndLight(container, sprite);
    };
    // With the eye at z = 3 and the drift of 0.45, the near particle sits at 1.95, about 1.05
    // away, and the far one at 0.45, about 2.55 away.
    const Light nearby = lightOf(1.5f);
    const Light far = lightOf(0.0f);
    // Without this, a far particle that was never drawn would pass the upper limit below.
    ASSERT_GT(far.lit, 0);
    EXPECT_LE(far.lit, 16);
    // Each count is relative to the brightest pixel of its own draw, so the near disc may be faint
    // and still count as wide. The target has 64 * 64 = 4096 pixels.
    EXPECT_GT(nearby.lit, 150);
}
