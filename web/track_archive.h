// The editor's Remote Export on a page, which cannot write the show's files:
// every track as the file the desktop build would write into data/science,
// gathered in one tar archive for the page to offer as a download.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

namespace Kovra {
class SyncDevice;
}

namespace Kovra::web {

// A ustar archive of sync_<name>.track for each track the device holds, in its
// order, each dated modified (so a build that depends on the files sees them
// change once they are unpacked). Throws Kexception for a name that could not
// be one plain file name in the folder.
std::vector<uint8_t> trackArchive(SyncDevice& device, std::time_t modified);

} // namespace Kovra::web
