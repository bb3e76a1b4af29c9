// The editor link's socket on Winsock: non-blocking, as on every platform.
#include "timeline/editor_link.h"

// Winsock's headers go before windows.h, which the project's helpers include.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "engine/core/exceptions.h"
#include "engine/core/win32_text.h"

#include <cstring>

namespace Kovra {

namespace {

// Winsock is started once, on the first use, and stays for the run.
bool winsockStarted()
{
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

SOCKET socketOf(std::intptr_t handle)
{
    return static_cast<SOCKET>(handle);
}

} // namespace

EditorAddress resolveEditorAddress(const std::string& host, uint16_t port)
{
    if (!winsockStarted())
        throw Kexception("Cannot use the network: " + win32::errorText(DWORD(WSAGetLastError())) + ".");
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status != 0 || found == nullptr)
        throw Kexception("Cannot find the editor's host \"" + host + "\": " + win32::errorText(DWORD(status)) + ".");
    EditorAddress result;
    static_assert(sizeof(sockaddr_storage) <= sizeof result.address);
    std::memcpy(result.address.data(), found->ai_addr, found->ai_addrlen);
    result.length = uint32_t(found->ai_addrlen);
    ::freeaddrinfo(found);
    result.text = host + ":" + std::to_string(port);
    return result;
}

bool EditorLink::openSocket()
{
    if (!winsockStarted())
        return false;
    sockaddr_storage target{};
    std::memcpy(&target, address.address.data(), sizeof target);
    // Not inherited by programs we start.
    const SOCKET made = WSASocketW(target.ss_family, SOCK_STREAM, IPPROTO_TCP, nullptr, 0, WSA_FLAG_NO_HANDLE_INHERIT);
    if (made == INVALID_SOCKET)
        return false;
    socketFd = static_cast<std::intptr_t>(made);
    u_long nonBlocking = 1;
    if (::ioctlsocket(made, FIONBIO, &nonBlocking) != 0)
        return false;
    // Small messages go out when written, not gathered for later.
    const BOOL one = TRUE;
    ::setsockopt(made, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return ::connect(made, reinterpret_cast<const sockaddr*>(&target), int(address.length)) == 0 ||
           WSAGetLastError() == WSAEWOULDBLOCK;
}

EditorLink::Connect EditorLink::connectState()
{
    // A connect that failed shows in the exception set, one that worked in the write set.
    fd_set writable;
    fd_set failed;
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    FD_SET(socketOf(socketFd), &writable);
    FD_SET(socketOf(socketFd), &failed);
    timeval now{0, 0};
    if (::select(0, nullptr, &writable, &failed, &now) <= 0)
        return Connect::Pending;
    if (FD_ISSET(socketOf(socketFd), &failed))
        return Connect::Refused;
    int error = 0;
    int size = sizeof error;
    if (::getsockopt(socketOf(socketFd), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &size) != 0 ||
        error != 0)
        return Connect::Refused;
    return Connect::Ready;
}

EditorLink::Io EditorLink::receiveSome(uint8_t* into, std::size_t size, std::size_t& got, std::string& error)
{
    const int read = ::recv(socketOf(socketFd), reinterpret_cast<char*>(into), int(size), 0);
    if (read > 0) {
        got = std::size_t(read);
        return Io::Moved;
    }
    if (read == 0)
        return Io::Closed;
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK)
        return Io::Later;
    error = win32::errorText(DWORD(code));
    return Io::Failed;
}

// A stream sends the greeting as it sends the rest.
EditorLink::Io EditorLink::sendSome(const uint8_t* from, std::size_t size, bool /*greeting*/, std::size_t& sent,
                                    std::string& error)
{
    // Windows raises no signal for a peer that went away: it is an error here.
    const int wrote = ::send(socketOf(socketFd), reinterpret_cast<const char*>(from), int(size), 0);
    if (wrote >= 0) {
        sent = std::size_t(wrote);
        return Io::Moved;
    }
    const int code = WSAGetLastError();
    if (code == WSAEWOULDBLOCK)
        return Io::Later;
    error = win32::errorText(DWORD(code));
    return Io::Failed;
}

void EditorLink::closeSocket()
{
    if (socketFd != -1)
        ::closesocket(socketOf(socketFd));
    socketFd = -1;
}

} // namespace Kovra
