#pragma once

#include "timeline/decoded_sound.h"

#include <memory>
#include <string>

namespace Kovra {

// Decodes the whole MP3 at path to 44100 Hz stereo float, gapless (encoder
// delay and padding removed) after a full scan, so that positions and the
// length are exact to the frame. Null when the file cannot be opened or holds
// no decodable sound; reason then says why.
std::unique_ptr<DecodedSound> decodeMp3(const char* path, std::string& reason);

// The same decode in two steps, so that a caller learns early whether the
// file holds sound at all: open reads the file's frame index and decodes the
// first second; then finish decodes the rest now, or fillWhileRead returns the
// sound at once, its full length known, with a thread of its own decoding the
// rest (see DecodedSound). A failure gives null and a reason; a failure of
// the background decode is logged as a WARNING and leaves silence from there.
class Mp3Decoding {
public:
    static std::unique_ptr<Mp3Decoding> open(const char* path, std::string& reason);
    static std::unique_ptr<DecodedSound> finish(std::unique_ptr<Mp3Decoding> decoding, std::string& reason);
    static std::unique_ptr<DecodedSound> fillWhileRead(std::unique_ptr<Mp3Decoding> decoding, std::string& reason);

    ~Mp3Decoding();
    Mp3Decoding(const Mp3Decoding&) = delete;
    Mp3Decoding& operator=(const Mp3Decoding&) = delete;

    struct State;

private:
    explicit Mp3Decoding(std::unique_ptr<State> state);
    std::unique_ptr<State> state;
};

} // namespace Kovra
