// Files the programs write for the author (track files, the timeline): never
// half written. The new content goes to a file of its own beside the old one,
// is made durable, and is renamed over it, so a reader (or a crash) sees the
// old file or the new one, never a mix.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace Kovra {

// Replaces the file at path with bytes, keeping its permission bits (a new
// file gets 0644). Throws Kexception naming the file and the reason; the old
// file is then untouched and nothing is left beside it.
void replaceFile(const std::string& path, std::string_view bytes);

// Writes bytes to the file at path (made, or emptied first), every byte and the
// close checked: a full disk or a failing device is an error, never a file cut
// short that looks whole. For outputs that are moved into place afterwards or
// are worth nothing half written. Throws Kexception naming the file and the
// reason; the cut file is then removed.
void writeFile(const std::string& path, std::string_view bytes);

// The new content of a replacement waits under the file's name followed by
// this and a unique tail ("sync_e.track.partial-x81QzA"): a save that was
// killed before its rename leaves such a file.
inline constexpr const char* kPartialInfix = ".partial-";

// Whether name is that of a replacement's unfinished new content.
bool isUnfinishedReplacement(const std::string& name);

// Removes the unfinished replacements in folder (not below it) and returns
// their names; a folder that cannot be listed gives none.
std::vector<std::string> removeUnfinishedReplacements(const std::string& folder);

} // namespace Kovra
