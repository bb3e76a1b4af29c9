// Track files and their keys for the tools and the live editor link: the
// codec, reading from disk, the writer, and the live edits of a track's keys.
#pragma once

#include "timeline/sync.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kovra {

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

// Live edits keep the rows in order: a key at a row that has one replaces it.
void setKey(SyncTrackData& track, const SyncKey& key);
// Removes the key at row; a row without a key is left as it is.
void deleteKey(SyncTrackData& track, int32_t row);

} // namespace Kovra
