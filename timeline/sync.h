// GNU Rocket sync tracks, player side: each named track is read from its own
// file the first time its name is asked for and evaluated at the music's row.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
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
};

// Live edits keep the rows in order: a key at a row that has one replaces it.
void setKey(SyncTrackData& track, const SyncKey& key);
// Removes the key at row; a row without a key is left as it is.
void deleteKey(SyncTrackData& track, int32_t row);

// The value of a track at a fractional row: constant before the first and from
// the last key on, interpolated by the type of the key that starts the stretch.
double evaluateTrack(const SyncTrackData& track, double row);

// Track file bytes <-> keys. Reading takes the 8-byte count of our files, and
// the 4-byte count of current GNU Rocket only where the bytes are that form
// beyond doubt; it never trusts the count beyond what the bytes hold. Writing
// produces the 8-byte form.
std::vector<SyncKey> decodeTrackFile(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> encodeTrackFile(const std::vector<SyncKey>& keys);

// Reading a track file from disk: the keys, or why there are none.
struct TrackFileRead {
    std::optional<std::vector<SyncKey>> keys; // nothing when the file was not read
    bool refused = false; // it exists but is no regular file, or a read failed
    std::string problem;  // why it was not read, for a message
};
// Reads only the bytes the count needs, and only from a regular file.
TrackFileRead loadTrackFile(const std::string& path);
// The player's reading: nothing when the file cannot be opened (a missing track
// simply reads 0.0, unannounced), and nothing with one ERROR line when it is refused.
std::optional<std::vector<SyncKey>> readTrackFile(const std::string& path);
// "step", "linear", "smooth", "ramp", or "other" for any other number.
const char* syncKeyTypeName(int32_t type);

// Writes keys to basePath + "_" + name + ".track" in the 8-byte form, only when
// the file's bytes change (returns false when they were the same already), and
// through a temporary file renamed over it, so a failed write never leaves a
// half file. Throws Kexception for a name that would leave the folder (empty,
// ".", "..", or holding a slash) and for a file that cannot be written.
bool writeTrackFile(const std::string& basePath, const std::string& name, const std::vector<SyncKey>& keys);

class SyncDevice {
public:
    // Created on first call with the base path "./data/science/sync"; reads nothing yet.
    static SyncDevice& instance();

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
    SyncDevice();
    ~SyncDevice();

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
