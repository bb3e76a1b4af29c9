#include "engine/input_file.h"

// What every platform shares: the bounded whole-file read. Opening and
// reading sit in input_file_<platform>.cpp.

namespace Kovra {

namespace {

std::string sizeText(uint64_t bytes)
{
    if (bytes > 0 && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

std::optional<std::string> readTextFile(const std::string& path, std::string& problem, uint64_t maxBytes)
{
    InputFile file(path);
    if (!file.isOpen()) {
        problem = file.problem();
        return std::nullopt;
    }
    // The size at opening is only a hint: read to the end, but never past the limit.
    std::string text;
    char chunk[65536];
    while (const std::size_t got = file.read(chunk, sizeof chunk)) {
        if (text.size() + got > maxBytes) {
            problem = "larger than " + sizeText(maxBytes) + ", too large for a text file of ours";
            return std::nullopt;
        }
        text.append(chunk, got);
    }
    if (file.refused()) {
        problem = file.problem();
        return std::nullopt;
    }
    return text;
}

} // namespace Kovra
