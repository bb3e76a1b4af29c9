// The show's generated data files: each one a name under data/ and a function
// that makes its bytes. Sizes are parameters so tests can make small ones.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Kovra::Assets {

using Bytes = std::vector<std::uint8_t>;

Bytes sphereObj();
Bytes abstractObj();
Bytes envPng(int width, int height);
Bytes dispPng(int size);
Bytes overlayPng(int width, int height);
Bytes spritePng(int size);

struct AssetFile {
    std::string path; // relative to the data folder
    std::function<Bytes()> make;
};

// Every file at its production size, in a fixed order.
const std::vector<AssetFile>& assetFiles();

} // namespace Kovra::Assets
