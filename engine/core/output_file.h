// Files the programs write for the author (track files, the timeline): never
// half written. The new content goes to a file of its own beside the old one,
// is made durable, and is renamed over it, so a reader (or a crash) sees the
// old file or the new one, never a mix.
#pragma once

#include <string>
#include <string_view>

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

} // namespace Kovra
