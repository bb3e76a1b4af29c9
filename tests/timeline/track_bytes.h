// Track files spelled out byte by byte, independently of the code under test.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace Kovra::test {

struct RawKey {
    int32_t row;
    float value;
    int8_t type;
};

inline void putInt32(std::vector<uint8_t>& out, uint32_t bits)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(uint8_t(bits >> shift));
}

inline void putKeys(std::vector<uint8_t>& out, const std::vector<RawKey>& keys)
{
    for (const RawKey& key : keys) {
        putInt32(out, uint32_t(key.row));
        uint32_t bits;
        std::memcpy(&bits, &key.value, sizeof bits);
        putInt32(out, bits);
        out.push_back(uint8_t(key.type));
    }
}

// The 8-byte count form: low half the count, high half anything.
inline std::vector<uint8_t> longForm(uint32_t countLow, uint32_t countHigh, const std::vector<RawKey>& keys)
{
    std::vector<uint8_t> out;
    putInt32(out, countLow);
    putInt32(out, countHigh);
    putKeys(out, keys);
    return out;
}

inline std::vector<uint8_t> longForm(const std::vector<RawKey>& keys)
{
    return longForm(uint32_t(keys.size()), 0, keys);
}

// The 4-byte count form current GNU Rocket writes.
inline std::vector<uint8_t> shortForm(uint32_t count, const std::vector<RawKey>& keys)
{
    std::vector<uint8_t> out;
    putInt32(out, count);
    putKeys(out, keys);
    return out;
}

} // namespace Kovra::test
