#include "engine/core/input_file.h"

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
    const std::string tooLarge = "larger than " + sizeText(maxBytes) + ", too large for a file of its kind";
    if (file.size() > maxBytes) {
        problem = tooLarge;
        return std::nullopt;
    }
    // The size at opening is only a hint: read to the end, but never past the limit.
    std::string text;
    char chunk[65536];
    while (const std::size_t got = file.read(chunk, sizeof chunk)) {
        if (text.size() + got > maxBytes) {
            problem = tooLarge;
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

std::string whyNotReadable(const std::string& path, uint64_t maxBytes)
{
    const InputFile file(path);
    if (!file.isOpen())
        return file.problem();
    if (file.size() > maxBytes)
        return "larger than " + sizeText(maxBytes);
    return "";
}

} // namespace Kovra
