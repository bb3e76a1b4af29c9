/*
 * Checks the latitude-longitude sphere mesh, both as built in memory and after a trip through an
 * OBJ file and Assimp. The same index list serves two drawings: read in threes it is the solid
 * surface, read in twos it is a set of lines, so the order of indices matters as much as the
 * triangles. The tests recover grid positions from texture coordinates and check geometry,
 * winding, line pattern and vertex reuse over several grid sizes. The last test applies the same
 * counts to the committed models.
 */
#include "tools/assets/latlong_mesh.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <numbers>
#include <string>

#include <unistd.h>

using Kovra::Assets::buildLatLongMesh;
using Kovra::Assets::LatLongMesh;
using Kovra::Assets::latLongVertexCount;
using Kovra::Assets::toObj;

namespace {

// Joining merges vertices that agree in all their attributes, which is why the mesh must keep its
// texture coordinates distinct. Normals are generated only if the file has none, and flipping
// replaces v by 1 - v.
constexpr unsigned kShowImportFlags
    = aiProcess_JoinIdenticalVertices | aiProcess_Triangulate | aiProcess_GenSmoothNormals | aiProcess_FlipUVs;

struct GridCase {
    int nu, nv, spacing;
};

// A spacing of 0 means no channels. The grids range from a very small one to the size of the
// larger committed model, with an odd row count among them.
const GridCase kCases[] = {{4, 3, 0}, {8, 4, 0}, {12, 7, 3}, {64, 32, 8}, {200, 100, 25}};

// Grid coordinates of a vertex: column from u, row from v; poles are rows 0 and nv.
struct GridPos {
    int column; // for pole vertices, the segment
    int row;
};

// Works back from texture coordinates because vertex numbers say nothing about the grid. On a 12 x
// 7 grid, u = 0.25 and v = 3/7 give column 3, row 3. Rounding absorbs float error; at the poles
// the floor is taken, so a u inside segment k gives k.
GridPos gridPos(const LatLongMesh& m, std::uint32_t vertex)
{
    const float u = m.texCoords[vertex * 2], v = m.texCoords[vertex * 2 + 1];
    const int row = static_cast<int>(std::lround(v * static_cast<float>(m.segmentsV)));
    if (row == 0 || row == m.segmentsV)
        return {static_cast<int>(std::floor(u * static_cast<float>(m.segmentsU))), row};
    return {static_cast<int>(std::lround(u * static_cast<float>(m.segmentsU))), row};
}

// The process id keeps test processes running side by side from writing to the same file.
std::string tempPath(const std::string& name)
{
    return (std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))).string();
}

} // namespace

TEST(LatLongMesh, VerticesLieOnTheSphereTheTextureCoordinateDescribes)
{
    for (const GridCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nu) + "x" + std::to_string(c.nv));
        const LatLongMesh m = buildLatLongMesh(c.nu, c.nv, c.spacing);
        // The array sizes are asserted first because the loop below indexes all three arrays by
        // vertex.
        ASSERT_EQ(m.vertexCount(), latLongVertexCount(c.nu, c.nv));
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.texCoords.size(), m.vertexCount() * 2);
        for (std::size_t i = 0; i < m.vertexCount(); ++i) {
            const float u = m.texCoords[i * 2], v = m.texCoords[i * 2 + 1];
            ASSERT_GE(u, 0.0f);
            ASSERT_LE(u, 1.0f);
            ASSERT_GE(v, 0.0f);
            ASSERT_LE(v, 1.0f);
            // u spans longitude from -pi to pi and v latitude from -pi/2 to pi/2. The middle, u =
            // v = 0.5, is the point (1, 0, 0), and v = 0 is the south pole at z = -1.
            const double theta = (u * 2.0 - 1.0) * std::numbers::pi, phi = (v - 0.5) * std::numbers::pi;
            const double expected[3] = {std::cos(phi) * std::cos(theta), std::cos(phi) * std::sin(theta), std::sin(phi)};
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(m.positions[i * 3 + k], expected[k], 1e-6);
                // On a unit sphere about the origin the normal is the position itself, so the two
                // must match exactly, not just closely.
                EXPECT_EQ(m.normals[i * 3 + k], m.positions[i * 3 + k]);
            }
        }
    }
}

