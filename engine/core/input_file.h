// Files that come from outside the program (track files, timelines, cue
// sheets, scores, editor documents). They are opened only when they are
// regular files: a FIFO, a device or a folder under a file's name could block
// the opening or feed bytes without end. Readers take no more than they need.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace Kovra {

class InputFile {
public:
    // Opens path for reading without waiting on it; see isOpen.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    bool isOpen() const { return descriptor != -1; }
    // It exists but is no regular file, or a read failed: worth an error
    // message, where a file that is simply not there may be expected.
    bool refused() const { return wasRefused; }
    // Why it is not open or a read failed, for a message ("" while all is well).
    const std::string& problem() const { return why; }
    // The size when it was opened.
    uint64_t size() const { return bytes; }

    // Reads up to count bytes; fewer only at the end of the file or when a
    // read fails (then refused() and problem() say so).
    std::size_t read(void* into, std::size_t count);

private:
    std::intptr_t descriptor = -1; // the platform's file descriptor or handle
    uint64_t bytes = 0;
    bool wasRefused = false;
    std::string why;
};

// Text files from outside are small; anything far larger is not one of ours.
inline constexpr uint64_t kMaxTextFileBytes = 16u << 20;
// The largest data file of each kind the show could mean: far above its own,
// far below what a mistake (a link to a device, a disk image) would bring.
inline constexpr uint64_t kMaxShaderFileBytes = 1u << 20;
inline constexpr uint64_t kMaxImageFileBytes = 64u << 20;
inline constexpr uint64_t kMaxModelFileBytes = 256u << 20;
inline constexpr uint64_t kMaxSoundFileBytes = 256u << 20;

// The whole text of the regular file at path, when it holds at most maxBytes.
// Otherwise nothing, with the reason in problem.
std::optional<std::string> readTextFile(const std::string& path, std::string& problem,
                                        uint64_t maxBytes = kMaxTextFileBytes);

// For files a library opens by name itself: "" when path is a regular file of
// at most maxBytes, otherwise why it will not be read ("not a regular file",
// "larger than 64 MiB", the system's reason it cannot be opened).
std::string whyNotReadable(const std::string& path, uint64_t maxBytes);

} // namespace Kovra
