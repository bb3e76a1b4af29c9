/*
 * Runs the server on two non-blocking sockets, one listening and one for the current player. Each
 * service() call drains the player's bytes into inbox, lets parse() turn complete messages into
 * the public records, then sends from outbox. The message builders only append to outbox, so
 * nothing leaves until service() runs with a player connected, and closing the player discards
 * what is still queued.
 */
#include "tests/support/fake_editor.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <stdexcept>

namespace Kovra::test {

namespace {

constexpr std::size_t kPlayerGreetingBytes = 19;

void putU32(std::vector<uint8_t>& out, uint32_t value)
{
    // Most significant byte first, the order getU32() reads back: 258 becomes 0, 0, 1, 2.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

uint32_t getU32(const uint8_t* at)
{
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

} // namespace

FakeEditor::FakeEditor(uint16_t port)
    : boundPort(port)
{
    listenAgain();
}

FakeEditor::~FakeEditor()
{
    closePlayer();
    stopListening();
}

void FakeEditor::listenAgain()
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    // Lets listenAgain() bind the same port while connections from an earlier round are still
    // winding down in the kernel.
    const int one = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(boundPort);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener, 4) != 0)
        throw std::runtime_error("the fake editor cannot listen on port " + std::to_string(boundPort));
    socklen_t size = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &size);
    // With port 0 the kernel picks a free one. Keeping its number here gives port() a real value
    // and makes a later listenAgain() return to the same port.
    boundPort = ntohs(address.sin_port);
}

void FakeEditor::stopListening()
{
    if (listener >= 0)
        ::close(listener);
    listener = -1;
}

void FakeEditor::closePlayer()
{
    if (player >= 0)
        ::close(player);
    player = -1;
    // Bytes meant for this player must not reach the next one.
    outbox.clear();
}

void FakeEditor::service()
{
    // One player at a time: a second one waits in the backlog until the first is closed. The
    // records are reset here and not in closePlayer(), so a test can still read them after the
    // player has gone.
    if (player < 0 && listener >= 0) {
        player = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (player >= 0) {
            ++connections;
            left = false;
            greeting.clear();
            requests.clear();
            rows.clear();
            junk.clear();
            inbox.clear();
        }
    }
    if (player < 0)
        return;

    uint8_t chunk[4096];
    for (;;) {
        const ssize_t got = ::recv(player, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            inbox.insert(inbox.end(), chunk, chunk + got);
            continue;
        }
        // Zero means the player closed its side, and other errors count as leaving too. What
        // arrived before that is parsed first so the last messages are still recorded. EAGAIN and
        // EINTR just end the reading for this call.
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            parse();
            left = true;
            closePlayer();
            return;
        }
        break;
    }
    parse();

    if (!outbox.empty()) {
        const std::size_t size = trickling ? 1 : outbox.size();
        const ssize_t sent = ::send(player, outbox.data(), size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0)
            outbox.erase(outbox.begin(), outbox.begin() + sent);
    }
}

void FakeEditor::parse()
{
    std::size_t at = 0;
    // The greeting may come in pieces: after 7 bytes, the next call takes at most 12 more and
    // leaves the rest for the message loop.
    if (greeting.size() < kPlayerGreetingBytes) {
        const std::size_t take = std::min(kPlayerGreetingBytes - greeting.size(), inbox.size());
        greeting.append(inbox.begin(), inbox.begin() + std::ptrdiff_t(take));
        at = take;
        // The editor answers at once, ahead of anything a test queued.
        if (greeting.size() == kPlayerGreetingBytes)
            outbox.insert(outbox.begin(), reply.begin(), reply.end());
    }
    while (at < inbox.size()) {
        const uint8_t command = inbox[at];
        // Command 2 carries a four-byte length and then the name. A three-letter name needs 8
        // bytes in all; with 6 received, only 1 of the 3 is there, so the message stays in inbox
        // for the next call.
        if (command == 2 && inbox.size() - at >= 5) {
            const uint32_t length = getU32(&inbox[at + 1]);
            if (inbox.size() - at - 5 < length)
                break;
            requests.emplace_back(inbox.begin() + std::ptrdiff_t(at + 5),
                                  inbox.begin() + std::ptrdiff_t(at + 5 + length));
            at += 5 + length;
        } else if (command == 3 && inbox.size() - at >= 5) {
            rows.push_back(getU32(&inbox[at + 1]));
            at += 5;
        } else if (command == 2 || command == 3) {
            break; // the rest is on its way
        } else {
            // An unknown command has no known length, so the next message cannot be located and
            // everything left goes to junk.
            junk.append(inbox.begin() + std::ptrdiff_t(at), inbox.end());
            at = inbox.size();
        }
    }
    inbox.erase(inbox.begin(), inbox.begin() + std::ptrdiff_t(at));
}

void FakeEditor::send(const std::vector<uint8_t>& bytes)
{
    outbox.insert(outbox.end(), bytes.begin(), bytes.end());
}

void FakeEditor::setKey(uint32_t track, uint32_t row, float value, uint8_t type)
{
    std::vector<uint8_t> bytes{0};
    putU32(bytes, track);
    putU32(bytes, row);
    // The float travels as its bit pattern, so 1.0 is sent as 3F 80 00 00. The whole message is 14
    // bytes.
    putU32(bytes, std::bit_cast<uint32_t>(value));
    bytes.push_back(type);
    send(bytes);
}

void FakeEditor::deleteKey(uint32_t track, uint32_t row)
{
    std::vector<uint8_t> bytes{1};
    putU32(bytes, track);
    putU32(bytes, row);
    send(bytes);
}

void FakeEditor::setRow(uint32_t row)
{
    std::vector<uint8_t> bytes{3};
    putU32(bytes, row);
    send(bytes);
}

void FakeEditor::pause(bool paused)
{
    send({4, uint8_t(paused ? 1 : 0)});
}

void FakeEditor::saveTracks()
{
    send({5});
}

} // namespace Kovra::test
