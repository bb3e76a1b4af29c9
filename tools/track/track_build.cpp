/*
 * Writes a timeline's tracks into a folder through writeTrackFile, whose result tells written
 * files from unchanged ones, then lists the sync_*.track files that no track accounts for. Those
 * are reported in stale, not deleted. A failing track ends the run, with the files of earlier
 * tracks already handled.
 */
#include "tools/track/track_build.h"

#include "engine/core/exceptions.h"
#include "engine/core/output_file.h"
#include "timeline/track_file.h"

#include <filesystem>
#include <set>

namespace Kovra::tracktool {

namespace fs = std::filesystem;

BuildResult buildTracks(const Timeline& timeline, const std::string& outDir)
{
    BuildResult result;
    std::error_code error;
    fs::create_directories(outDir, error);
    if (error)
        throw TimelineError("cannot create '" + outDir + "': " + error.message());

    // What an interrupted run of ours left is not a track.
    removeUnfinishedReplacements(outDir);
    // The player's own writer: the same bytes, the same atomic replacement.
    const std::string basePath = (fs::path(outDir) / "sync").string();
    std::set<std::string> produced;
    for (const TimelineTrack& track : timeline.tracks) {
        try {
            if (writeTrackFile(basePath, track.name, track.keys))
                ++result.written;
            else
                ++result.unchanged;
        } catch (const Kexception& failure) {
            // Rethrown so that callers get a failed write as the same type as the folder error
            // above.
            throw TimelineError(failure.what());
        }
        // Unchanged files are recorded too, or they would be listed as stale below.
        produced.insert("sync_" + track.name + ".track");
    }

    for (const auto& entry : fs::directory_iterator(outDir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sync_", 0) == 0 && entry.path().extension() == ".track" && !produced.count(name))
            result.stale.push_back(name);
    }
    return result;
}

} // namespace Kovra::tracktool
