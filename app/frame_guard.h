// The live build's frames: an author's key can make a frame throw (a field of
// view of 0, say). Such a frame is reported once per distinct message and
// leaves the framebuffer stack and the GL state as a finished frame does, so
// the show keeps drawing once the key is fixed.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace Kovra {

class FrameGuard {
public:
    // Runs frame; returns false when it threw. Whatever it threw (a Kexception,
    // the bare texts and integers of the older loaders, anything) is logged as
    // one WARNING the first time its message is seen.
    bool run(const std::function<void()>& frame);

private:
    std::set<std::string> told;
};

} // namespace Kovra
