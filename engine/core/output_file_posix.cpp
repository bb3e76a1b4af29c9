#include "engine/core/output_file.h"

#include "engine/core/exceptions.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Kovra {

namespace {

// Writes every byte; the errno of a failure, or 0.
int writeAll(int fd, std::string_view bytes)
{
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += std::size_t(wrote);
    }
    return 0;
}

// Writes every byte and makes it durable; the errno of a failure, or 0.
int writeDurably(int fd, std::string_view bytes)
{
    const int failure = writeAll(fd, bytes);
    if (failure != 0)
        return failure;
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

void replaceFile(const std::string& path, std::string_view bytes)
{
    // Beside the file, so the rename stays on one file system; mkstemp makes
    // the name unique, so two writers never share a temporary file.
    std::string temporary = path + kPartialInfix + "XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        throw Kexception("Cannot write \"" + path + "\": " + std::strerror(errno) + ".");
    struct stat old {};
    int failure = ::fchmod(fd, ::stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : 0644) == 0 ? 0 : errno;
    if (failure == 0)
        failure = writeDurably(fd, bytes);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        throw Kexception("Cannot write \"" + path + "\": " + std::strerror(failure) + ".");
    }
}

void writeFile(const std::string& path, std::string_view bytes)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw Kexception("Cannot write \"" + path + "\": " + std::strerror(errno) + ".");
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    int failure = writeAll(fd, bytes);
    // Some file systems report a full disk only when the file is closed.
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure != 0) {
        if (regular) // a device named as the output is not ours to remove
            ::unlink(path.c_str());
        throw Kexception("Cannot write \"" + path + "\": " + std::strerror(failure) + ".");
    }
}

} // namespace Kovra
