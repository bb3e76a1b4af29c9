#include "timeline/editor_link.h"

#include "engine/exceptions.h"
#include "engine/log.h"
#include "timeline/sync.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Kovra {

namespace {

// A peer that stops reading is dropped before what waits for it grows without end.
constexpr std::size_t kMostUnsent = 1 << 20;
// What one frame reads at most, so a flood cannot hold a frame.
constexpr std::size_t kMostReadPerPoll = 1 << 20;

} // namespace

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
    std::memcpy(&result.address, found->ai_addr, found->ai_addrlen);
    result.length = found->ai_addrlen;
    ::freeaddrinfo(found);
    result.text = host + ":" + std::to_string(port);
    return result;
}

EditorLink::EditorLink(EditorAddress where, SyncDevice& syncDevice, EditorTransport& playerTransport,
                       Timing linkTiming)
    : address(std::move(where))
    , device(syncDevice)
    , transport(playerTransport)
    , timing(linkTiming)
{
}

EditorLink::~EditorLink()
{
    if (socketFd >= 0)
        ::close(socketFd);
}

void EditorLink::poll()
{
    const Clock::time_point now = Clock::now();
    switch (state) {
    case State::Idle:
        if (now >= nextAttempt)
            startConnecting();
        break;
    case State::Connecting:
        finishConnecting();
        if (state == State::Connecting && now >= deadline)
            drop("no answer", false);
        break;
    case State::Greeting:
        receive();
        if (state == State::Greeting && now >= deadline)
            drop("no editor's greeting came", true);
        break;
    case State::Linked:
        askForNewTracks();
        receive();
        break;
    }
    flush();
}

void EditorLink::playingAt(uint32_t row)
{
    if (state != State::Linked || int64_t(row) == lastRowSent)
        return;
    appendSetRow(outgoing, row);
    lastRowSent = row;
    flush();
}

void EditorLink::movedTo(uint32_t row)
{
    if (state != State::Linked)
        return;
    appendSetRow(outgoing, row);
    lastRowSent = row;
    flush();
}

void EditorLink::startConnecting()
{
    nextAttempt = Clock::now() + timing.retry;
    // SOCK_NONBLOCK: the connect below returns at once and finishes in a later frame.
    socketFd = ::socket(address.address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (socketFd < 0)
        return;
    // Small messages go out when written, not gathered for later.
    const int one = 1;
    ::setsockopt(socketFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    if (::connect(socketFd, reinterpret_cast<const sockaddr*>(&address.address), address.length) != 0 &&
        errno != EINPROGRESS) {
        drop("refused", false);
        return;
    }
    state = State::Connecting;
    deadline = Clock::now() + timing.patience;
    finishConnecting();
}

void EditorLink::finishConnecting()
{
    pollfd waiting{socketFd, POLLOUT, 0};
    if (::poll(&waiting, 1, 0) <= 0)
        return; // still on its way
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(socketFd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
        drop("refused", false);
        return;
    }
    decoder = EditorDecoder();
    outgoing.clear();
    appendPlayerGreeting(outgoing);
    state = State::Greeting;
    deadline = Clock::now() + timing.patience;
}

void EditorLink::receive()
{
    uint8_t chunk[16384];
    std::vector<EditorMessage> messages;
    for (std::size_t taken = 0; taken < kMostReadPerPoll;) {
        const ssize_t got = ::recv(socketFd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (got <= 0) {
            drop(got == 0 ? "it closed the connection" : std::strerror(errno), false);
            return;
        }
        taken += std::size_t(got);

        const bool wasGreeted = decoder.greeted();
        messages.clear();
        const bool fine = decoder.feed(chunk, std::size_t(got), requested, messages);
        if (!wasGreeted && decoder.greeted())
            onGreeted();
        for (const EditorMessage& message : messages)
            apply(message);
        if (!fine) {
            drop(decoder.error(), true);
            return;
        }
    }
}

void EditorLink::onGreeted()
{
    state = State::Linked;
    lastRefusal.clear();
    requested = 0;
    lastRowSent = -1;
    Log::instance().debug("Connected to the editor at %s.", address.text.c_str());
    askForNewTracks();
}

void EditorLink::askForNewTracks()
{
    // The editor's keys replace the files' keys, from the moment each track is asked for.
    for (; requested < device.trackCount(); ++requested) {
        SyncTrackData& track = device.track(requested);
        track.keys.clear();
        appendGetTrack(outgoing, track.name);
    }
}

void EditorLink::apply(const EditorMessage& message)
{
    switch (message.command) {
    case EditorCommand::SetKey:
        setKey(device.track(message.track), message.key);
        break;
    case EditorCommand::DeleteKey:
        deleteKey(device.track(message.track), message.key.row);
        break;
    case EditorCommand::SetRow:
        // The editor knows its own row: it is not sent back.
        lastRowSent = message.row;
        transport.editorSetsRow(message.row);
        break;
    case EditorCommand::Pause:
        transport.editorPauses(message.paused);
        break;
    case EditorCommand::SaveTracks:
        saveTracks();
        break;
    case EditorCommand::GetTrack:
        break; // never decoded: only the player asks for tracks
    }
}

void EditorLink::saveTracks()
{
    int written = 0;
    int failed = 0;
    std::string firstFailure;
    for (std::size_t i = 0; i < device.trackCount(); ++i) {
        const SyncTrackData& track = device.track(i);
        try {
            written += writeTrackFile(device.basePath(), track.name, track.keys) ? 1 : 0;
        } catch (const Kexception& failure) {
            if (failed++ == 0)
                firstFailure = failure.what();
        }
    }
    // A folder that cannot be written fails every track the same way: said once.
    if (failed > 0)
        Log::instance().warning("%d of %zu tracks not saved. %s", failed, device.trackCount(), firstFailure.c_str());
    Log::instance().debug("Saved the tracks: %d of %zu files changed.", written, device.trackCount());
}

void EditorLink::flush()
{
    if (socketFd < 0 || (state != State::Greeting && state != State::Linked))
        return;
    std::size_t sent = 0;
    while (sent < outgoing.size()) {
        // MSG_NOSIGNAL: a peer that went away is an error here, never a SIGPIPE.
        const ssize_t wrote = ::send(socketFd, outgoing.data() + sent, outgoing.size() - sent,
                                     MSG_NOSIGNAL | MSG_DONTWAIT);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        if (wrote < 0) {
            drop(std::strerror(errno), false);
            return;
        }
        sent += std::size_t(wrote);
    }
    outgoing.erase(outgoing.begin(), outgoing.begin() + std::ptrdiff_t(sent));
    if (outgoing.size() > kMostUnsent)
        drop("it stopped reading", true);
}

void EditorLink::drop(const std::string& reason, bool tell)
{
    if (state == State::Linked) {
        Log::instance().warning("Lost the editor at %s: %s. Playing on with the keys it sent.",
                                address.text.c_str(), reason.c_str());
    } else if (tell && reason != lastRefusal) {
        // Something that is no editor may sit on the port: say so once, not every second.
        Log::instance().warning("Dropped %s: %s.", address.text.c_str(), reason.c_str());
        lastRefusal = reason;
    }
    if (socketFd >= 0)
        ::close(socketFd);
    socketFd = -1;
    state = State::Idle;
    outgoing.clear();
    requested = 0;
    // Retry a second after the last attempt began, or after the loss.
    if (nextAttempt < Clock::now())
        nextAttempt = Clock::now() + timing.retry;
}

} // namespace Kovra
