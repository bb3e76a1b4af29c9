// GNU Rocket sync tracks, player side: each named track is read from its own
// file the first time its name is asked for and evaluated at the music's row.
// Reading, writing and editing track files: timeline/track_file.h.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kovra {

enum class SyncKeyType : int32_t { Step = 0, Linear = 1, Smooth = 2, Ramp = 3 };

struct SyncKey {
    int32_t row = 0;
    float value = 0.0f;
    int32_t type = 0; // a SyncKeyType; files may hold any other number (evaluates to 0)
};

// One loaded track: its keys in strictly increasing row order.
struct SyncTrackData {
    std::string name;
    std::vector<SyncKey> keys;
    bool notFiniteTold = false; // its value was NaN or infinite, and that was said
};

// The value of a track at a fractional row: constant before the first and from
// the last key on, interpolated by the type of the key that starts the stretch.
double evaluateTrack(const SyncTrackData& track, double row);

class SyncDevice {
public:
    // The show's device, created on first call with the base path
    // "./data/science/sync"; reads nothing yet.
    static SyncDevice& instance();
    // A device of one's own (a test's), with its own tracks from the same kind
    // of path; the show's tracks and handles stay the instance's.
    explicit SyncDevice(const std::string& basePath);
    ~SyncDevice();

    // The track of that name (case-sensitive), loaded from
    // basePath + "_" + name + ".track" on first request; empty if unreadable.
    SyncTrackData& getTrack(const char* name);
    // The current row for lookups: the music's row, asked anew.
    double row() const;
    const std::string& basePath() const { return base; }
    // Every loaded track, in order of first request.
    std::size_t trackCount() const { return tracks.size(); }
    SyncTrackData& track(std::size_t index) { return *tracks.at(index); }

    SyncDevice(const SyncDevice&) = delete;
    SyncDevice& operator=(const SyncDevice&) = delete;

private:
    std::string base;
    std::vector<std::unique_ptr<SyncTrackData>> tracks; // in order of first request
};

// A non-owning handle to a named track.
class SyncTrack {
public:
    explicit SyncTrack(const char* name);
    // The track's value at the current music row.
    double value() const;
    const SyncTrackData& data() const { return *track; }

private:
    SyncTrackData* track;
};

} // namespace Kovra
