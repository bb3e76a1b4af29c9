#include "timeline/sync.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"
#include "timeline/music.h"
#include "timeline/track_file.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

namespace Kovra {

namespace {

// floor(row) as an int32; rows beyond the int32 range (and NaN, which has no
// floor) are pinned to its ends instead of overflowing the conversion.
int32_t floorRow(double row)
{
    const double floored = std::floor(row);
    // Written as a negated comparison so that NaN, which fails every comparison, ends up here.
    if (!(floored >= double(std::numeric_limits<int32_t>::min())))
        return std::numeric_limits<int32_t>::min();
    if (floored > double(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return int32_t(floored);
}

} // namespace

double evaluateTrack(const SyncTrackData& track, double row)
{
    const std::vector<SyncKey>& keys = track.keys;
    const int64_t n = int64_t(keys.size());
    if (n == 0)
        return 0.0;

    const int32_t irow = floorRow(row);
    int64_t lo = 0;
    int64_t hi = n;
    int64_t idx = -1;
    bool hit = false;
    // With keys at rows 0, 8 and 16, row 10.5 searches for 10: lo becomes 2, then hi becomes 2,
    // and idx ends as 1, the key at row 8.
    while (lo < hi) {
        const int64_t mid = (lo + hi) / 2;
        if (keys[mid].row < irow) {
            lo = mid + 1;
        } else if (keys[mid].row > irow) {
            hi = mid;
        } else {
            idx = mid;
            hit = true;
            break;
        }
    }
    if (!hit)
        idx = lo - 1; // the last key below irow

    if (idx < 0)
        return keys[0].value;
    // On or after the last key its value holds, which also guarantees that keys[idx + 1] exists
    // below.
    if (idx > n - 2)
        return keys[n - 1].value;

    const SyncKey& k0 = keys[idx];
    const SyncKey& k1 = keys[idx + 1];
    // The row span in 64 bits: keys out of order or far apart must not overflow.
    const double t = (row - k0.row) / double(int64_t(k1.row) - int64_t(k0.row));
    const float d = k1.value - k0.value; // the step is taken in single precision
    // The earlier key's type shapes the whole span. From 2 to 6 at t = 0.25, Linear gives 3,
    // Smooth 2.625 and Ramp 2.25.
    switch (k0.type) {
    case int32_t(SyncKeyType::Step):
        return k0.value;
    case int32_t(SyncKeyType::Linear):
        return k0.value + d * t;
    case int32_t(SyncKeyType::Smooth):
        return k0.value + d * ((3.0 - t * 2.0) * (t * t));
    case int32_t(SyncKeyType::Ramp):
        return k0.value + d * std::pow(t, 2.0);
    default:
        return 0.0;
    }
}

SyncDevice& SyncDevice::instance()
{
    static SyncDevice device("./data/science/sync");
    return device;
}

SyncDevice::SyncDevice(const std::string& basePath)
{
    try {
        base = basePath;
    } catch (const std::bad_alloc&) {
        throw Kexception("Failed to create GNU Rocket sync device.");
    }
}

SyncDevice::~SyncDevice() = default;

SyncTrackData& SyncDevice::getTrack(const char* name)
{
    const std::string wanted = name ? name : "";
    for (const std::unique_ptr<SyncTrackData>& track : tracks) {
        if (track->name == wanted)
            return *track;
    }
    auto track = std::make_unique<SyncTrackData>();
    track->name = wanted;
    // A file that cannot be read leaves the track empty: it reads 0.0 everywhere.
    track->keys = readTrackFile(base + "_" + wanted + ".track").value_or(std::vector<SyncKey>{});
    // Each track is allocated on its own, so references handed out earlier, such as those in
    // SyncTrack, stay valid when the vector grows. A track without a readable file is kept too, so
    // the file is not tried again.
    tracks.push_back(std::move(track));
    return *tracks.back();
}

double SyncDevice::row() const
{
    return Music::instance().row();
}

SyncTrack::SyncTrack(const char* name)
    : track(&SyncDevice::instance().getTrack(name))
{
}

double SyncTrack::value() const
{
    const double row = SyncDevice::instance().row();
    const double value = evaluateTrack(*track, row);
    // An editor may send NaN or infinite keys; what they do to the picture
    // (a blank one, for the field of view) is then said, once a track until
    // its value is a number again, not every frame.
    const bool finite = std::isfinite(value);
    if (!finite && !track->notFiniteTold)
        Log::instance().warning("Track \"%s\" is %f at row %.2f, not a number the show can use.", track->name.c_str(),
                                value, row);
    track->notFiniteTold = !finite;
    return value;
}

} // namespace Kovra
