// Track files: a key count, then 9 bytes per key (row int32, value float32,
// type int8), all little-endian. Files from outside are not trusted: only the
// complete keys the bytes really hold are read, and no byte past what the count needs.
#include "timeline/track_file.h"

#include "engine/core/input_file.h"
#include "engine/core/log.h"

#include <algorithm>
#include <cstring>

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

std::vector<SyncKey> decodeKeys(const uint8_t* at, size_t count)
{
    std::vector<SyncKey> keys(count);
    for (SyncKey& key : keys) {
        key.row = readInt32(at);
        key.value = readFloat32(at + 4);
        key.type = int8_t(at[8]); // signed byte, widened with its sign
        at += kKeyBytes;
    }
    return keys;
}

// The 4-byte form only when nothing else explains the bytes: exactly 4 + 9N of
// them, N in the count, rows in order. Our 8-byte form with a few bytes more
// or less must not be taken for it: its keys would read as garbage.
bool isShortForm(const uint8_t* bytes, size_t held, uint64_t fileSize)
{
    if (fileSize < kShortCountBytes || (fileSize - kShortCountBytes) % kKeyBytes != 0 || held != fileSize)
        return false;
    const uint64_t count = (fileSize - kShortCountBytes) / kKeyBytes;
    if (readInt32(bytes) < 0 || uint64_t(readInt32(bytes)) != count)
        return false;
    for (uint64_t i = 1; i < count; ++i) {
        const uint8_t* key = bytes + kShortCountBytes + i * kKeyBytes;
        if (readInt32(key) <= readInt32(key - kKeyBytes))
            return false;
    }
    return true;
}

// Keys in the 8-byte form: only the low 32 bits of the count count, a negative
// count claims nothing, and only complete keys the bytes hold are read.
size_t longFormKeyCount(const uint8_t* bytes, size_t held)
{
    if (held < kLongCountBytes)
        return 0;
    const int32_t claimed = readInt32(bytes);
    if (claimed <= 0)
        return 0;
    return std::min(size_t(claimed), (held - kLongCountBytes) / kKeyBytes);
}

// bytes: the file's first held bytes (all of them, or all the count needs).
std::vector<SyncKey> decodeHeld(const uint8_t* bytes, size_t held, uint64_t fileSize)
{
    if (isShortForm(bytes, held, fileSize))
        return decodeKeys(bytes + kShortCountBytes, (held - kShortCountBytes) / kKeyBytes);
    const size_t count = longFormKeyCount(bytes, held);
    if (count == 0)
        return {}; // bytes may be null: no pointer arithmetic on it
    return decodeKeys(bytes + kLongCountBytes, count);
}

// How many of the file's first bytes decoding needs, from its first 8.
uint64_t bytesNeeded(const uint8_t* head, size_t headBytes, uint64_t fileSize)
{
    const bool mayBeShort = fileSize >= kShortCountBytes && (fileSize - kShortCountBytes) % kKeyBytes == 0;
    if (mayBeShort && headBytes >= kShortCountBytes && readInt32(head) >= 0 &&
        uint64_t(readInt32(head)) == (fileSize - kShortCountBytes) / kKeyBytes)
        return fileSize; // as many keys as the count says: to be checked in full
    if (headBytes < kLongCountBytes || readInt32(head) <= 0)
        return headBytes;
    const uint64_t claimed = kLongCountBytes + uint64_t(readInt32(head)) * kKeyBytes;
    return std::min(claimed, fileSize);
}

} // namespace

std::vector<SyncKey> decodeTrackFile(const std::vector<uint8_t>& bytes)
{
    return decodeHeld(bytes.data(), bytes.size(), bytes.size());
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

TrackFileRead loadTrackFile(const std::string& path)
{
    InputFile file(path);
    if (!file.isOpen())
        return {std::nullopt, file.refused(), file.problem()};
    uint8_t head[kLongCountBytes] = {};
    const size_t headBytes = file.read(head, sizeof head);
    // A count cannot make us read more than the file holds, and a file that
    // holds more than its count is not read further.
    std::vector<uint8_t> bytes(head, head + headBytes);
    const uint64_t needed = std::max<uint64_t>(headBytes, bytesNeeded(head, headBytes, file.size()));
    bytes.resize(size_t(needed));
    bytes.resize(headBytes + file.read(bytes.data() + headBytes, bytes.size() - headBytes));
    if (file.refused())
        return {std::nullopt, true, file.problem()};
    return {decodeHeld(bytes.data(), bytes.size(), file.size()), false, ""};
}

std::optional<std::vector<SyncKey>> readTrackFile(const std::string& path)
{
    TrackFileRead read = loadTrackFile(path);
    if (read.refused)
        Log::instance().error("Track file %s not read: %s.", path.c_str(), read.problem.c_str());
    return std::move(read.keys);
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
