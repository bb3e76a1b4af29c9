// kovra-assets DATA_DIR [FILE...]: writes the show's generated models and images
// into DATA_DIR (all of them, or only the named ones, e.g. "img/env.png").
#include "tools/assets/assets.h"
#include "tools/assets/raster.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s DATA_DIR [FILE...]\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    try {
        int written = 0;
        for (const auto& file : Kovra::Assets::assetFiles()) {
            bool wanted = argc == 2;
            for (int k = 2; k < argc; ++k)
                wanted = wanted || file.path == argv[k];
            if (!wanted)
                continue;
            const auto bytes = file.make();
            Kovra::Assets::writeFile(dir + "/" + file.path, bytes);
            std::printf("%s %zu bytes\n", file.path.c_str(), bytes.size());
            ++written;
        }
        if (written != (argc == 2 ? static_cast<int>(Kovra::Assets::assetFiles().size()) : argc - 2)) {
            std::fprintf(stderr, "unknown file name among the arguments\n");
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovra-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
