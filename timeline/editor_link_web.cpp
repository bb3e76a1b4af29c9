// The editor link's socket in a browser: the editor's WebSocket. A page cannot
// open a TCP connection; the editor serves the same commands on a WebSocket,
// one binary message a command, with the player's greeting sent as text.
//
// The browser's WebSocket lives on the page's thread (where the show's frames
// run too) and reports by events between frames: the small bridge below keeps
// what they report per socket, and the link takes it from there as it would
// take it from a socket's buffers, never waiting.
#include "timeline/editor_link.h"

#include "engine/core/exceptions.h"

#include <emscripten.h>

#include <algorithm>
#include <cctype>

namespace Kovra {

namespace {

// Opens ws://place/ and returns its number, or 0 when the browser refuses the address.
EM_JS(int, editorSocketOpen, (const char* place), {
    const sockets = Module.kovraEditorSockets = Module.kovraEditorSockets || { next: 1, open: new Map() };
    let socket;
    try {
        socket = new WebSocket('ws://' + UTF8ToString(place) + '/');
    } catch (error) {
        return 0;
    }
    socket.binaryType = 'arraybuffer';
    const id = sockets.next++;
    // state: 0 connecting, 1 open, 2 closed; messages wait in arrival order.
    const entry = { socket: socket, state: 0, opened: false, failed: false, messages: [], offset: 0 };
    socket.onopen = () => { entry.state = 1; entry.opened = true; };
    socket.onerror = () => { entry.failed = true; };
    socket.onclose = () => { entry.state = 2; };
    socket.onmessage = (event) => {
        entry.messages.push(typeof event.data === 'string' ? null : new Uint8Array(event.data));
    };
    sockets.open.set(id, entry);
    return id;
});

// 0 still connecting, 1 open, 2 refused (closed or failed before it opened).
EM_JS(int, editorSocketConnectState, (int id), {
    const entry = Module.kovraEditorSockets.open.get(id);
    if (!entry)
        return 2;
    if (entry.opened)
        return 1;
    return entry.state === 0 && !entry.failed ? 0 : 2;
});

// Copies up to size bytes of the first message waiting to into. Returns the
// count, its sign saying whether they end that message (negative: they do);
// 0 nothing yet; or one of the codes below, when nothing was copied.
EM_JS(int, editorSocketReceive, (int id, unsigned char* into, int size), {
    const kClosed = -0x40000000, kFailed = -0x40000001, kText = -0x40000002;
    const entry = Module.kovraEditorSockets.open.get(id);
    if (!entry)
        return kFailed;
    // An empty message holds nothing to end: it is passed over.
    while (entry.messages.length > 0 && entry.messages[0] !== null && entry.messages[0].length === 0)
        entry.messages.shift();
    if (entry.messages.length === 0) {
        if (entry.state !== 2)
            return 0;
        return entry.failed ? kFailed : kClosed;
    }
    const message = entry.messages[0];
    if (message === null)
        return kText;
    const count = Math.min(size, message.length - entry.offset);
    HEAPU8.set(message.subarray(entry.offset, entry.offset + count), into);
    entry.offset += count;
    if (entry.offset < message.length)
        return count;
    entry.messages.shift();
    entry.offset = 0;
    return -count;
});

// Sends one message: 0 sent, 1 the browser holds too much unsent already, 2 not open.
EM_JS(int, editorSocketSend, (int id, const unsigned char* from, int size, int text, int mostBuffered), {
    const entry = Module.kovraEditorSockets.open.get(id);
    if (!entry || entry.state !== 1)
        return 2;
    if (entry.socket.bufferedAmount > mostBuffered)
        return 1;
    const bytes = HEAPU8.slice(from, from + size);
    entry.socket.send(text ? new TextDecoder().decode(bytes) : bytes);
    return 0;
});

EM_JS(void, editorSocketClose, (int id), {
    const entry = Module.kovraEditorSockets.open.get(id);
    if (!entry)
        return;
    const socket = entry.socket;
    socket.onopen = socket.onerror = socket.onclose = socket.onmessage = null;
    socket.close();
    Module.kovraEditorSockets.open.delete(id);
});

constexpr int kClosed = -0x40000000;
constexpr int kFailed = -0x40000001;
constexpr int kText = -0x40000002;
// What the browser may hold unsent before the link keeps messages itself (and
// drops an editor that stops reading, as it does on a stream).
constexpr int kMostBuffered = 1 << 16;

// A host the address may carry as it is: a name or IPv4 address, or an IPv6 address in brackets.
bool plainHost(const std::string& host)
{
    if (host.size() > 2 && host.front() == '[' && host.back() == ']')
        return std::all_of(host.begin() + 1, host.end() - 1,
                           [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) || c == ':' || c == '.'; });
    return !host.empty() && host.size() <= 253 && std::all_of(host.begin(), host.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-';
    });
}

} // namespace

EditorAddress resolveEditorAddress(const std::string& host, uint16_t port)
{
    // The browser resolves names itself; the address only has to be one it can take as written.
    const std::string written = host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
    if (!plainHost(written) || port == 0)
        throw Kexception("The editor's address \"" + host + ":" + std::to_string(port) +
                         "\" is no host and port a page can connect to.");
    EditorAddress result;
    result.text = written + ":" + std::to_string(port);
    return result;
}

bool EditorLink::openSocket()
{
    const int id = editorSocketOpen(address.text.c_str());
    if (id == 0)
        return false;
    socketFd = id;
    return true;
}

EditorLink::Connect EditorLink::connectState()
{
    switch (editorSocketConnectState(int(socketFd))) {
    case 0:
        return Connect::Pending;
    case 1:
        return Connect::Ready;
    default:
        return Connect::Refused;
    }
}

EditorLink::Io EditorLink::receiveSome(uint8_t* into, std::size_t size, std::size_t& got, std::string& error)
{
    const int result = editorSocketReceive(int(socketFd), into, int(std::min<std::size_t>(size, 1 << 20)));
    switch (result) {
    case 0:
        return Io::Later;
    case kClosed:
        return Io::Closed;
    case kFailed:
        error = "the connection failed";
        return Io::Failed;
    case kText:
        error = "it sent a text message, where an editor sends binary ones";
        return Io::Broken;
    default:
        got = std::size_t(result < 0 ? -result : result);
        return result < 0 ? Io::Message : Io::Moved;
    }
}

EditorLink::Io EditorLink::sendSome(const uint8_t* from, std::size_t size, bool greeting, std::size_t& sent,
                                    std::string& error)
{
    switch (editorSocketSend(int(socketFd), from, int(size), greeting ? 1 : 0, kMostBuffered)) {
    case 0:
        sent = size; // a message goes whole
        return Io::Moved;
    case 1:
        return Io::Later;
    default:
        error = "the connection is closed";
        return Io::Failed;
    }
}

void EditorLink::closeSocket()
{
    if (socketFd != -1)
        editorSocketClose(int(socketFd));
    socketFd = -1;
}

} // namespace Kovra
