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

} // namespace Kovra
