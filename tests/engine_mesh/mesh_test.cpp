// Runs in the shared GL fixture (hidden 1280 x 720 window, vertex array bound).
// Every model file is written by the test into a temporary folder.
#include "engine/core/exceptions.h"
#include "engine/mesh.h"
#include "tests/engine_mesh/gl_probe.h"
#include "tests/support/capture_stdout.h"

#include <assimp/DefaultLogger.hpp>
#include <assimp/Exporter.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/scene.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <stdlib.h>
#include <vector>

using Kovra::AssModel;
using Kovra::Kexception;
using Kovra::test::BufferCallTrace;
using Kovra::test::OffscreenTarget;
using Kovra::test::Program;
using Kovra::test::StdoutCapture;
using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::StartsWith;

namespace {

// Two objects sharing one vertex list: a quad (one face of four corners) and a
// fan of three triangles round the centre (nine corners, five distinct vertices).
// Corners sit on pixel centres of a 64 x 64 target.
constexpr const char* kTwoObjects = R"(v -0.484375 -0.484375 0
v 0.484375 -0.484375 0
v 0.484375 0.484375 0
v -0.484375 0.484375 0
v 0 0 0
vt 0 0
vt 1 0
vt 1 1
vt 0 1
vt 0.5 0.5
o quad
f 1/1 2/2 3/3 4/4
o fan
f 5/5 1/1 2/2
f 5/5 2/2 3/3
f 5/5 3/3 4/4
)";

// Positions, normals and texture coordinates straight to the fragment colour.
constexpr const char* kStreamsVertex = R"(#version 330 core
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 texCoord;
out vec3 vNormal;
out vec2 vTexCoord;
void main() { vNormal = normal; vTexCoord = texCoord; gl_Position = vec4(position, 1.0); }
)";
// Blue carries normal z, so a normal facing +z marks every covered pixel with 255, even where u
// and v are both 0. That lets the quad test use blue as its coverage flag and red and green as the
// interpolated texture coordinates.
constexpr const char* kStreamsFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vTexCoord;
out vec4 colour;
void main() { colour = vec4(vTexCoord, vNormal.z, 1.0); }
)";
// A flat quarter grey turns additive blending into a draw counter: one draw leaves about 64 in a
// channel, two leave about 128.
constexpr const char* kConstantFragment = R"(#version 330 core
in vec3 vNormal;
in vec2 vTexCoord;
out vec4 colour;
void main() { colour = vec4(0.25, 0.25, 0.25, 1.0); }
)";

// Copies the bytes out instead of casting the pointer, which avoids alignment and aliasing
// trouble. A remainder smaller than one float is dropped by the division, so tests that care about
// exact sizes must check the byte count themselves.
std::vector<float> asFloats(const std::vector<uint8_t>& bytes)
{
    std::vector<float> values(bytes.size() / sizeof(float));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(float));
    return values;
}

std::vector<uint32_t> asIndices(const std::vector<uint8_t>& bytes)
{
    std::vector<uint32_t> values(bytes.size() / sizeof(uint32_t));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(uint32_t));
    return values;
}

// Keeps the order of the lines. rfind with position 0 can only match at the very start, so a
// prefix that occurs later in a line does not count.
std::vector<std::string> withPrefix(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) == 0)
            kept.push_back(line);
    return kept;
}

// The complement of withPrefix: the same start-of-line test negated, with the order of the
// remaining lines kept.
std::vector<std::string> without(const std::vector<std::string>& lines, const std::string& prefix)
{
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind(prefix, 0) != 0)
            kept.push_back(line);
    return kept;
}

