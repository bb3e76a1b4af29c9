// kovra-assets DATA_DIR [FILE...]: writes the show's generated models and images
// into DATA_DIR (all of them, or only the named ones, e.g. "img/env.png").
#include "tools/assets/assets.h"
#include "tools/assets/raster.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Takes the stream so that requested help goes to stdout with exit code 0, while a missing
    // DATA_DIR sends the same text to stderr with code 2.
    const auto usage = [&](FILE* to) {
        std::fputs("usage: kovra-assets DATA_DIR [FILE...]\n"
                   "Writes the show's generated models and images into DATA_DIR: all of them, or only the\n"
                   "named ones. The files:\n", to);
        for (const auto& file : Kovra::Assets::assetFiles())
            std::fprintf(to, "  %s\n", file.path.c_str());
    };
    if (argc >= 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        usage(stdout);
        return 0;
    }
    if (argc < 2) {
        usage(stderr);
        return 2;
    }
    const std::string dir = argv[1];
    const auto& files = Kovra::Assets::assetFiles();
    // Points into `files`, which lives until main returns. The names are all resolved before the
    // first file is made, so one unknown name ends the run with code 2 and nothing written.
    std::vector<const Kovra::Assets::AssetFile*> chosen;
    if (argc == 2) {
        for (const auto& file : files)
            chosen.push_back(&file);
    }
    for (int k = 2; k < argc; ++k) {
        const Kovra::Assets::AssetFile* found = nullptr;
        for (const auto& file : files)
            if (file.path == argv[k])
                found = &file;
        if (!found) {
            std::fprintf(stderr, "kovra-assets: no generated file named \"%s\"\n", argv[k]);
            return 2;
        }
        chosen.push_back(found);
    }
    // Files are made and written one at a time in the chosen order, and a name given twice is made
    // twice. An exception ends the run with code 1 and leaves the files already written in place.
    try {
        for (const auto* file : chosen) {
            const auto bytes = file->make();
            Kovra::Assets::writeFile(dir + "/" + file->path, bytes);
            std::printf("%s %zu bytes\n", file->path.c_str(), bytes.size());
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kovra-assets: %s\n", e.what());
        return 1;
    }
    return 0;
}
