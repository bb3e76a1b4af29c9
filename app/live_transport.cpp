#include "app/live_transport.h"

#include "engine/core/log.h"
#include "timeline/music.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace Kovra {

namespace {

// Seeks land a thousandth of a row into their row (29 microseconds of sound):
// a clock that keeps its position in sample frames rounds it by up to half a
// frame, and landing just before the row would show the one before it, so a
// key the author just set at the cursor would not show.
constexpr double kLandingRows = 1e-3;

} // namespace

LiveTransport::LiveTransport(Music& playing)
    : music(playing)
{
}

uint32_t LiveTransport::wholeRow() const
{
    const double row = std::floor(music.row());
    return row > 0.0 ? uint32_t(std::min(row, 4294967295.0)) : 0u;
}

void LiveTransport::editorSetsRow(uint32_t row)
{
    seek(row); // the editor knows its row: the link does not send it back
}

void LiveTransport::editorPauses(bool pause)
{
    setPaused(pause);
}

void LiveTransport::keyPressed(int key, int mods, bool repeat)
{
    const int32_t step = (mods & GLFW_MOD_CONTROL) ? kPhraseRows : (mods & GLFW_MOD_SHIFT) ? kBarRows : kBeatRows;
    switch (key) {
    case GLFW_KEY_LEFT:
        moveAndTell(int64_t(wholeRow()) - step);
        return;
    case GLFW_KEY_RIGHT:
        moveAndTell(int64_t(wholeRow()) + step);
        return;
    default:
        break;
    }
    if (repeat)
        return; // holding these down does not toggle them again and again
    switch (key) {
    case GLFW_KEY_SPACE:
        setPaused(!isPaused);
        if (link)
            link->movedTo(wholeRow());
        break;
    case GLFW_KEY_HOME:
        moveAndTell(0);
        break;
    case GLFW_KEY_L:
        if (looping) {
            looping.reset();
            Log::instance().debug("Loop off.");
        } else {
            const uint32_t first = wholeRow() / kPhraseRows * kPhraseRows;
            looping = Loop{first, first + kPhraseRows};
            Log::instance().debug("Looping rows %u to %u.", first, first + kPhraseRows - 1);
        }
        break;
    default:
        break;
    }
}

void LiveTransport::beforeFrame(bool showEnded)
{
    // Only the moment "e" turns 42 pauses: played on from there, the show goes on.
    if (showEnded && !endWasReached && !isPaused) {
        setPaused(true);
        if (link)
            link->movedTo(wholeRow());
    }
    endWasReached = showEnded;
    if (isPaused)
        return;
    if (looping && wholeRow() >= looping->end)
        moveAndTell(looping->first);
    if (link)
        link->playingAt(wholeRow());
}

void LiveTransport::seek(uint32_t row)
{
    const double seconds = (double(row) + kLandingRows) / music.rowsPerSecond();
    music.setPosition(seconds);
    jumped = seconds;
}

std::optional<double> LiveTransport::takeJump()
{
    return std::exchange(jumped, std::nullopt);
}

void LiveTransport::moveAndTell(int64_t row)
{
    const uint32_t target = uint32_t(std::clamp<int64_t>(row, 0, 4294967295));
    seek(target);
    // The clock stops at the end of the music: the editor hears where it really is.
    if (link)
        link->movedTo(wholeRow());
}

void LiveTransport::setPaused(bool pause)
{
    isPaused = pause;
    music.pause(pause);
}

} // namespace Kovra
