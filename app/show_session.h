// Tumblecrew as every program runs it: the engine started, the production
// built with all its assets, the music started and the end-of-show track open.
#pragma once

#include "app/startup.h"
#include "show/show.h"
#include "timeline/sync.h"

#include <memory>

namespace Kovra {

class ShowSession {
public:
    // Start-up in the entry point's order: the engine (startEngine), the show,
    // the music playing (a caller-set clock only holds its position), then "e".
    explicit ShowSession(const StartOptions& options);

    Drovik::Tumblecrew& show() { return *production; }

    // "e" rounds to 42 at the music's current row: the show is over.
    bool ended() const;
    // Where the show ends itself: the first moment "e" rounds to 42, or the
    // end of the music when it never does.
    double endSeconds() const;

private:
    std::unique_ptr<Drovik::Tumblecrew> production;
    SyncTrack end;
};

} // namespace Kovra