// Whatever Assimp writes to its log while alive: proof of whether it was asked at all.
class AssimpActivity {
public:
    AssimpActivity()
    {
        // With no file name and no default stream flags the logger writes nowhere by itself. Its
        // messages reach only the recorder attached below and cannot mix with the standard output
        // that the tests compare.
        Assimp::DefaultLogger::create(nullptr, Assimp::Logger::VERBOSE, 0);
        // The logger takes ownership of the attached stream and deletes it when it is killed, so
        // the recorder is not deleted here.
        Assimp::DefaultLogger::get()->attachStream(new Recorder(messages), Assimp::Logger::Debugging |
                                                                                Assimp::Logger::Info |
                                                                                Assimp::Logger::Warn |
                                                                                Assimp::Logger::Err);
    }
    // The body runs before the members are destroyed, so the logger and its recorder are gone
    // while the vector they write to still exists.
    ~AssimpActivity() { Assimp::DefaultLogger::kill(); }
    // The logger is process-wide and the recorder refers to this object's own vector. A copy would
    // kill the logger a second time and would not receive any messages.
    AssimpActivity(const AssimpActivity&) = delete;
    AssimpActivity& operator=(const AssimpActivity&) = delete;

    std::vector<std::string> messages;

private:
    struct Recorder : Assimp::LogStream {
        // Holds a reference, not a copy, so what Assimp writes is visible through the outer object
        // at once.
        explicit Recorder(std::vector<std::string>& into) : sink(into) {}
        void write(const char* message) override { sink.emplace_back(message); }
        std::vector<std::string>& sink;
    };
};

// A scene assembled in memory and saved with Assimp's own exporter, for node
// trees that OBJ cannot express.
aiMesh* triangleMesh(aiVector3D a, aiVector3D b, aiVector3D c)
{
    // The arrays come from new[] because aiMesh and aiFace release them with delete[] in their
    // destructors. The mesh itself belongs to whichever scene it is put into.
    auto* mesh = new aiMesh;
    mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
    mesh->mNumVertices = 3;
    mesh->mVertices = new aiVector3D[3]{a, b, c};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    mesh->mFaces[0].mNumIndices = 3;
    mesh->mFaces[0].mIndices = new unsigned int[3]{0, 1, 2};
    return mesh;
}

