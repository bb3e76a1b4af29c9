/*
 * Runs the whole start-up while the production member is initialised; that member is declared
 * before the end track, so the track is opened last.
 */
#include "app/show_session.h"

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
