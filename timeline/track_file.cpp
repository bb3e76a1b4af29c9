// Track files: a key count, then 9 bytes per key (row int32, value float32,
// type int8), all little-endian. Files from outside are not trusted: only the
// complete keys the bytes really hold are read.
#include "timeline/sync.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Kovra {

namespace {

constexpr size_t kKeyBytes = 9;
constexpr size_t kLongCountBytes = 8;  // what we write
constexpr size_t kShortCountBytes = 4; // what current GNU Rocket writes

int32_t readInt32(const uint8_t* at)
{
    const uint32_t bits = uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
    int32_t value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

float readFloat32(const uint8_t* at)
{
    const int32_t bits = readInt32(at);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeInt32(std::vector<uint8_t>& out, int32_t value)
{
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

// The size tells the two count widths apart: 8 + 9N and 4 + 9N never match the
// same size. A size that fits neither (a cut-off or padded file) is read as ours.
size_t countBytesFor(size_t size)
{
    const bool fitsLong = size >= kLongCountBytes && (size - kLongCountBytes) % kKeyBytes == 0;
    const bool fitsShort = size >= kShortCountBytes && (size - kShortCountBytes) % kKeyBytes == 0;
    return fitsShort && !fitsLong ? kShortCountBytes : kLongCountBytes;
}

} // namespace

std::vector<SyncKey> decodeTrackFile(const std::vector<uint8_t>& bytes)
{
    const size_t countBytes = countBytesFor(bytes.size());
    if (bytes.size() < countBytes)
        return {};
    // Only the low 32 bits count; a negative count claims nothing.
    const int32_t claimed = readInt32(bytes.data());
    if (claimed <= 0)
        return {};
    const size_t held = (bytes.size() - countBytes) / kKeyBytes;
    const size_t count = std::min(size_t(claimed), held);

    std::vector<SyncKey> keys(count);
    const uint8_t* at = bytes.data() + countBytes;
    for (SyncKey& key : keys) {
        key.row = readInt32(at);
        key.value = readFloat32(at + 4);
        key.type = int8_t(at[8]); // signed byte, widened with its sign
        at += kKeyBytes;
    }
    return keys;
}

std::vector<uint8_t> encodeTrackFile(const std::vector<SyncKey>& keys)
{
    std::vector<uint8_t> out;
    out.reserve(kLongCountBytes + kKeyBytes * keys.size());
    writeInt32(out, int32_t(keys.size()));
    writeInt32(out, 0);
    for (const SyncKey& key : keys) {
        writeInt32(out, key.row);
        int32_t valueBits;
        std::memcpy(&valueBits, &key.value, sizeof valueBits);
        writeInt32(out, valueBits);
        out.push_back(uint8_t(int8_t(key.type)));
    }
    return out;
}

std::optional<std::vector<SyncKey>> readTrackFile(const std::string& path)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return std::nullopt;
    // Read what is there rather than trusting a size asked for beforehand.
    std::vector<uint8_t> bytes;
    uint8_t chunk[4096];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(file.get()))
        return std::nullopt;
    return decodeTrackFile(bytes);
}

const char* syncKeyTypeName(int32_t type)
{
    switch (type) {
    case int32_t(SyncKeyType::Step): return "step";
    case int32_t(SyncKeyType::Linear): return "linear";
    case int32_t(SyncKeyType::Smooth): return "smooth";
    case int32_t(SyncKeyType::Ramp): return "ramp";
    default: return "other";
    }
}

} // namespace Kovra
