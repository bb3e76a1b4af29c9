// Writing track files for the tools and the live editor link: the bytes go
// to a temporary file beside the track, which is renamed over it, and only
// when they differ from what the file holds, so an unchanged track keeps its
// file untouched and a failed write never leaves half a track behind.
#include "timeline/sync.h"

#include "engine/exceptions.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace Kovra {

namespace {

// Whether the file at path holds exactly these bytes. Reads one byte more than
// them at most: a longer file differs whatever it holds.
bool fileHolds(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return false;
    std::vector<uint8_t> held(bytes.size() + 1);
    const size_t got = std::fread(held.data(), 1, held.size(), file.get());
    return got == bytes.size() && std::equal(bytes.begin(), bytes.end(), held.begin());
}

// Writes every byte and makes it durable; the errno of a failure, or 0.
int writeDurably(int fd, const std::vector<uint8_t>& bytes)
{
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0)
            return wrote < 0 ? errno : EIO;
        done += size_t(wrote);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

} // namespace

bool writeTrackFile(const std::string& basePath, const std::string& name, const std::vector<SyncKey>& keys)
{
    // The name becomes part of a path: it must stay one plain file name.
    if (name.empty() || name == "." || name == ".." || name.find_first_of("/\\") != std::string::npos)
        throw Kexception("The track name \"" + name + "\" cannot be a file name.");

    const std::string path = basePath + "_" + name + ".track";
    const std::vector<uint8_t> bytes = encodeTrackFile(keys);
    if (fileHolds(path, bytes))
        return false;

    // Beside the file, so the rename stays on one file system; the process id
    // keeps two writers of the same track apart.
    const std::string temporary = path + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0)
        throw Kexception("Cannot write \"" + temporary + "\": " + std::strerror(errno) + ".");
    int failure = writeDurably(fd, bytes);
    if (::close(fd) != 0 && failure == 0)
        failure = errno;
    if (failure == 0 && std::rename(temporary.c_str(), path.c_str()) != 0)
        failure = errno;
    if (failure != 0) {
        ::unlink(temporary.c_str());
        throw Kexception("Cannot write \"" + path + "\": " + std::strerror(failure) + ".");
    }
    return true;
}

} // namespace Kovra
