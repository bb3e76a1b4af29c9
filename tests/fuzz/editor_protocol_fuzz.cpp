// libFuzzer harness for the editor's wire format as the player decodes it. The
// first byte is how many tracks were asked for, the second the size of the
// pieces the rest arrives in; whatever arrives, decoding must not fault, and
// pieces of any size must give the same messages and verdict as one piece.
#include "timeline/editor_protocol.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool same(const Kovra::EditorMessage& a, const Kovra::EditorMessage& b)
{
    return a.command == b.command && a.track == b.track && a.key.row == b.key.row &&
           std::memcmp(&a.key.value, &b.key.value, sizeof a.key.value) == 0 && a.key.type == b.key.type &&
           a.row == b.row && a.paused == b.paused;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const uint32_t knownTracks = data[0];
    const std::size_t piece = data[1] == 0 ? 1 : data[1];
    data += 2;
    size -= 2;

    Kovra::EditorDecoder whole;
    std::vector<Kovra::EditorMessage> expected;
    const bool wholeFine = whole.feed(data, size, knownTracks, expected);

    Kovra::EditorDecoder pieces;
    std::vector<Kovra::EditorMessage> got;
    bool piecesFine = true;
    for (std::size_t at = 0; at < size && piecesFine; at += piece)
        piecesFine = pieces.feed(data + at, std::min(piece, size - at), knownTracks, got);

    if (wholeFine != piecesFine || expected.size() != got.size())
        __builtin_trap();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (!same(expected[i], got[i]))
            __builtin_trap();
    for (const Kovra::EditorMessage& message : got)
        if (message.key.type > 3 || message.key.row < 0 ||
            ((message.command == Kovra::EditorCommand::SetKey || message.command == Kovra::EditorCommand::DeleteKey) &&
             message.track >= knownTracks))
            __builtin_trap();
    return 0;
}
