// kovra-model-preview: imports a model the way the show does (Assimp, same
// post-processing), optionally reshapes it by a 3D superformula from its texture
// coordinates, and renders it on the CPU as triangles or as the index list taken
// in pairs (lines), so a model can be judged without the show.
//
//   kovra-model-preview MODEL OUT.png lines|triangles [a b m n1 n2 n3  a b m n1 n2 n3]
#include "tools/assets/raster.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Vec3 = std::array<float, 3>;

// One superformula parameter set. The defaults give radius 1 at every angle: with m = 0, t is 0
// and the sum is 1 + 0 = 1. a, b and n1 are divisors, so they must not be 0.
struct Profile {
    float a = 1, b = 1, m = 0, n1 = 1, n2 = 1, n3 = 1;
};

float superformula(const Profile& p, float angle)
{
    const float t = p.m * angle / 4.0f;
    const float r = std::pow(std::abs(std::cos(t) / p.a), p.n2) + std::pow(std::abs(std::sin(t) / p.b), p.n3);
    // With positive n1 the power is negative and a zero sum would give infinity, so it yields
    // radius 0 instead. For a = b = n1 = n2 = n3 = 1 and m = 4 at angle pi/4, the sum is 0.707 +
    // 0.707 = 1.414 and the radius 0.707.
    return r > 0.0f ? std::pow(r, -1.0f / p.n1) : 0.0f;
}

// p1 shapes the longitude and p2 the latitude; z takes only r2, so p1 leaves heights alone. With
// two default profiles, u = v = 0.5 gives theta = phi = 0 and the point (1, 0, 0).
Vec3 shape(float u, float v, const Profile& p1, const Profile& p2)
{
    const float theta = (u * 2.0f - 1.0f) * 3.14159265f;
    const float phi = (v - 0.5f) * 3.14159265f;
    const float r1 = superformula(p1, theta), r2 = superformula(p2, phi);
    return {r1 * std::cos(theta) * r2 * std::cos(phi), r1 * std::sin(theta) * r2 * std::cos(phi), r2 * std::sin(phi)};
}

// x and y are in pixels with y growing downward; z is the distance from the camera, so smaller is
// nearer.
struct Screen {
    float x, y, z;
};

class Renderer {
public:
    // Depth starts at 1e9 so that the first plot on a pixel wins. It is sized from the parameters
    // because w and h are declared after it and are not set yet.
    Renderer(int width, int height)
        : image(width, height, 3), depth(static_cast<std::size_t>(width * height), 1e9f), w(width), h(height)
    {
    }

    Screen project(const Vec3& p) const
    {
        // Camera on a tilted orbit, z of the model up on screen.
        const float yaw = 0.6f, pitch = 0.35f;
        const float x1 = std::cos(yaw) * p[0] - std::sin(yaw) * p[1];
        const float y1 = std::sin(yaw) * p[0] + std::cos(yaw) * p[1];
        const float up = std::cos(pitch) * p[2] - std::sin(pitch) * y1;
        const float toward = std::sin(pitch) * p[2] + std::cos(pitch) * y1;
        // The camera sits 4 units from the origin. At height 720 f is 864, so a point with x1 = 1
        // and toward = 0 lands 864 / 4 = 216 pixels right of centre.
        const float dist = 4.0f - toward;
        const float f = static_cast<float>(h) * 1.2f;
        return {static_cast<float>(w) * 0.5f + x1 * f / dist, static_cast<float>(h) * 0.5f - up * f / dist, dist};
    }

    void plot(int x, int y, float z, Kovra::Assets::Rgb c)
    {
        // line() does no clipping of its own and relies on this test.
        if (x < 0 || y < 0 || x >= w || y >= h)
            return;
        float& d = depth[static_cast<std::size_t>(y * w + x)];
        if (z >= d)
            return;
        d = z;
        image.at(x, y, 0) = c.r;
        image.at(x, y, 1) = c.g;
        image.at(x, y, 2) = c.b;
    }

    void line(Screen a, Screen b, Kovra::Assets::Rgb c)
    {
        // One step more than the longer axis keeps each move under a pixel, so the line has no
        // holes. It also keeps steps at 1 or more, so a zero-length pair divides by 1 and plots a
        // point.
        const int steps = static_cast<int>(std::max(std::abs(b.x - a.x), std::abs(b.y - a.y))) + 1;
        for (int s = 0; s <= steps; ++s) {
            const float t = static_cast<float>(s) / static_cast<float>(steps);
            plot(static_cast<int>(a.x + (b.x - a.x) * t), static_cast<int>(a.y + (b.y - a.y) * t),
                 a.z + (b.z - a.z) * t, c);
        }
    }

