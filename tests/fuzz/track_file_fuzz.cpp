// Track file bytes: decoded from memory and from a file, looked up at extreme
// rows, written and read back.
#include "timeline/track_file.h"

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

bool sameKeys(const std::vector<Kovra::SyncKey>& a, const std::vector<Kovra::SyncKey>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].row != b[i].row || std::bit_cast<uint32_t>(a[i].value) != std::bit_cast<uint32_t>(b[i].value) ||
            a[i].type != b[i].type)
            return false;
    return true;
}

// The same bytes through the file reader, which reads only what the count needs.
std::vector<Kovra::SyncKey> readAsFile(const uint8_t* data, std::size_t size)
{
    static const int file = memfd_create("track", 0);
    if (file < 0 || ftruncate(file, 0) != 0 || pwrite(file, data, size, 0) != ssize_t(size))
        std::abort();
    const Kovra::TrackFileRead read = Kovra::loadTrackFile("/proc/self/fd/" + std::to_string(file));
    if (!read.keys)
        std::abort();
    return *read.keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::vector<uint8_t> bytes(data, data + size);
    const std::vector<Kovra::SyncKey> keys = Kovra::decodeTrackFile(bytes);
    if (keys.size() * 9 > size)
        std::abort(); // more keys than the bytes can hold
    if (!sameKeys(readAsFile(data, size), keys))
        std::abort();

    const Kovra::SyncTrackData track{"fuzz", keys};
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double int32Min = std::numeric_limits<int32_t>::min();
    constexpr double int32Max = std::numeric_limits<int32_t>::max();
    for (double row : {-inf, -1e300, int32Min - 1.0, int32Min, -1.0, 0.0, 0.5, int32Max, int32Max + 1.0, 1e300, inf,
                       std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min()})
        (void)Kovra::evaluateTrack(track, row);
    for (const Kovra::SyncKey& key : keys)
        for (double offset : {-0.5, 0.0, 0.25, 1.0})
            (void)Kovra::evaluateTrack(track, key.row + offset);

    // What is read is written back bit for bit and read again the same.
    if (!sameKeys(Kovra::decodeTrackFile(Kovra::encodeTrackFile(keys)), keys))
        std::abort();
    return 0;
}
