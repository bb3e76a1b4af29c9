// Joins the parts of a split capture into one video with the span's
// soundtrack, after checking that they are the whole span, once, in order.
#pragma once

#include <string>
#include <vector>

namespace Kovra::capture {

struct PartInfo;

// What one part file says of itself, read with ffprobe, and checked against
// what the file holds (a part cut short is refused). Throws CaptureError.
PartInfo probePart(const std::string& file, const std::string& scratchFolder);

// Writes out (.mp4) from the parts, the soundtrack cut once for the whole
// span, encoded as --encode says. Throws CaptureError; out appears only when
// everything went well.
void joinParts(const std::vector<std::string>& parts, const std::string& out, const std::string& soundtrack,
               bool shareable);

} // namespace Kovra::capture
