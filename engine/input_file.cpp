#include "engine/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kovra {

namespace {

std::string sizeText(uint64_t bytes)
{
    if (bytes > 0 && bytes % (1u << 20) == 0)
        return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

} // namespace

InputFile::InputFile(const std::string& path)
{
    // Non-blocking, so a FIFO without a writer cannot hold up the opening.
    const int opened = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (opened < 0) {
        why = std::strerror(errno);
        return;
    }
    struct stat status {};
    if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
        why = S_ISDIR(status.st_mode) ? "a folder, not a file" : "not a regular file";
        wasRefused = true;
        ::close(opened);
        return;
    }
    descriptor = opened;
    bytes = static_cast<uint64_t>(status.st_size);
}

InputFile::~InputFile()
{
    if (descriptor >= 0)
        ::close(descriptor);
}

std::size_t InputFile::read(void* into, std::size_t count)
{
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (isOpen() && done < count) {
        const ssize_t got = ::read(descriptor, at + done, count - done);
        if (got > 0) {
            done += static_cast<std::size_t>(got);
        } else if (got == 0) {
            break;
        } else if (errno != EINTR) {
            why = std::strerror(errno);
            wasRefused = true;
            break;
        }
    }
    return done;
}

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
