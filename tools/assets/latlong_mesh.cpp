#include "tools/assets/latlong_mesh.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace Kovra::Assets {

namespace {

constexpr double kPi = 3.14159265358979323846;

using Tri = std::array<std::uint32_t, 3>;

// Which edge of a triangle (a, b, c) is drawn: ab, bc or ca.
enum class Edge { AB, BC, CA };

// The triangle rotated (winding kept) so that `edge` comes first: its two
// indices form one line, and the apex is left over for the next pair.
Tri edgeFirst(const Tri& t, Edge edge)
{
    switch (edge) {
    case Edge::AB: return {t[0], t[1], t[2]};
    case Edge::BC: return {t[1], t[2], t[0]};
    case Edge::CA: return {t[2], t[0], t[1]};
    }
    return t;
}

// The triangle rotated so that `edge` comes last, its apex first.
Tri edgeLast(const Tri& t, Edge edge)
{
    switch (edge) {
    case Edge::AB: return {t[2], t[0], t[1]};
    case Edge::BC: return {t[0], t[1], t[2]};
    case Edge::CA: return {t[1], t[2], t[0]};
    }
    return t;
}

class Builder {
public:
    Builder(int segmentsU, int segmentsV) : nu(segmentsU), nv(segmentsV) {}

    // Vertex ids: south pole vertices, interior rows 1..nv-1 (nu + 1 each), north pole vertices.
    std::uint32_t vertex(int i, int j) const
    {
        if (j == 0)
            return static_cast<std::uint32_t>(i);
        if (j == nv)
            return static_cast<std::uint32_t>(nu + (nv - 1) * (nu + 1) + i);
        return static_cast<std::uint32_t>(nu + (j - 1) * (nu + 1) + i);
    }

    // Quad (i, j) spans vertex columns i, i + 1 and rows j, j + 1; its lower
    // triangle has edges bottom (AB), right (BC), diagonal (CA); its upper
    // triangle has diagonal (AB), top (BC), left (CA). At the caps the pole
    // vertex of the segment stands in for the two corners on the pole.
    Tri lower(int i, int j) const
    {
        i = wrap(i);
        const std::uint32_t p11 = (j + 1 == nv) ? vertex(i, nv) : vertex(i + 1, j + 1);
        return {vertex(i, j), vertex(i + 1, j), p11};
    }
    Tri upper(int i, int j) const
    {
        i = wrap(i);
        const std::uint32_t p00 = (j == 0) ? vertex(i, 0) : vertex(i, j);
        return {p00, vertex(i + 1, j + 1), vertex(i, j + 1)};
    }

    void pair(const Tri& first, Edge firstEdge, const Tri& second, Edge secondEdge)
    {
        for (std::uint32_t index : edgeFirst(first, firstEdge))
            out.push_back(index);
        for (std::uint32_t index : edgeLast(second, secondEdge))
            out.push_back(index);
    }

    int wrap(int i) const { return ((i % nu) + nu) % nu; }

    // Column and row of a vertex id: the inverse of vertex().
    std::array<int, 2> cell(std::uint32_t id) const
    {
        const int n = static_cast<int>(id);
        if (n < nu)
            return {n, 0};
        const int body = n - nu;
        if (body < (nv - 1) * (nu + 1))
            return {body % (nu + 1), 1 + body / (nu + 1)};
        return {body - (nv - 1) * (nu + 1), nv};
    }

    // A software renderer shades the vertices of an indexed draw in batches of
    // about a thousand indices, reusing the few hundred it shaded last. Taken
    // row by row round the whole sphere, each pair reaches back a whole ring
    // for its shared corners, and every vertex is shaded about three times;
    // taken patch by patch (kPatchColumns by kPatchRows grid cells), about 1.4
    // times. Whole pairs move, so the line drawing keeps every segment.
    void groupIntoPatches()
    {
        constexpr int kPatchColumns = 8;
        constexpr int kPatchRows = 10;
        struct Pair {
            std::array<int, 4> key; // patch row, patch column, row, column
            std::size_t first;      // where its six indices start in out
        };
        std::vector<Pair> pairs;
        for (std::size_t at = 0; at + 6 <= out.size(); at += 6) {
            int column = nu + 1, row = nv + 1;
            for (std::size_t k = at; k < at + 6; ++k) {
                const std::array<int, 2> c = cell(out[k]);
                column = std::min(column, c[0]);
                row = std::min(row, c[1]);
            }
            pairs.push_back({{row / kPatchRows, column / kPatchColumns, row, column}, at});
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) { return a.key < b.key; });
        std::vector<std::uint32_t> ordered;
        ordered.reserve(out.size());
        for (const Pair& pair : pairs)
            ordered.insert(ordered.end(), out.begin() + static_cast<std::ptrdiff_t>(pair.first),
                           out.begin() + static_cast<std::ptrdiff_t>(pair.first + 6));
        out = std::move(ordered);
    }

    std::vector<std::uint32_t> out;

private:
    int nu, nv;
};

} // namespace

std::size_t latLongVertexCount(int segmentsU, int segmentsV)
{
    return static_cast<std::size_t>(segmentsU) * 2
           + static_cast<std::size_t>(segmentsV - 1) * static_cast<std::size_t>(segmentsU + 1);
}

