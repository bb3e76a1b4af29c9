// The player's link to a GNU Rocket editor. The editor is a server (TCP for
// the desktop, a WebSocket for a page: the platform's socket file says); the
// player connects, asks for every track the sync device holds (and for each
// track first requested later), and takes the keys the editor sends into those
// tracks. With no editor the show plays from its files and the link retries
// about once a second, quietly. Nothing here waits: the socket is non-blocking,
// half messages are kept for the next frame, and a peer that sends what no
// editor sends is dropped with a WARNING and tried again later.
#pragma once

#include "timeline/editor_protocol.h"
#include "timeline/key_edits.h"

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace Kovra {

class SyncDevice;

// What the editor asks of the player's transport: move picture and sound to a
// row, stop or restart both.
class EditorTransport {
public:
    virtual void editorSetsRow(uint32_t row) = 0;
    virtual void editorPauses(bool paused) = 0;

protected:
    ~EditorTransport() = default;
};

// Where the editor listens, resolved once before the show starts.
struct EditorAddress {
    std::array<unsigned char, 128> address{}; // the platform's socket address, as resolved
    uint32_t length = 0;
    std::string text; // "host:port" for log lines
};

// host is a numeric address or a name; throws Kexception saying why it cannot
// be used. May wait for a name server, so it is called before any frame.
EditorAddress resolveEditorAddress(const std::string& host, uint16_t port);

class EditorLink {
public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        Clock::duration retry = std::chrono::seconds(1);    // between attempts
        Clock::duration patience = std::chrono::seconds(5); // for a connect or a greeting
        // Quiet this long after asking: the tracks not answered yet have no keys in the editor.
        Clock::duration answers = std::chrono::milliseconds(500);
    };

    EditorLink(EditorAddress where, SyncDevice& syncDevice, EditorTransport& playerTransport, Timing linkTiming);
    EditorLink(EditorAddress where, SyncDevice& syncDevice, EditorTransport& playerTransport)
        : EditorLink(std::move(where), syncDevice, playerTransport, Timing{})
    {
    }
    ~EditorLink();

    EditorLink(const EditorLink&) = delete;
    EditorLink& operator=(const EditorLink&) = delete;

    // Once a frame: connects or retries, asks for new tracks, applies what arrived.
    void poll();
    // The player's whole row while it plays: told to the editor when it changes.
    void playingAt(uint32_t row);
    // The player moved on its own (a transport key, a loop): the editor follows now.
    void movedTo(uint32_t row);
    // What the editor's Remote Export does; by default every track is written to
    // its file beside the show's (a page, which cannot, offers them instead).
    void saveTracksWith(std::function<void(SyncDevice&)> save) { saver = std::move(save); }

    bool linked() const { return state == State::Linked; }

private:
    enum class State { Idle, Connecting, Greeting, Linked };

    void startConnecting();
    void finishConnecting();
    void receive();
    void onGreeted();
    void askForNewTracks();
    // The editor answers the requests in order: news of a track (or any other
    // command) means every track asked for before it was answered. A track
    // keeps its file's keys until then, so no frame draws it empty.
    void answeredUpTo(uint32_t track);
    // Takes one message into this frame's work: key edits wait in their
    // track's batch, the rest is applied at once. work grows by what it costs.
    void take(const EditorMessage& message, std::size_t& work);
    // Applies the batched edits, one pass per track.
    void applyEdits();
    void apply(const EditorMessage& message);
    void saveTracks();
    void flush();
    // Closes the connection; a loss of a linked editor is always told, a
    // refusal before that only when tell is set.
    void drop(const std::string& reason, bool tell);

    // The socket itself, one implementation per platform. Each call acts at
    // once, never waiting, and leaves the link's state to the caller. A stream
    // (TCP) moves any number of bytes; a transport of whole messages (a
    // WebSocket) is handed one message of the player's at a time, the greeting
    // marked as the text it sends it as, and says Message where bytes it gives
    // end one of the editor's messages, which must then hold whole commands.
    // Broken: the peer sent what no editor sends (told, as the decoder's refusals are).
    enum class Io { Moved, Message, Later, Closed, Failed, Broken };
    enum class Connect { Pending, Ready, Refused };
    bool openSocket();       // a non-blocking connect begun; false: refused at once
    Connect connectState();  // how the connect begun by openSocket went
    Io receiveSome(uint8_t* into, std::size_t size, std::size_t& got, std::string& error);
    Io sendSome(const uint8_t* from, std::size_t size, bool greeting, std::size_t& sent, std::string& error);
    void closeSocket();

    // One message of the player's, queued until the socket takes it.
    struct Outgoing {
        std::vector<uint8_t> bytes;
        bool greeting = false;
    };
    void queue(std::vector<uint8_t> bytes, bool greeting = false);

    EditorAddress address;
    SyncDevice& device;
    EditorTransport& transport;
    Timing timing;

    State state = State::Idle;
    std::intptr_t socketFd = -1; // the platform's socket (or what stands for one); -1: none
    Clock::time_point nextAttempt{};
    Clock::time_point deadline{};
    EditorDecoder decoder;
    std::deque<Outgoing> outgoing;
    std::size_t outgoingBytes = 0; // in outgoing, less what a stream already took of the first
    std::size_t firstSent = 0;     // bytes of the first message a stream already took
    std::function<void(SyncDevice&)> saver;
    std::deque<EditorMessage> backlog;           // decoded, left for the next frames' work
    std::vector<std::vector<KeyEdit>> edits;     // this frame's key edits, by track
    std::vector<uint32_t> editedTracks;          // the tracks with edits, in first-edit order
    std::vector<std::size_t> lowestChange;       // by track: the first key the batch moves
    std::vector<bool> warnedFull;                // by track: its key limit was told
    uint32_t requested = 0;     // tracks asked for on this connection, in device order
    uint32_t answered = 0;      // tracks below it hold the editor's keys, not their files'
    Clock::time_point lastHeard{}; // the editor's last bytes, or the last request
    int64_t lastRowSent = -1;   // so an unchanged row is not sent again
    std::string lastRefusal;    // said once until an editor links again
};

} // namespace Kovra
