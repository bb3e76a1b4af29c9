// The editor link's socket on POSIX sockets.
#include "timeline/editor_link.h"

#include "engine/core/exceptions.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Kovra {

// Carries the editor link over a non-blocking TCP stream. The host is looked up once, which may
// block, and every later connection attempt reuses the stored address. An attempt opens a socket,
// then is polled with no wait until it is ready or refused; after that, bytes move through the
// receive and send calls, which report Later where they would otherwise block. All of them share
// socketFd, which is -1 whenever no socket is held.
EditorAddress resolveEditorAddress(const std::string& host, uint16_t port)
{
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0 || found == nullptr)
        throw Kexception("Cannot find the editor's host \"" + host + "\": " + ::gai_strerror(status) + ".");
    EditorAddress result;
    static_assert(sizeof(sockaddr_storage) <= sizeof result.address);
    // Only the first address found is kept, IPv4 or IPv6; later ones in the list are not tried.
    std::memcpy(result.address.data(), found->ai_addr, found->ai_addrlen);
    result.length = uint32_t(found->ai_addrlen);
    ::freeaddrinfo(found);
    result.text = host + ":" + std::to_string(port);
    return result;
}

bool EditorLink::openSocket()
{
    sockaddr_storage target{};
    std::memcpy(&target, address.address.data(), sizeof target);
    const int fd = ::socket(target.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    socketFd = fd;
    // Small messages go out when written, not gathered for later.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // EINPROGRESS is the usual result of a non-blocking connect. On any other error socketFd stays
    // set, and the caller's drop() closes it.
    return ::connect(fd, reinterpret_cast<const sockaddr*>(&target), socklen_t(address.length)) == 0 ||
           errno == EINPROGRESS;
}

EditorLink::Connect EditorLink::connectState()
{
    pollfd waiting{int(socketFd), POLLOUT, 0};
    if (::poll(&waiting, 1, 0) <= 0)
        return Connect::Pending;
    int error = 0;
    socklen_t size = sizeof error;
    // A failed connect also makes the socket writable, so only SO_ERROR tells failure from
    // success.
    if (::getsockopt(int(socketFd), SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0)
        return Connect::Refused;
    return Connect::Ready;
}

EditorLink::Io EditorLink::receiveSome(uint8_t* into, std::size_t size, std::size_t& got, std::string& error)
{
    for (;;) {
        const ssize_t read = ::recv(int(socketFd), into, size, MSG_DONTWAIT);
        if (read > 0) {
            got = std::size_t(read);
            return Io::Moved;
        }
        // The buffer is never empty, so zero bytes means the editor ended the stream.
        if (read == 0)
            return Io::Closed;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::Later;
        error = std::strerror(errno);
        return Io::Failed;
    }
}

// A stream sends the greeting as it sends the rest.
EditorLink::Io EditorLink::sendSome(const uint8_t* from, std::size_t size, bool /*greeting*/, std::size_t& sent,
                                    std::string& error)
{
    for (;;) {
        // MSG_NOSIGNAL: a peer that went away is an error here, never a SIGPIPE.
        const ssize_t wrote = ::send(int(socketFd), from, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote >= 0) {
            // May be less than size: if 4 of 10 bytes go, flush() offers the other 6 next.
            sent = std::size_t(wrote);
            return Io::Moved;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return Io::Later;
        error = std::strerror(errno);
        return Io::Failed;
    }
}

void EditorLink::closeSocket()
{
    if (socketFd != -1)
        ::close(int(socketFd));
    // Reset so that a second call, as from the destructor after a drop, closes nothing.
    socketFd = -1;
}

} // namespace Kovra
