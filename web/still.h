// A still for tests and links: the frames the capture tool renders for
// `--from FROM --fps FPS --stills-at AT --size SIZE`, its warm-up and then from
// FROM at FPS a second up to the first at or after AT, drawn silently (a
// caller-set clock over the decoded soundtrack) into the window, the last one
// left there. Without FROM (empty), the span starts at AT: the warm-up and
// the one frame.
#pragma once

#include <string>

namespace Kovra::web {

// The texts as the capture tool takes them (seconds, or rows as "512r").
// Returns 0; throws OptionError (bad texts), Kexception (a time no frame
// reaches) or what start-up throws.
int renderStill(const std::string& at, const std::string& from, const std::string& fps, const std::string& size);

} // namespace Kovra::web
