// Latitude/longitude sphere meshes for the show's two models, and their OBJ text.
//
// Vertex layout: u in [0, 1] is longitude, theta = (u * 2 - 1) * pi; v in [0, 1]
// is latitude, phi = (v - 0.5) * pi (v = 0 south pole, v = 1 north pole). The
// position is (cos phi cos theta, cos phi sin theta, sin phi): the unit sphere as
// the 3D superformula gives it with both radii 1, so a shader can rebuild any
// supershape from the texture coordinate alone. The seam keeps duplicate vertices
// (u = 0 and u = 1), and each pole has one vertex per segment, at the middle of
// its segment, so no two vertices share position, normal and texture coordinate.
//
// The triangle list is ordered for drawing as GL_LINES too (indices taken in
// pairs): every pair is a latitude ring segment, a meridian segment of a
// "channel" column, or a zero-length step between two vertices of a pole, so the
// line drawing shows clean contour rings broken by a few vertical channels and
// no stray diagonals.
//
// The pairs come patch by patch over the grid, not ring by ring, so a renderer
// that shades vertices in batches (a software one) shades each about once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::Assets {

struct LatLongMesh {
    int segmentsU = 0; // longitude segments
    int segmentsV = 0; // latitude segments
    std::vector<float> positions; // xyz
    std::vector<float> normals;   // xyz, unit, outward
    std::vector<float> texCoords; // uv as the program sees them after import
    std::vector<std::uint32_t> indices; // triangles, counter-clockwise seen from outside

    std::size_t vertexCount() const { return positions.size() / 3; }
};

// segmentsU even and >= 4, segmentsV >= 3. channelSpacing 0 gives rings only;
// otherwise every channelSpacing-th column (>= 3 apart) becomes a channel.
LatLongMesh buildLatLongMesh(int segmentsU, int segmentsV, int channelSpacing);

// Vertex count of such a mesh: interior rows with the seam duplicate, plus one
// vertex per segment at each pole.
std::size_t latLongVertexCount(int segmentsU, int segmentsV);

// OBJ text with v, vt and vn lines sharing one index per vertex, and one
// triangle per face line. Texture v is written as 1 - v because the importer's
// FlipUVs turns it back, so the program sees the v documented above.
std::string toObj(const LatLongMesh& mesh, const std::string& comment);

} // namespace Kovra::Assets
