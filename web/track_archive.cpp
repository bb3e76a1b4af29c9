#include "web/track_archive.h"

#include "engine/core/exceptions.h"
#include "timeline/sync.h"
#include "timeline/track_file.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace Kovra::web {

namespace {

constexpr std::size_t kBlock = 512;

// An octal number in a field of width bytes: width - 1 digits and a NUL.
void putOctal(uint8_t* field, std::size_t width, unsigned long long value)
{
    std::snprintf(reinterpret_cast<char*>(field), width, "%0*llo", int(width - 1), value);
}

void appendFile(std::vector<uint8_t>& out, const std::string& name, const std::vector<uint8_t>& bytes,
                std::time_t modified)
{
    uint8_t header[kBlock] = {};
    std::memcpy(header, name.data(), name.size()); // name[100]: checked short enough by the caller
    putOctal(header + 100, 8, 0644);                // mode
    putOctal(header + 108, 8, 0);                   // uid
    putOctal(header + 116, 8, 0);                   // gid
    putOctal(header + 124, 12, bytes.size());       // size
    putOctal(header + 136, 12, modified < 0 ? 0 : static_cast<unsigned long long>(modified));
    header[156] = '0'; // a regular file
    std::memcpy(header + 257, "ustar", 6);
    std::memcpy(header + 263, "00", 2);
    // The checksum is taken with its own field as spaces.
    std::memset(header + 148, ' ', 8);
    unsigned sum = 0;
    for (uint8_t byte : header)
        sum += byte;
    std::snprintf(reinterpret_cast<char*>(header + 148), 7, "%06o", sum);
    header[155] = ' ';

    out.insert(out.end(), header, header + kBlock);
    out.insert(out.end(), bytes.begin(), bytes.end());
    out.resize(out.size() + (kBlock - bytes.size() % kBlock) % kBlock, 0);
}

} // namespace

std::vector<uint8_t> trackArchive(SyncDevice& device, std::time_t modified)
{
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i < device.trackCount(); ++i) {
        const SyncTrackData& track = device.track(i);
        // As the desktop's files: one plain name each, unpacked into the folder it is unpacked in.
        const std::string& name = track.name;
        const std::string file = "sync_" + name + ".track";
        if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos ||
            file.size() >= 100)
            throw Kexception("The track name \"" + name + "\" cannot be a file name.");
        appendFile(out, file, encodeTrackFile(track.keys), modified);
    }
    out.resize(out.size() + 2 * kBlock, 0); // the archive's end
    return out;
}

} // namespace Kovra::web
