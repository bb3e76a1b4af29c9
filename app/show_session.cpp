#include "app/show_session.h"

#include "engine/core/log.h"
#include "timeline/end_of_show.h"
#include "timeline/music.h"

namespace Kovra {

namespace {

std::unique_ptr<Drovik::Tumblecrew> startShow(StartOptions options)
{
    options.prefetch = &Drovik::Tumblecrew::prefetch;
    startEngine(options);
    auto show = std::make_unique<Drovik::Tumblecrew>();
    Music::instance().play();
    endStartUp();
    return show;
}

} // namespace

ShowSession::ShowSession(const StartOptions& options)
    : production(startShow(options))
    , end(kEndOfShowTrack)
{
    // Without keys the end track reads 0 and never ends the show: not a
    // failure, but worth a word, since the run then ends only by the window
    // (a capture, at the soundtrack's end).
    if (end.data().keys.empty())
        Log::instance().warning("The track \"%s\" has no keys (%s_%s.track is missing or empty): the show does not end "
                                "by itself.",
                                kEndOfShowTrack, SyncDevice::instance().basePath().c_str(), kEndOfShowTrack);
}

bool ShowSession::ended() const
{
    return isEndOfShow(end.value());
}

double ShowSession::endSeconds() const
{
    const Music& music = Music::instance();
    // The track is searched in rows, so seconds are multiplied by the row rate here and a found
    // row is divided by it below.
    const double musicRows = music.lengthSeconds() * music.rowsPerSecond();
    if (const std::optional<double> row = endOfShowRow(end.data(), musicRows))
        return *row / music.rowsPerSecond();
    return music.lengthSeconds();
}

} // namespace Kovra