    void triangle(Screen a, Screen b, Screen c, Kovra::Assets::Rgb colour)
    {
        const int x0 = std::max(0, static_cast<int>(std::min({a.x, b.x, c.x})));
        const int x1 = std::min(w - 1, static_cast<int>(std::max({a.x, b.x, c.x})) + 1);
        const int y0 = std::max(0, static_cast<int>(std::min({a.y, b.y, c.y})));
        const int y1 = std::min(h - 1, static_cast<int>(std::max({a.y, b.y, c.y})) + 1);
        // Twice the signed area. Dividing by it makes the weights positive inside for either
        // winding, so back faces are drawn too and the depth test decides what shows.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        if (std::abs(area) < 1e-9f)
            return;
        for (int y = y0; y <= y1; ++y) {
            for (int x = x0; x <= x1; ++x) {
                const float px = static_cast<float>(x) + 0.5f, py = static_cast<float>(y) + 0.5f;
                const float w0 = ((b.x - px) * (c.y - py) - (b.y - py) * (c.x - px)) / area;
                const float w1 = ((c.x - px) * (a.y - py) - (c.y - py) * (a.x - px)) / area;
                const float w2 = 1.0f - w0 - w1;
                // A weight of 0 counts as inside, so triangles sharing an edge leave no gap. For a
                // (0, 0), b (4, 0), c (0, 4), pixel (1, 1) is sampled at (1.5, 1.5) and gets
                // weights 0.25, 0.375 and 0.375.
                if (w0 < 0 || w1 < 0 || w2 < 0)
                    continue;
                plot(x, y, w0 * a.z + w1 * b.z + w2 * c.z, colour);
            }
        }
    }

    Kovra::Assets::Image image;

private:
    std::vector<float> depth;
    int w, h;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 4 && argc != 16) {
        std::fprintf(stderr, "usage: %s MODEL OUT.png lines|triangles [a b m n1 n2 n3 a b m n1 n2 n3]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[3];
    if (mode != "lines" && mode != "triangles") {
        std::fprintf(stderr, "mode must be lines or triangles\n");
        return 2;
    }
    const bool shaped = argc == 16;
    Profile p1, p2;
    if (shaped) {
        float* fields[12] = {&p1.a, &p1.b, &p1.m, &p1.n1, &p1.n2, &p1.n3, &p2.a, &p2.b, &p2.m, &p2.n1, &p2.n2, &p2.n3};
        for (int k = 0; k < 12; ++k)
            *fields[k] = std::strtof(argv[4 + k], nullptr);
    }

    // Owns the scene that ReadFile returns, so it must outlive every use of `scene`.
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(argv[1], aiProcess_JoinIdenticalVertices | aiProcess_Triangulate
                                                          | aiProcess_GenSmoothNormals | aiProcess_FlipUVs);
    if (!scene) {
        std::fprintf(stderr, "cannot import %s: %s\n", argv[1], importer.GetErrorString());
        return 1;
    }
    Renderer r(960, 720);
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        std::vector<Screen> s(mesh->mNumVertices);
        std::vector<Vec3> world(mesh->mNumVertices);
        for (unsigned i = 0; i < mesh->mNumVertices; ++i) {
            const aiVector3D& p = mesh->mVertices[i];
            world[i] = {p.x, p.y, p.z};
            // A mesh without texture coordinates keeps its imported positions even when profiles
            // are given.
            if (shaped && mesh->mTextureCoords[0])
                world[i] = shape(mesh->mTextureCoords[0][i].x, mesh->mTextureCoords[0][i].y, p1, p2);
            s[i] = r.project(world[i]);
        }
        std::vector<unsigned> indices;
        for (unsigned f = 0; f < mesh->mNumFaces; ++f)
            for (unsigned k = 0; k < mesh->mFaces[f].mNumIndices; ++k)
                indices.push_back(mesh->mFaces[f].mIndices[k]);
        if (mode == "lines") {
            // Pairs run across face borders: faces (0, 1, 2) and (3, 4, 5) draw 0-1, 2-3 and 4-5.
            // An odd last index is dropped.
            for (std::size_t k = 0; k + 1 < indices.size(); k += 2)
                r.line(s[indices[k]], s[indices[k + 1]], {0.85f, 0.9f, 1.0f});
        } else {
            for (std::size_t k = 0; k + 2 < indices.size(); k += 3) {
                const Vec3& a = world[indices[k]];
                const Vec3& b = world[indices[k + 1]];
                const Vec3& c = world[indices[k + 2]];
                const Vec3 e1{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e2{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
                // The normal comes from the reshaped positions, since the imported normals belong
                // to the shape before superformula changes. Its sign follows the winding.
                Vec3 n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
                const float len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
                // The 0.08 floor keeps faces turned from the light visible, and a zero-area face
                // gets 0 instead of a division by zero.
                const float light = len > 0 ? std::max(0.08f, (0.3f * n[0] - 0.5f * n[1] + 0.8f * n[2]) / len) : 0.0f;
                r.triangle(s[indices[k]], s[indices[k + 1]], s[indices[k + 2]], {light, light, light * 1.05f});
            }
        }
    }
    // The size must match the Renderer's, or encodePng throws. quantise clamps the blue channel
    // where light * 1.05 passes 1.
    const auto png = Kovra::Assets::encodePng(r.image.quantise(false), 960, 720, 3);
    Kovra::Assets::writeFile(argv[2], png);
    return 0;
}