LatLongMesh buildLatLongMesh(int segmentsU, int segmentsV, int channelSpacing)
{
    const int nu = segmentsU, nv = segmentsV;
    if (nu < 4 || nu % 2 != 0 || nv < 3)
        throw std::invalid_argument("a lat/long mesh needs an even number (>= 4) of longitude segments "
                                    "and at least 3 latitude segments");
    if (channelSpacing != 0 && (channelSpacing < 3 || nu % channelSpacing != 0))
        throw std::invalid_argument("channel spacing must be 0, or at least 3 and divide the longitude segments");

    LatLongMesh mesh;
    mesh.segmentsU = nu;
    mesh.segmentsV = nv;
    auto addVertex = [&mesh](double u, double v) {
        const double theta = (u * 2.0 - 1.0) * kPi;
        const double phi = (v - 0.5) * kPi;
        // Exact poles: cos(+-pi/2) is not 0 in floating point.
        const double cosPhi = (v == 0.0 || v == 1.0) ? 0.0 : std::cos(phi);
        const double sinPhi = (v == 0.0) ? -1.0 : (v == 1.0) ? 1.0 : std::sin(phi);
        const double p[3] = {cosPhi * std::cos(theta), cosPhi * std::sin(theta), sinPhi};
        for (double c : p) {
            mesh.positions.push_back(static_cast<float>(c));
            mesh.normals.push_back(static_cast<float>(c));
        }
        mesh.texCoords.push_back(static_cast<float>(u));
        mesh.texCoords.push_back(static_cast<float>(v));
    };
    for (int i = 0; i < nu; ++i)
        addVertex((i + 0.5) / nu, 0.0);
    for (int j = 1; j < nv; ++j)
        for (int i = 0; i <= nu; ++i)
            addVertex(static_cast<double>(i) / nu, static_cast<double>(j) / nv);
    for (int i = 0; i < nu; ++i)
        addVertex((i + 0.5) / nu, 1.0);

    Builder b(nu, nv);
    auto isChannel = [&](int i) {
        return channelSpacing != 0 && b.wrap(i) % channelSpacing == channelSpacing / 2;
    };
    // Rows where a channel replaces ring segments by its two meridians.
    auto inChannelRows = [&](int j) { return j >= 2 && j <= nv - 3; };

    // South cap: ring 1 from each cap triangle; the pairs step between pole vertices.
    for (int i = 0; i < nu; i += 2)
        b.pair(b.upper(i, 0), Edge::BC, b.upper(i + 1, 0), Edge::BC);
    // Upper triangles of row 1 have no lower partner below; pairs step along ring 1.
    for (int i = 0; i < nu; i += 2)
        b.pair(b.upper(i, 1), Edge::BC, b.upper(i + 1, 1), Edge::BC);
    // Body: each lower triangle draws its bottom ring segment and hands over its
    // top-right corner to the upper triangle of the next quad up and right,
    // which draws its own top segment: diagonal chains of ring segments.
    for (int j = 1; j <= nv - 3; ++j) {
        for (int i = 0; i < nu; ++i) {
            if (isChannel(i + 1) && inChannelRows(j + 1)) {
                // Chain cut at the channel: its lower triangle draws the right meridian instead.
                b.pair(b.lower(i, j), Edge::AB, b.lower(i + 1, j + 1), Edge::BC);
            } else if (isChannel(i) && inChannelRows(j)) {
                // This lower triangle went to the pair above; the channel's upper
                // triangle draws the left meridian and continues the chain.
                b.pair(b.upper(i, j), Edge::CA, b.upper(i + 1, j + 1), Edge::BC);
            } else {
                b.pair(b.lower(i, j), Edge::AB, b.upper(i + 1, j + 1), Edge::BC);
            }
        }
    }
    // Lower triangles of row nv - 2 have no upper partner above; pairs step along ring nv - 1.
    for (int i = 0; i < nu; i += 2)
        b.pair(b.lower(i, nv - 2), Edge::AB, b.lower(i + 1, nv - 2), Edge::AB);
    // North cap.
    for (int i = 0; i < nu; i += 2)
        b.pair(b.lower(i, nv - 1), Edge::AB, b.lower(i + 1, nv - 1), Edge::AB);

    b.groupIntoPatches();
    mesh.indices = std::move(b.out);
    return mesh;
}

namespace {

// Shortest fixed-point text of a value: trailing zeros trimmed, no "-0".
void appendNumber(std::string& out, float value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", static_cast<double>(value));
    std::string s(text);
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    if (s == "-0")
        s = "0";
    out += s;
}

} // namespace

std::string toObj(const LatLongMesh& mesh, const std::string& comment)
{
    std::string out = "# " + comment + "\n";
    const std::size_t n = mesh.vertexCount();
    out += "# " + std::to_string(n) + " vertices, " + std::to_string(mesh.indices.size() / 3) + " triangles\n";
    auto line = [&out](const char* tag, const float* values, int count) {
        out += tag;
        for (int k = 0; k < count; ++k) {
            out += ' ';
            appendNumber(out, values[k]);
        }
        out += '\n';
    };
    for (std::size_t i = 0; i < n; ++i)
        line("v", &mesh.positions[i * 3], 3);
    for (std::size_t i = 0; i < n; ++i) {
        const float uv[2] = {mesh.texCoords[i * 2], 1.0f - mesh.texCoords[i * 2 + 1]};
        line("vt", uv, 2);
    }
    for (std::size_t i = 0; i < n; ++i)
        line("vn", &mesh.normals[i * 3], 3);
    for (std::size_t f = 0; f + 2 < mesh.indices.size(); f += 3) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            const std::string id = std::to_string(mesh.indices[f + static_cast<std::size_t>(k)] + 1);
            out += ' ' + id + '/' + id + '/' + id;
        }
        out += '\n';
    }
    return out;
}

} // namespace Kovra::Assets
