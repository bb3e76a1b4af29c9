// A stand-in for the GNU Rocket editor: a TCP server on 127.0.0.1 that greets a
// player, records what the player says (greeting, track requests, rows) and
// sends whatever a test scripts, well-formed or not. Nothing waits: service()
// does what can be done now, so a test can turn it and the player in one loop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Kovra::test {

class FakeEditor {
public:
    // Listens on an ephemeral port (or on port, when given and free).
    explicit FakeEditor(uint16_t port = 0);
    ~FakeEditor();
    FakeEditor(const FakeEditor&) = delete;
    FakeEditor& operator=(const FakeEditor&) = delete;

    uint16_t port() const { return boundPort; }

    // Accepts a waiting player, reads what it sent, answers its greeting with
    // reply and sends what is queued.
    void service();
    bool hasPlayer() const { return player >= 0; }
    // The player closed its side (or reset it).
    bool playerLeft() const { return left; }

    // Sent on the next service(): the raw bytes, or one message of the editor's.
    void send(const std::vector<uint8_t>& bytes);
    void setKey(uint32_t track, uint32_t row, float value, uint8_t type);
    void deleteKey(uint32_t track, uint32_t row);
    void setRow(uint32_t row);
    void pause(bool paused);
    void saveTracks();
    // Bytes go out one per service() call instead of all at once.
    void trickle(bool oneAtATime) { trickling = oneAtATime; }

    // Drops the player (the editor quitting) and optionally stops listening.
    void closePlayer();
    void stopListening();
    void listenAgain();

    // What the player said on the current connection.
    std::string greeting;               // the first 19 bytes
    std::vector<std::string> requests;  // track names, in order
    std::vector<uint32_t> rows;         // SET_ROW values, in order
    std::string junk;                   // anything else the player sent (should stay empty)
    int connections = 0;                // players accepted so far
    std::string reply = "hello, demo!"; // the answer to a greeting; empty: none

private:
    void parse();

    uint16_t boundPort = 0;
    int listener = -1;
    int player = -1;
    bool left = false;
    bool trickling = false;
    std::vector<uint8_t> inbox;
    std::vector<uint8_t> outbox;
};

} // namespace Kovra::test
