#include "tools/assets/assets.h"

#include "tools/assets/latlong_mesh.h"

namespace Kovra::Assets {

namespace {
Bytes textBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }
} // namespace

Bytes sphereObj()
{
    return textBytes(toObj(buildLatLongMesh(64, 32, 8), "background sphere: unit radius, 64 x 32 lat/long"));
}

Bytes abstractObj()
{
    return textBytes(toObj(buildLatLongMesh(200, 100, 25),
                           "abstract model: unit sphere on a 200 x 100 lat/long grid, shaped by the model shader"));
}

const std::vector<AssetFile>& assetFiles()
{
    static const std::vector<AssetFile> files = {
        {"models/sphere.obj", sphereObj},
        {"models/abstract.obj", abstractObj},
    };
    return files;
}

} // namespace Kovra::Assets
