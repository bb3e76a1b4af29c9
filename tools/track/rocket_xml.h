// The GNU Rocket editor's XML document <-> our timeline, so that authors can
// edit in the real editor and keep the text timeline as the source of truth:
//
//   <sync rows="5120"><tracks><track name="camx">
//     <key row="0" value="1.5" interpolation="1"/>
//   </track></tracks><bookmarks/></sync>
#pragma once

#include "tools/track/timeline_text.h"

#include <string>

namespace Kovra::tracktool {

// Throws TimelineError with the reason when the document is not one the editor writes.
Timeline parseRocketDocument(const std::string& xml);
// rows: the document's length in rows (the editor's "rows" attribute).
std::string formatRocketDocument(const Timeline& timeline, int rows);

} // namespace Kovra::tracktool