TEST(LatLongMesh, SeamAndPolesKeepDistinctTextureCoordinates)
{
    const LatLongMesh m = buildLatLongMesh(12, 7, 3);
    std::set<std::pair<float, float>> uvs;
    for (std::size_t i = 0; i < m.vertexCount(); ++i)
        uvs.insert({m.texCoords[i * 2], m.texCoords[i * 2 + 1]});
    // Nothing for the importer's vertex joining to merge.
    EXPECT_EQ(uvs.size(), m.vertexCount());
    // Both ends of the seam exist on row 3, at the same place in space but with u = 0 and u = 1.
    // The lookup is by exact float, so the mesh has to arrive at the same value as 3.0f / 7.0f.
    EXPECT_TRUE(uvs.count({0.0f, 3.0f / 7.0f}));
    EXPECT_TRUE(uvs.count({1.0f, 3.0f / 7.0f}));
}

TEST(LatLongMesh, EveryGridTriangleOnceAndFacingOutward)
{
    for (const GridCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nu) + "x" + std::to_string(c.nv));
        const LatLongMesh m = buildLatLongMesh(c.nu, c.nv, c.spacing);
        ASSERT_EQ(m.indices.size() % 6, 0u); // whole pairs, so the line drawing never drifts
        // Each of the nu segments has one triangle at each pole and two in each of the nv - 2
        // bands between: 2 * nu + 2 * nu * (nv - 2) = 2 * nu * (nv - 1). The 4 x 3 grid has 16.
        ASSERT_EQ(m.indices.size() / 3, static_cast<std::size_t>(2 * c.nu * (c.nv - 1)));
        std::set<std::array<std::uint32_t, 3>> seen;
        for (std::size_t f = 0; f < m.indices.size(); f += 3) {
            std::array<std::uint32_t, 3> t{m.indices[f], m.indices[f + 1], m.indices[f + 2]};
            for (std::uint32_t index : t)
                ASSERT_LT(index, m.vertexCount());
            const float* a = &m.positions[t[0] * 3];
            const float* b = &m.positions[t[1] * 3];
            const float* d = &m.positions[t[2] * 3];
            const float e1[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
            const float e2[3] = {d[0] - a[0], d[1] - a[1], d[2] - a[2]};
            // The cross product of two edges gives the side the triangle faces. The sphere is
            // centred on the origin, so facing outward means a positive dot product with the
            // triangle's centre. The sum of the corners is not divided by 3, as only the sign
            // counts.
            const float n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                e1[0] * e2[1] - e1[1] * e2[0]};
            const float centre[3] = {a[0] + b[0] + d[0], a[1] + b[1] + d[1], a[2] + b[2] + d[2]};
            EXPECT_GT(n[0] * centre[0] + n[1] * centre[1] + n[2] * centre[2], 0.0f) << "triangle " << f / 3;
            // Brings the smallest index to the front while keeping the winding, so (7, 2, 5) and
            // (5, 7, 2) both become (2, 5, 7) and a repeat is found whichever corner it starts
            // from.
            std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
            EXPECT_TRUE(seen.insert(t).second) << "triangle " << f / 3 << " twice";
        }
    }
}

