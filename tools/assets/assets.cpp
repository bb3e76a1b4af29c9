/*
 * Turns procedurally made meshes and images into the bytes of finished files, OBJ text or PNG. The
 * table at the end pairs each path with a function, so listing the files generates nothing; the
 * work happens when an entry's make is called.
 */
#include "tools/assets/assets.h"

#include "tools/assets/latlong_mesh.h"
#include "tools/assets/maps.h"
#include "tools/assets/overlay.h"

namespace Kovra::Assets {

namespace {
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
} // namespace

Bytes sphereObj()
{
    // The last argument must divide the first, or buildLatLongMesh throws: 64 / 8 gives 8 channels
    // around the sphere.
    return textBytes(toObj(buildLatLongMesh(64, 32, 8), "background sphere: unit radius, 64 x 32 lat/long"));
}

Bytes abstractObj()
{
    return textBytes(toObj(buildLatLongMesh(200, 100, 25),
                           "abstract model: unit sphere on a 200 x 100 lat/long grid, shaped by the model shader"));
}

// Throws std::invalid_argument unless width is exactly twice height, a check made in
// makeEnvironment.
Bytes envPng(int width, int height)
{
    const Image image = makeEnvironment(width, height);
    return encodePng(image.quantise(true, 1u), width, height, 3);
}

// Sizes below 8 throw std::invalid_argument, from makeDisplacement.
Bytes dispPng(int size)
{
    // Dithered once as grey, then the same byte in all three channels.
    const auto grey = makeDisplacement(size).quantise(true, 2u);
    Bytes rgb;
    rgb.reserve(grey.size() * 3);
    for (std::uint8_t g : grey)
        rgb.insert(rgb.end(), {g, g, g});
    return encodePng(rgb, size, size, 3);
}

Bytes overlayPng(int width, int height)
{
    // No dither: the black around the graphics must stay exactly black.
    return encodePng(makeOverlay(width, height).quantise(false), width, height, 3);
}

Bytes spritePng(int size)
{
    return encodePng(makeSprite(size).quantise(true, 4u), size, size, 4);
}

const std::vector<AssetFile>& assetFiles()
{
    // Built once, on the first call, so the returned reference stays valid afterwards.
    static const std::vector<AssetFile> files = {
        {"models/sphere.obj", sphereObj},
        {"models/abstract.obj", abstractObj},
        {"img/env.png", [] { return envPng(1024, 512); }},
        {"img/disp.png", [] { return dispPng(512); }},
        {"img/overlay-mockup.png", [] { return overlayPng(1920, 2160); }},
        {"img/foo.png", [] { return spritePng(128); }},
    };
    return files;
}

} // namespace Kovra::Assets
