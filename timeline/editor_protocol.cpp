/*
 * Turns the bytes an editor sends into messages and writes the player's own messages as bytes.
 * Received bytes gather in a buffer that must first match the greeting; then messages are cut from
 * its front one by one until the rest is too short. The first bad input sets the error text, which
 * also serves as the failed state, so decoding stops there and later calls are refused. The
 * writing functions keep no state and append to the caller's buffer.
 */
#include "timeline/editor_protocol.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

namespace Kovra {

namespace {

// Whole sizes, command byte included.
constexpr std::size_t kSetKeyBytes = 14;   // track, row, value bits, type
constexpr std::size_t kDeleteKeyBytes = 9; // track, row
constexpr std::size_t kSetRowBytes = 5;    // row
constexpr std::size_t kPauseBytes = 2;     // flag
constexpr std::size_t kSaveTracksBytes = 1;

uint32_t readU32(const uint8_t* at)
{
    // Each byte is widened before its shift, since a byte of 128 or more moved up 24 bits would
    // not fit a signed int. Bytes 0, 0, 1, 2 give 258.
    return uint32_t(at[0]) << 24 | uint32_t(at[1]) << 16 | uint32_t(at[2]) << 8 | uint32_t(at[3]);
}

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    // The counter must be signed: the loop ends when it drops from 0 to -8.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

} // namespace

bool EditorDecoder::feed(const uint8_t* bytes, std::size_t size, uint32_t knownTracks,
                         std::vector<EditorMessage>& out)
{
    if (failed())
        return false;
    pending.insert(pending.end(), bytes, bytes + size);

    std::size_t used = 0;
    if (!greetingDone) {
        // Comparing just what has arrived refuses a wrong greeting at its first differing byte,
        // without waiting for all 12.
        const std::size_t have = std::min(pending.size(), kEditorGreeting.size());
        if (have > 0 && std::memcmp(pending.data(), kEditorGreeting.data(), have) != 0) {
            problem = "its greeting is not an editor's";
            return false;
        }
        // The partial greeting stays in the buffer, so the next call compares it again from its
        // start.
        if (have < kEditorGreeting.size())
            return true;
        greetingDone = true;
        used = kEditorGreeting.size();
    }
    while (used < pending.size()) {
        const std::size_t taken = decodeOne(pending.data() + used, pending.size() - used, knownTracks, out);
        // Must come before the test for 0, which a bad message returns as well as an unfinished
        // one. Messages decoded before the bad one remain in out.
        if (failed())
            return false;
        if (taken == 0)
            break;
        used += taken;
    }
    // Only the unfinished tail stays: never more than one message's bytes.
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used));
    return true;
}

std::size_t EditorDecoder::decodeOne(const uint8_t* bytes, std::size_t size, uint32_t knownTracks,
                                     std::vector<EditorMessage>& out)
{
    EditorMessage message;
    const uint8_t command = bytes[0];
    // The track and the row of a key, checked before anything is taken from them.
    const auto keyPlace = [&]() {
        // Reads up to byte 8, so callers check the size first. A bad place sets the error but does
        // not return; the check after the switch drops the message.
        message.track = readU32(bytes + 1);
        const uint32_t row = readU32(bytes + 5);
        if (message.track >= knownTracks)
            problem = "track " + std::to_string(message.track) + " was never asked for (" +
                      std::to_string(knownTracks) + " were)";
        else if (row > uint32_t(std::numeric_limits<int32_t>::max()))
            problem = "row " + std::to_string(row) + " is out of range";
        message.key.row = int32_t(row);
    };

    std::size_t whole = 0;
    switch (command) {
    case uint8_t(EditorCommand::SetKey):
        // The size is stored while it is tested, so the same number is returned as consumed: of 20
        // bytes, 14 are taken and 6 stay for the next round.
        if (size < (whole = kSetKeyBytes))
            return 0;
        message.command = EditorCommand::SetKey;
        keyPlace();
        message.key.value = std::bit_cast<float>(readU32(bytes + 9));
        message.key.type = bytes[13];
        if (message.key.type > int32_t(SyncKeyType::Ramp))
            problem = "key type " + std::to_string(message.key.type) + " is unknown";
        // No editor's document holds one, and a track that reads NaN poisons every frame it touches.
        else if (!std::isfinite(message.key.value))
            problem = "key value " + std::to_string(message.key.value) + " is not a finite number";
        break;
    case uint8_t(EditorCommand::DeleteKey):
        if (size < (whole = kDeleteKeyBytes))
            return 0;
        message.command = EditorCommand::DeleteKey;
        keyPlace();
        break;
    case uint8_t(EditorCommand::SetRow):
        if (size < (whole = kSetRowBytes))
            return 0;
        message.command = EditorCommand::SetRow;
        message.row = readU32(bytes + 1);
        break;
    case uint8_t(EditorCommand::Pause):
        if (size < (whole = kPauseBytes))
            return 0;
        message.command = EditorCommand::Pause;
        message.paused = bytes[1] != 0;
        break;
    case uint8_t(EditorCommand::SaveTracks):
        whole = kSaveTracksBytes;
        message.command = EditorCommand::SaveTracks;
        break;
    default: // GET_TRACK included: only the player asks for tracks
        problem = "command " + std::to_string(command) + " is unknown";
        // An unknown command has no known size, so the stream cannot be picked up again after it.
        return 0;
    }
    if (failed())
        return 0;
    out.push_back(message);
    return whole;
}

void appendPlayerGreeting(std::vector<uint8_t>& out)
{
    out.insert(out.end(), kPlayerGreeting.begin(), kPlayerGreeting.end());
}

void appendGetTrack(std::vector<uint8_t>& out, std::string_view name)
{
    // A request for "e" is six bytes: 2, then 0, 0, 0, 1, then the letter.
    out.push_back(uint8_t(EditorCommand::GetTrack));
    appendU32(out, uint32_t(name.size()));
    out.insert(out.end(), name.begin(), name.end());
}

void appendSetRow(std::vector<uint8_t>& out, uint32_t row)
{
    out.push_back(uint8_t(EditorCommand::SetRow));
    appendU32(out, row);
}

} // namespace Kovra