// Taken in pairs, the indices draw ring segments everywhere, meridians only at
// the channels, and zero-length steps (a vertex to itself, between the vertices
// of a pole, across the seam): no stray diagonal.
TEST(LatLongMesh, IndexPairsDrawRingsAndChannelMeridiansOnly)
{
    for (const GridCase& c : kCases) {
        SCOPED_TRACE(std::to_string(c.nu) + "x" + std::to_string(c.nv) + "/" + std::to_string(c.spacing));
        const LatLongMesh m = buildLatLongMesh(c.nu, c.nv, c.spacing);
        std::set<std::pair<int, int>> rings; // (row, segment)
        std::set<int> meridianColumns;
        // Steps in twos through the list that also holds the triangles, as a line drawing of it
        // would.
        for (std::size_t k = 0; k < m.indices.size(); k += 2) {
            const GridPos a = gridPos(m, m.indices[k]), b = gridPos(m, m.indices[k + 1]);
            const bool same = m.indices[k] == m.indices[k + 1];
            const bool pole = a.row == b.row && (a.row == 0 || a.row == c.nv);
            // Such pairs have no length on the sphere: the vertices of a pole share one point, and
            // columns 0 and nu of a row are the two sides of the seam. They are skipped before the
            // checks below, which would take them for stray lines.
            const bool seam = a.row == b.row && std::abs(a.column - b.column) == c.nu;
            if (same || pole || seam)
                continue;
            if (a.row == b.row) {
                ASSERT_EQ(std::abs(a.column - b.column), 1) << "pair " << k / 2;
                // Keyed by the lower column, so an edge drawn in either direction, or twice, is
                // one entry.
                rings.insert({a.row, std::min(a.column, b.column)});
            } else {
                ASSERT_EQ(a.column, b.column) << "diagonal at pair " << k / 2;
                ASSERT_EQ(std::abs(a.row - b.row), 1) << "pair " << k / 2;
                // Column nu lies on the same meridian as column 0 and is folded onto it.
                meridianColumns.insert(a.column % c.nu);
            }
        }
        // A channel is one segment wide and sits in the middle of each spacing. With 12 segments
        // and a spacing of 3, segments 1, 4, 7 and 10 are channels.
        auto isChannel = [&](int column) {
            return c.spacing != 0 && column % c.spacing == c.spacing / 2;
        };
        for (int column : meridianColumns)
            EXPECT_TRUE(isChannel(column) || isChannel((column + c.nu - 1) % c.nu)) << "meridian " << column;
        // Each of the nu / spacing channels has two edges: 12 / 3 gives 4 channels and 8
        // meridians. Below 6 rows the range 3 to nv - 3 is empty, so no channel is cut and the
        // count does not apply.
        if (c.spacing != 0 && c.nv >= 6) {
            EXPECT_EQ(meridianColumns.size(), static_cast<std::size_t>(2 * c.nu / c.spacing));
        }
        for (int row = 1; row < c.nv; ++row)
            for (int segment = 0; segment < c.nu; ++segment) {
                // Ring segments are left out only where a channel crosses them, and never on the
                // two rings nearest each pole. With nv = 7 the gaps are on rows 3 and 4.
                const bool channelGap = isChannel(segment) && row >= 3 && row <= c.nv - 3;
                EXPECT_EQ(rings.count({row, segment}) == 1, !channelGap) << "ring " << row << " segment " << segment;
            }
    }
}

// A renderer that shades vertices in batches of about a thousand indices
// reuses only what it shaded within the batch: taken patch by patch, a
// batch's pairs touch about as few vertices as a square patch of the grid
// has; ring by ring they would run along three rings for half their length.
TEST(LatLongMesh, PairsComePatchByPatch)
{
    const LatLongMesh m = buildLatLongMesh(200, 100, 25);
    // The pairs meant here are pairs of triangles, 6 indices each, not the two-index lines of the
    // test above.
    constexpr std::size_t kRun = 1020; // 170 pairs
    std::size_t most = 0;
    // Counts the distinct vertices in each full run. A shorter run at the end is left out, as it
    // could only touch fewer.
    for (std::size_t start = 0; start + kRun <= m.indices.size(); start += kRun) {
        const std::set<std::uint32_t> touched(m.indices.begin() + static_cast<std::ptrdiff_t>(start),
                                              m.indices.begin() + static_cast<std::ptrdiff_t>(start + kRun));
        most = std::max(most, touched.size());
    }
    EXPECT_LE(most, 300u); // row by row: over 500
}

TEST(LatLongMesh, RejectsGridsItCannotPair)
{
    EXPECT_THROW(buildLatLongMesh(5, 4, 0), std::invalid_argument);  // odd longitude count
    EXPECT_THROW(buildLatLongMesh(2, 4, 0), std::invalid_argument);  // too few segments
    EXPECT_THROW(buildLatLongMesh(8, 2, 0), std::invalid_argument);  // no interior row pair
    EXPECT_THROW(buildLatLongMesh(8, 4, 2), std::invalid_argument);  // channels too close
    // 12 segments cannot be split evenly by 5, so the channel pattern would not close at the seam.
    EXPECT_THROW(buildLatLongMesh(12, 4, 5), std::invalid_argument); // spacing not a divisor
}

