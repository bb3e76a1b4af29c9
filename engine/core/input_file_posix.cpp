/*
 * Opens a path, keeps the descriptor only if it belongs to a regular file, and reads from it in a
 * loop. A failed open leaves just the reason, while a wrong kind of file or a failed read also
 * marks the file refused. The destructor closes what the constructor kept.
 */
#include "engine/core/input_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Kovra {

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
    if (isOpen())
        ::close(static_cast<int>(descriptor));
}

std::size_t InputFile::read(void* into, std::size_t count)
{
    auto* at = static_cast<char*>(into);
    std::size_t done = 0;
    while (isOpen() && done < count) {
        // One call may return less than asked, so the loop goes on until count, the end of the
        // file or an error; EINTR matches no branch below and is retried.
        const ssize_t got = ::read(static_cast<int>(descriptor), at + done, count - done);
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

} // namespace Kovra
