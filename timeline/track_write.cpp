// Writing track files for the tools and the live editor link: only when the
// bytes differ from what the file holds, so an unchanged track keeps its file
// untouched, and never half a track (replaceFile). And the live edits of a
// track's keys, which keep the rows in order.
#include "timeline/track_file.h"

#include "engine/core/exceptions.h"
#include "engine/core/output_file.h"

#include <algorithm>
#include <cstdio>
#include <memory>

namespace Kovra {

namespace {

// Whether the file at path holds exactly these bytes. Reads one byte more than
// them at most: a longer file differs whatever it holds.
bool fileHolds(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    std::vector<uint8_t> held(bytes.size() + 1);
    const size_t got = std::fread(held.data(), 1, held.size(), file.get());
    return got == bytes.size() && std::equal(bytes.begin(), bytes.end(), held.begin());
}

} // namespace

void setKey(SyncTrackData& track, const SyncKey& key)
{
    const auto at = std::lower_bound(track.keys.begin(), track.keys.end(), key.row,
                                     [](const SyncKey& held, int32_t row) { return held.row < row; });
    if (at != track.keys.end() && at->row == key.row)
        *at = key;
    else
        track.keys.insert(at, key);
}

void deleteKey(SyncTrackData& track, int32_t row)
{
    const auto at = std::lower_bound(track.keys.begin(), track.keys.end(), row,
                                     [](const SyncKey& held, int32_t wanted) { return held.row < wanted; });
    if (at != track.keys.end() && at->row == row)
        track.keys.erase(at);
}

bool writeTrackFile(const std::string& basePath, const std::string& name, const std::vector<SyncKey>& keys)
{
    // The name becomes part of a path: it must stay one plain file name.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        throw Kexception("The track name \"" + name + "\" cannot be a file name.");

    const std::string path = basePath + "_" + name + ".track";
    const std::vector<uint8_t> bytes = encodeTrackFile(keys);
    if (fileHolds(path, bytes))
        return false;

    replaceFile(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    return true;
}

} // namespace Kovra
