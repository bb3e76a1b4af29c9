#include "tools/track/track_build.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

namespace Kovra::tracktool {

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> readBytes(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Track names become part of a path: keep them to one plain file name.
void checkName(const std::string& name)
{
    if (name.empty() || name.find('/') != std::string::npos || name.find('\\') != std::string::npos ||
        name == "." || name == "..")
        throw TimelineError("track name '" + name + "' cannot be a file name");
}

} // namespace

BuildResult buildTracks(const Timeline& timeline, const std::string& outDir)
{
    BuildResult result;
    std::error_code error;
    fs::create_directories(outDir, error);
    if (error)
        throw TimelineError("cannot create '" + outDir + "': " + error.message());

    std::set<std::string> produced;
    for (const TimelineTrack& track : timeline.tracks) {
        checkName(track.name);
        const std::string fileName = "sync_" + track.name + ".track";
        produced.insert(fileName);
        const fs::path path = fs::path(outDir) / fileName;
        const std::vector<uint8_t> bytes = encodeTrackFile(track.keys);
        if (fs::exists(path) && readBytes(path) == bytes) {
            ++result.unchanged;
            continue;
        }
        // Write beside, then rename: a failed write never leaves a half file in place.
        const fs::path temporary = path.string() + ".tmp";
        {
            std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
            if (!file)
                throw TimelineError("cannot write '" + temporary.string() + "'");
        }
        fs::rename(temporary, path, error);
        if (error)
            throw TimelineError("cannot replace '" + path.string() + "': " + error.message());
        ++result.written;
    }

    for (const auto& entry : fs::directory_iterator(outDir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sync_", 0) == 0 && entry.path().extension() == ".track" && !produced.count(name))
            result.stale.push_back(name);
    }
    return result;
}

} // namespace Kovra::tracktool
