// The GNU Rocket editor's wire format, player side, without any socket: bytes
// from the editor become messages, and what the player says becomes bytes.
// Integers are big-endian u32; a float travels as its IEEE-754 single bits.
//
// The decoder takes the bytes as they arrive, in pieces of any size: a message
// cut anywhere waits for its rest. Anything no editor sends (a wrong greeting,
// an unknown command, a key type of 4 or more, a value that is no finite
// number, a track never asked for, a row beyond the player's rows) fails the decoder for good: the connection is not
// to be trusted after it.
#pragma once

#include "timeline/sync.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Kovra {

enum class EditorCommand : uint8_t { SetKey = 0, DeleteKey = 1, GetTrack = 2, SetRow = 3, Pause = 4, SaveTracks = 5 };

inline constexpr std::string_view kPlayerGreeting = "hello, synctracker!";
inline constexpr std::string_view kEditorGreeting = "hello, demo!";

// One message from the editor. Only the fields of its command mean anything.
struct EditorMessage {
    EditorCommand command = EditorCommand::SetRow;
    uint32_t track = 0; // SetKey, DeleteKey: position in this connection's requests
    SyncKey key;        // SetKey: row, value, type; DeleteKey: row
    uint32_t row = 0;   // SetRow
    bool paused = false; // Pause
};

class EditorDecoder {
public:
    // Decodes what bytes complete; appends each whole message to out. knownTracks
    // is how many tracks were asked for on this connection so far. Returns false
    // once the stream holds something no editor sends; error() then says what.
    bool feed(const uint8_t* bytes, std::size_t size, uint32_t knownTracks, std::vector<EditorMessage>& out);

    bool greeted() const { return greetingDone; }
    // Part of a message (or of the greeting) is waiting for its rest.
    bool midMessage() const { return !pending.empty(); }
    bool failed() const { return !problem.empty(); }
    const std::string& error() const { return problem; }

private:
    // Decodes the message that starts at bytes; returns its size, or 0 when it
    // is not whole yet (or is bad: problem is then set).
    std::size_t decodeOne(const uint8_t* bytes, std::size_t size, uint32_t knownTracks,
                          std::vector<EditorMessage>& out);

    std::vector<uint8_t> pending; // the start of a message whose rest has not come
    bool greetingDone = false;
    std::string problem;
};

// What the player sends: the greeting, a request for a track's keys, its row.
void appendPlayerGreeting(std::vector<uint8_t>& out);
void appendGetTrack(std::vector<uint8_t>& out, std::string_view name);
void appendSetRow(std::vector<uint8_t>& out, uint32_t row);

} // namespace Kovra