// Builds a tree bottom-up: the child nodes are made first as arguments, and the new node takes
// ownership of them. The mesh numbers index the scene's mesh array, and the same number may appear
// in several nodes.
aiNode* treeNode(const char* name, std::vector<unsigned int> meshes, std::vector<aiNode*> children)
{
    auto* node = new aiNode(name);
    node->mNumMeshes = static_cast<unsigned int>(meshes.size());
    node->mMeshes = new unsigned int[meshes.size()];
    std::copy(meshes.begin(), meshes.end(), node->mMeshes);
    // A far translation: were transforms applied, listed copies would land off screen.
    node->mTransformation = aiMatrix4x4(1, 0, 0, 10, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    // addChildren also sets each child's parent pointer, which a plain copy into the child array
    // would leave null.
    if (!children.empty())
        node->addChildren(static_cast<unsigned int>(children.size()), children.data());
    return node;
}

class MeshTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kovra-mesh-XXXXXX").string();
        // mkdtemp replaces the X characters inside the string's own buffer, so the pattern holds
        // the real folder name only after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(directory); }

    std::string write(const std::string& name, const std::string& text) const
    {
        const std::string path = (directory / name).string();
        // The stream is a temporary and closes at the end of this statement, so the whole text is
        // in the file before the path is returned. Writing the same name again replaces the
        // earlier contents.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    // Mesh 0 left, 1 right, 2 top, 3 bottom (a 64 x 64 target). The root lists
    // mesh 0; its child "a" lists 1 and has a child "c" listing 0 again; its
    // child "b" lists 2. No node lists mesh 3.
    std::string writeTreeScene() const
    {
        // The scene lives on the stack but owns everything hung on it below. Its destructor frees
        // the meshes, the material and the node tree once the export is done.
        aiScene scene;
        scene.mNumMeshes = 4;
        scene.mMeshes = new aiMesh*[4]{
            triangleMesh({-0.9f, -0.5f, 0}, {-0.1f, -0.5f, 0}, {-0.5f, 0.5f, 0}),
            triangleMesh({0.1f, -0.5f, 0}, {0.9f, -0.5f, 0}, {0.5f, 0.5f, 0}),
            triangleMesh({-0.3f, 0.6f, 0}, {0.3f, 0.6f, 0}, {0.0f, 0.95f, 0}),
            triangleMesh({-0.3f, -0.95f, 0}, {0.3f, -0.95f, 0}, {0.0f, -0.6f, 0}),
        };
        // A mesh refers to material 0 by default, so the scene needs one material for that index
        // to be valid, even an empty one.
        scene.mNumMaterials = 1;
        scene.mMaterials = new aiMaterial*[1]{new aiMaterial};
        scene.mRootNode = treeNode("root", {0}, {treeNode("a", {1}, {treeNode("c", {0}, {})}),
                                                 treeNode("b", {2}, {})});
        const std::string path = (directory / "tree.assbin").string();
        Assimp::Exporter exporter;
        // This has to be EXPECT: the ASSERT macros return without a value, which does not compile
        // in a function that returns a string.
        EXPECT_EQ(exporter.Export(&scene, "assbin", path), aiReturn_SUCCESS) << exporter.GetErrorString();
        return path;
    }

    std::filesystem::path directory;
};

TEST_F(MeshTest, EachMeshLogsAndUploadsItsFourStreamsInOrder)
{
    const std::string path = write("two.obj", kTwoObjects);
    StdoutCapture out;
    // Held in an optional so that the tracing can be ended before the test does. The uploads are
    // copied out first because the trace hands out a reference to its own list.
    std::optional<BufferCallTrace> trace(std::in_place);
    AssModel model(path);
    const std::vector<BufferCallTrace::Upload> uploads = trace->uploads();
    trace.reset();

    // The sizes follow from the vertex counts. The quad has 4 vertices: 4 x 3 floats are 48 bytes
    // for positions and again for normals, 4 x 2 floats are 32 for texture coordinates, and 6
    // indices of 4 bytes are 24. The fan's 5 vertices and 9 indices give 60, 60, 40 and 36. Bind
    // lines are left out, so how often a buffer is bound is not fixed here.
    EXPECT_THAT(without(out.lines(), "glBindBuffer"),
                ElementsAre("glBufferData GL_ARRAY_BUFFER 48 GL_STATIC_DRAW", "DEBUG - 4 vertices coming up.",
                            "DEBUG - 4 normals coming.", "glBufferData GL_ARRAY_BUFFER 48 GL_STATIC_DRAW",
                            "glBufferData GL_ARRAY_BUFFER 32 GL_STATIC_DRAW",
                            "glBufferData GL_ELEMENT_ARRAY_BUFFER 24 GL_STATIC_DRAW",
                            // The fan: nine corners joined into five vertices, three triangles.
                            "glBufferData GL_ARRAY_BUFFER 60 GL_STATIC_DRAW", "DEBUG - 5 vertices coming up.",
                            "DEBUG - 5 normals coming.", "glBufferData GL_ARRAY_BUFFER 60 GL_STATIC_DRAW",
                            "glBufferData GL_ARRAY_BUFFER 40 GL_STATIC_DRAW",
                            "glBufferData GL_ELEMENT_ARRAY_BUFFER 36 GL_STATIC_DRAW"));

    ASSERT_EQ(model.meshes().size(), 2u);
    EXPECT_EQ(model.meshes()[0]->indexCount(), 6u); // one quad face -> two triangles
    EXPECT_EQ(model.meshes()[1]->indexCount(), 9u);

    // Two meshes with four streams each. The check is fatal because the uploads are indexed below.
    ASSERT_EQ(uploads.size(), 8u);
    std::set<GLuint> names;
    for (const auto& upload : uploads)
        names.insert(upload.buffer);
    EXPECT_EQ(names.size(), 8u) << "every stream goes to a buffer of its own";
    EXPECT_FALSE(names.contains(0u));

    // The quad as uploaded: its corners, generated normals facing +z, V flipped.
    const float h = 0.484375f;
    EXPECT_THAT(asFloats(uploads[0].bytes), ElementsAreArray({-h, -h, 0.f, h, -h, 0.f, h, h, 0.f, -h, h, 0.f}));
    EXPECT_THAT(asFloats(uploads[1].bytes), ElementsAreArray({0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f, 0.f, 0.f, 1.f}));
    // The file's (0,0), (1,0), (1,1), (0,1) arrive as (0,1), (1,1), (1,0), (0,0): u is kept and v
    // becomes 1 - v.
    EXPECT_THAT(asFloats(uploads[2].bytes), ElementsAreArray({0.f, 1.f, 1.f, 1.f, 1.f, 0.f, 0.f, 0.f}));
    // The quad is cut along the diagonal from corner 0 to corner 2, which both triangles share.
    // The line drawing test depends on this order.
    EXPECT_THAT(asIndices(uploads[3].bytes), ElementsAre(0u, 1u, 2u, 0u, 2u, 3u));
}

TEST_F(MeshTest, MissingStreamsAreUploadedAsZeros)
{
    struct Case {
        const char* what;
        const char* obj;
        // Position within the four uploads of a mesh: 0 is the vertex positions and 3 the indices.
        std::size_t upload; // 1 normals, 2 texture coordinates
        std::size_t bytes;
    };
    const Case cases[] = {
        {"triangle without texture coordinates", "v 0 0 0\nv 1 0 0\nv 1 1 0\nf 1 2 3\n", 2, 3 * 8},
        // Lines get no generated normals, and have no texture coordinates either.
        {"lines: normals", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n", 1, 3 * 12},
        {"lines: texture coordinates", "v 0 0 0\nv 1 0 0\nv 1 1 0\nl 1 2\nl 2 3\n", 2, 3 * 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = write("stream.obj", c.obj);
        StdoutCapture out;
        BufferCallTrace trace;
        AssModel model(path);
        // Even a mesh without normals or texture coordinates must make all four uploads, and the
        // index into them below relies on it.
        ASSERT_EQ(trace.uploads().size(), 4u);
        const auto& bytes = trace.uploads()[c.upload].bytes;
        EXPECT_EQ(bytes.size(), c.bytes);
        // Together with the size check this proves that the stream is nothing but zero bytes,
        // which read as 0.0f in every component.
        EXPECT_EQ(std::count(bytes.begin(), bytes.end(), 0), static_cast<long>(c.bytes));
    }
}

TEST_F(MeshTest, MissingFileThrowsTwelveWithoutAskingAssimp)
{
    // Must exist before the model is made, or an import attempt would leave no message and the
    // emptiness check at the end would prove nothing.
    AssimpActivity assimp;
    StdoutCapture out;
    try {
        AssModel model((directory / "absent.obj").string());
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        // The literal pins the number that callers catch, and the next line ties the named
        // constant to it. Comparing with the constant alone would let both change together.
        EXPECT_EQ(code, 12);
        EXPECT_EQ(code, Kovra::kMeshFileNotOpened);
    } catch (...) {
        ADD_FAILURE() << "something other than an int was thrown";
    }
    // The code names no file: one line does, with the cause.
    EXPECT_EQ(out.text(), "WARNING - Cannot open model \"" + (directory / "absent.obj").string() +
                              "\": No such file or directory.\n");
    EXPECT_THAT(assimp.messages, testing::IsEmpty());
}

TEST_F(MeshTest, FileThatIsNoModelThrowsKexception)
{
    const std::string path = write("notes.txt", "hello, this is not a model\n");
    AssimpActivity assimp;
    StdoutCapture out;
    try {
        AssModel model(path);
        ADD_FAILURE() << "no exception";
    } catch (const Kexception& caught) {
        EXPECT_STREQ(caught.what(), "Failed to read/parse mesh.");
    }
    // The fixed message names no file: the line before it does, with the importer's reason.
    EXPECT_THAT(out.lines(), testing::ElementsAre(testing::StartsWith("WARNING - Cannot import model \"" + path + "\": ")));
    // The counterpart of the missing-file case: here Assimp was asked.
    EXPECT_THAT(assimp.messages, testing::Not(testing::IsEmpty()));
}

// Imported ahead on the prefetch threads, a model is the same model, and its
// errors still come when it is made: the integer 12 for a missing file, the
// Kexception for one that is no model. A file prefetched once and loaded twice
// is imported again for the second model.
TEST_F(MeshTest, APrefetchedModelIsTheSameAndFailsWhereItWould)
{
    const std::string path = write("two.obj", kTwoObjects);
    const std::string notes = write("notes.txt", "hello, this is not a model\n");
    const std::string absent = (directory / "absent.obj").string();
    // Each model named: a loop over meshes() of a temporary reads a destroyed vector.
    std::vector<std::size_t> inPlace;
    // Loaded before any prefetch, so its index counts, one per mesh in order, are the reference
    // for the prefetched copies.
    const AssModel direct(path);
    for (const auto& mesh : direct.meshes())
        inPlace.push_back(mesh->indexCount());

    // All three files are queued before any model is made. The two bad ones must not throw here,
    // since an exception from this loop would end the test.
    for (const std::string& file : {path, notes, absent})
        AssModel::prefetch(file);
    for (int copy = 0; copy < 2; ++copy) {
        std::vector<std::size_t> prefetched;
        const AssModel model(path);
        for (const auto& mesh : model.meshes())
            prefetched.push_back(mesh->indexCount());
        EXPECT_EQ(prefetched, inPlace) << "model " << copy;
    }
    EXPECT_THROW(AssModel model(notes), Kexception);
    // EXPECT_THROW checks only the type, so the value of the integer needs a try block.
    try {
        AssModel model(absent);
        ADD_FAILURE() << "no exception";
    } catch (int code) {
        EXPECT_EQ(code, Kovra::kMeshFileNotOpened);
    }
}

TEST_F(MeshTest, NodeTreeDrawsOncePerListingInTreeOrderAndNeverAnUnlistedMesh)
{
    const std::string path = writeTreeScene();
    StdoutCapture out;
    std::optional<BufferCallTrace> trace(std::in_place);
    AssModel model(path);
    ASSERT_EQ(model.meshes().size(), 4u);
    // Maps each index buffer to its mesh number by upload order: the size is read before the
    // insertion, so the first index upload becomes 0, the next 1, and so on. A draw can then be
    // recognised by the index buffer it binds.
    std::map<GLuint, int> meshOfIndexBuffer;
    for (const auto& upload : trace->uploads())
        if (upload.target == GL_ELEMENT_ARRAY_BUFFER)
            meshOfIndexBuffer.emplace(upload.buffer, static_cast<int>(meshOfIndexBuffer.size()));
    ASSERT_EQ(meshOfIndexBuffer.size(), 4u);
    (void)out.text();

    Program program(kStreamsVertex, kConstantFragment);
    OffscreenTarget target(64, 64);
    ASSERT_TRUE(target.complete());
    program.use();
    glEnable(GL_BLEND);
    // Source and destination are simply added, so a pixel's grey tells how often it was covered.
    // Without blending, a second draw in the same place would be invisible.
    glBlendFunc(GL_ONE, GL_ONE);
    GLuint query = 0;
    glGenQueries(1, &query);

    // A capture of its own for the draw, so that the index buffer binds made while loading are not
    // taken for draws.
    StdoutCapture drawOut;
    // This query counts primitives before clipping, so a triangle drawn outside the target would
    // be counted as well. Four listings of one triangle each make 4.
    glBeginQuery(GL_PRIMITIVES_GENERATED, query);
    model.draw(GL_TRIANGLES);
    glEndQuery(GL_PRIMITIVES_GENERATED);
    trace.reset();
    // The GL context is shared with other tests, so blending must not stay on.
    glDisable(GL_BLEND);
    GLuint primitives = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &primitives);
    glDeleteQueries(1, &query);

    std::vector<int> drawn;
    for (const std::string& line : withPrefix(drawOut.lines(), "glBindBuffer GL_ELEMENT_ARRAY_BUFFER ")) {
        // The buffer name is the number after the last space of the line. The lookup that follows
        // throws for a name that no mesh uploaded.
        const auto name = static_cast<GLuint>(std::stoul(line.substr(line.rfind(' ') + 1)));
        drawn.push_back(meshOfIndexBuffer.at(name));
    }
    // The root lists 0, its child "a" lists 1, "c" below that lists 0 again, and "b" comes last
    // with 2.
    EXPECT_THAT(drawn, ElementsAre(0, 1, 0, 2)) << "depth first: a node's meshes, then its children";
    EXPECT_EQ(primitives, 4u);

    target.read();
    target.snapshot("mesh-tree");
    // The red channel is enough, as the shader writes the same value to all three colours.
    const auto grey = [&](int x, int y) { return static_cast<int>(target.pixel(x, y)[0]); };
    // Each probe lies well inside one triangle. Pixel (16, 25) has its centre at 16.5 / 32 - 1 =
    // -0.48 and 25.5 / 32 - 1 = -0.20, within the left one.
    EXPECT_NEAR(grey(16, 25), 128, 2) << "mesh 0, listed twice, drawn twice in the same place";
    EXPECT_NEAR(grey(48, 25), 64, 2) << "mesh 1, listed once";
    EXPECT_NEAR(grey(32, 54), 64, 2) << "mesh 2, listed once";
    // The probe is at about (0.02, -0.86), inside the bottom triangle, so any draw of mesh 3 would
    // show here.
    EXPECT_EQ(grey(32, 4), 0) << "mesh 3 is listed by no node";
}

TEST_F(MeshTest, QuadDrawnAsTrianglesFillsAndAsLinesTracesEdges)
{
    const std::string path = write("two.obj", kTwoObjects);
    StdoutCapture out;
    AssModel model(path);
    Program program(kStreamsVertex, kStreamsFragment);
    program.use();
    // Only the quad: the fan would cover the same square.
    Kovra::AssMesh& quad = *model.meshes()[0];
    // Switched off first, so that finding them enabled after the draw shows that draw itself
    // turned them on.
    for (GLuint attribute = 0; attribute < 3; ++attribute)
        glDisableVertexAttribArray(attribute);

    OffscreenTarget filled(64, 64);
    ASSERT_TRUE(filled.complete());
    quad.draw(GL_TRIANGLES);
    filled.read();
    filled.snapshot("mesh-triangles");

    // Inside: colour = (u, v, normal z) of the interpolated streams.
    const auto p = filled.pixel(40, 24);
    // Pixel 40 has its centre at 40.5 / 32 - 1 = 0.265625. Measured from the left edge that is
    // 0.75 of a width of 0.96875, so u is about 0.774 and red about 197. The same steps give v
    // about 0.742 and green about 189.
    const float u = ((40.5f / 32 - 1) + 0.484375f) / 0.96875f;
    const float v = 1.0f - ((24.5f / 32 - 1) + 0.484375f) / 0.96875f; // V flipped on import
    EXPECT_NEAR(p[0], u * 255, 2);
    EXPECT_NEAR(p[1], v * 255, 2);
    EXPECT_EQ(p[2], 255);
    // This pixel lies on the other side of the diagonal from (40, 24), so the two probes cover one
    // triangle each.
    EXPECT_EQ(filled.pixel(24, 40)[2], 255);
    EXPECT_EQ(filled.pixel(5, 5)[2], 0) << "outside the quad";
    const int filledCount = filled.litPixels();
    // The corners sit at 16.5 and 47.5 in pixels, a side of 31. The tolerance leaves room for
    // which border pixels the rasteriser fills.
    EXPECT_NEAR(filledCount, 31 * 31, 64);

    for (GLuint attribute = 0; attribute < 3; ++attribute) {
        GLint enabled = 0;
        glGetVertexAttribiv(attribute, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
        EXPECT_EQ(enabled, GL_TRUE) << "attribute " << attribute << " stays enabled";
    }

    // Made while the first target is still alive. It is destroyed first, so the framebuffer and
    // viewport bindings unwind in reverse order.
    OffscreenTarget edges(64, 64);
    quad.draw(GL_LINES);
    edges.read();
    edges.snapshot("mesh-lines");
    EXPECT_EQ(edges.pixel(40, 24)[2], 0) << "inside, off every line";
    EXPECT_EQ(edges.pixel(24, 40)[2], 0) << "inside, off every line";
    // Indices 0 1 2 0 2 3 as pairs: the bottom edge, the diagonal, the top edge.
    EXPECT_EQ(edges.pixel(32, 16)[2], 255) << "bottom edge";
    EXPECT_EQ(edges.pixel(30, 30)[2], 255) << "diagonal";
    EXPECT_EQ(edges.pixel(32, 47)[2], 255) << "top edge";
    // With the pairs 0-1, 2-0 and 2-3, neither side edge is drawn: 3-0 on the left and 1-2 on the
    // right never occur as a pair.
    EXPECT_EQ(edges.pixel(16, 32)[2], 0) << "the left side is no line of these pairs";
    // Three lines of about 31 pixels each make roughly 93. The bounds allow for shared corners and
    // differing line rules, yet rule out a filled quad of about 961.
    EXPECT_GT(edges.litPixels(), 60);
    EXPECT_LT(edges.litPixels(), 4 * 32);
}

TEST_F(MeshTest, DestroyingLogsOncePerMeshBeforeItsBuffersGo)
{
    const std::string path = write("two.obj", kTwoObjects);
    StdoutCapture loadOut;
    std::optional<BufferCallTrace> trace(std::in_place);
    auto model = std::make_unique<AssModel>(path);
    std::vector<std::set<std::string>> buffersOfMesh(2);
    // Four uploads belong to each mesh, so uploads 0 to 3 go to set 0 and 4 to 7 to set 1. Each is
    // stored as the line its deletion should print.
    for (std::size_t i = 0; i < trace->uploads().size(); ++i)
        buffersOfMesh[i / 4].insert("glDeleteBuffers " + std::to_string(trace->uploads()[i].buffer));
    (void)loadOut.text();

    StdoutCapture out;
    model.reset();
    // The trace has to outlive the model, because the deletions are written only while it exists.
    trace.reset();
    const std::vector<std::string> lines = out.lines();
    // Two meshes, each with one log line and four deletions. The check is fatal because the loop
    // below takes the lines in blocks of five.
    ASSERT_EQ(lines.size(), 10u);
    std::vector<std::set<std::string>> deletedAfterEachLine;
    for (std::size_t at = 0; at < lines.size(); at += 5) {
        EXPECT_EQ(lines[at], "DEBUG - Destroying Kovra::AssMesh");
        // Takes the four lines after the log line; the end of the range is exclusive. A set
        // ignores the order of the four deletions, and the unordered comparison below leaves open
        // which mesh goes first.
        deletedAfterEachLine.emplace_back(lines.begin() + at + 1, lines.begin() + at + 5);
    }
    EXPECT_THAT(deletedAfterEachLine, testing::UnorderedElementsAreArray(buffersOfMesh));
}

} // namespace