// Written as OBJ and read back with the show's import flags, the mesh keeps its
// vertices, its index order (the line drawing depends on it) and the texture
// coordinates the shader reshapes it from.
TEST(LatLongMesh, ObjRoundTripThroughTheImporter)
{
    const LatLongMesh m = buildLatLongMesh(12, 7, 3);
    const std::string path = tempPath("latlong.obj");
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the importer reads it.
        std::ofstream(path) << toObj(m, "round trip");
    }
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, kShowImportFlags);
    // Removed before the assertions, since a failing one returns from the test. The scene is
    // already in memory and belongs to the importer, so it stays valid while that lives.
    std::filesystem::remove(path);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh* mesh = scene->mMeshes[0];
    EXPECT_EQ(mesh->mNumVertices, m.vertexCount());
    ASSERT_TRUE(mesh->HasNormals());
    ASSERT_TRUE(mesh->HasTextureCoords(0));
    ASSERT_EQ(mesh->mNumFaces * 3, m.indices.size());
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
        for (unsigned k = 0; k < 3; ++k) {
            // The importer may number vertices differently, so corner k of face f is compared by
            // what its vertex holds, not by its index. Agreement at each corner shows that the
            // order of the indices has survived.
            const unsigned imported = mesh->mFaces[f].mIndices[k];
            ASSERT_LT(imported, mesh->mNumVertices);
            const std::uint32_t ours = m.indices[f * 3 + k];
            EXPECT_NEAR(mesh->mTextureCoords[0][imported].x, m.texCoords[ours * 2], 1e-6);
            // The v values match although the importer flips them, so the OBJ text has to hold 1 -
            // v.
            EXPECT_NEAR(mesh->mTextureCoords[0][imported].y, m.texCoords[ours * 2 + 1], 1e-6);
            EXPECT_NEAR(mesh->mVertices[imported].z, m.positions[ours * 3 + 2], 1e-6);
            EXPECT_NEAR(mesh->mNormals[imported].x, m.normals[ours * 3], 1e-6);
        }
    }
}

TEST(LatLongMesh, ObjTextHasNoNegativeZeros)
{
    const std::string obj = toObj(buildLatLongMesh(8, 4, 0), "zeros");
    // The space or line end after the zero matters: a value such as -0.5 is allowed and does not
    // match.
    EXPECT_EQ(obj.find("-0 "), std::string::npos);
    EXPECT_EQ(obj.find("-0\n"), std::string::npos);
    EXPECT_NE(obj.find("\nv 0 0 -1\n"), std::string::npos); // south pole, exact
}

// The committed models, as the show imports them.
TEST(ShowModels, ImportWithTheShowsFlags)
{
    struct Model {
        const char* path;
        int nu, nv;
    };
    const char* root = std::getenv("KOVRA_SOURCE_DIR");
    ASSERT_NE(root, nullptr);
    for (const Model& model : {Model{"data/models/sphere.obj", 64, 32}, Model{"data/models/abstract.obj", 200, 100}}) {
        SCOPED_TRACE(model.path);
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(std::string(root) + "/" + model.path, kShowImportFlags);
        ASSERT_NE(scene, nullptr) << importer.GetErrorString();
        ASSERT_EQ(scene->mNumMeshes, 1u);
        const aiMesh* mesh = scene->mMeshes[0];
        EXPECT_EQ(mesh->mNumVertices, latLongVertexCount(model.nu, model.nv));
        // For the 64 x 32 sphere that is 2 * 64 * 31 = 3968 triangles, and for the 200 x 100 model
        // 39600.
        EXPECT_EQ(mesh->mNumFaces, static_cast<unsigned>(2 * model.nu * (model.nv - 1)));
        ASSERT_TRUE(mesh->HasNormals());
        ASSERT_TRUE(mesh->HasTextureCoords(0));
        // Each minimum starts at 1 and each maximum at 0, so the vertices have to pull them to the
        // opposite ends. The checks after the loop then want the full range, exactly.
        float lowU = 1, highU = 0, lowV = 1, highV = 0;
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            lowU = std::min(lowU, mesh->mTextureCoords[0][i].x);
            highU = std::max(highU, mesh->mTextureCoords[0][i].x);
            lowV = std::min(lowV, mesh->mTextureCoords[0][i].y);
            highV = std::max(highV, mesh->mTextureCoords[0][i].y);
            // After the flip, v = 1 is the north pole (z = 1).
            if (mesh->mTextureCoords[0][i].y == 1.0f) {
                EXPECT_EQ(mesh->mVertices[i].z, 1.0f);
            }
        }
        EXPECT_EQ(lowU, 0.0f);
        EXPECT_EQ(highU, 1.0f);
        EXPECT_EQ(lowV, 0.0f);
        EXPECT_EQ(highV, 1.0f);
        for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
            ASSERT_EQ(mesh->mFaces[f].mNumIndices, 3u);
            for (unsigned k = 0; k < 3; ++k)
                ASSERT_LT(mesh->mFaces[f].mIndices[k], mesh->mNumVertices);
        }
    }
}
