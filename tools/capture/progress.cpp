/*
 * Prints how far a frame count has come, as a bar with rate and time left. The constructor fixes
 * the start time and whether the stream is a terminal; update limits how often it prints and hands
 * the figures to line, which only builds text. finish forces a last print through update.
 */
#include "tools/capture/progress.h"

#include <algorithm>

namespace Kovra::capture {

Progress::Progress(int64_t totalFrames, std::FILE* out, std::chrono::steady_clock::time_point started)
    : total(totalFrames)
    , stream(out)
    , terminal(isTerminal(out))
    , start(started)
    , lastPrint(std::chrono::steady_clock::now())
{
}

std::string Progress::line(int64_t done, int64_t total, double fps, int width)
{
    const double fraction = total > 0 ? std::clamp(static_cast<double>(done) / total, 0.0, 1.0) : 0.0;
    const int filled = static_cast<int>(fraction * width);
    // The two extra characters hold the brackets; fraction is clamped to 0..1, so filled cannot
    // run past width into the closing one.
    std::string bar(static_cast<std::size_t>(width) + 2, '-');
    bar.front() = '[';
    bar.back() = ']';
    bar.replace(1, static_cast<std::size_t>(filled), static_cast<std::size_t>(filled), '#');
    char text[160];
    if (fps > 0.0 && total > 0) {
        // Rounded to whole seconds: 480 frames left at 14.2 fps is 33.8 s, shown as 0:34.
        const auto left = static_cast<int64_t>(static_cast<double>(std::max<int64_t>(0, total - done)) / fps + 0.5);
        std::snprintf(text, sizeof text, " %lld/%lld frames  %.1f fps  %lld:%02lld left", static_cast<long long>(done),
                      static_cast<long long>(total), fps, static_cast<long long>(left / 60),
                      static_cast<long long>(left % 60));
    } else {
        std::snprintf(text, sizeof text, " %lld/%lld frames", static_cast<long long>(done), static_cast<long long>(total));
    }
    return bar + text;
}

void Progress::update(int64_t done)
{
    const auto now = std::chrono::steady_clock::now();
    const double interval = terminal ? 0.2 : 5.0;
    // The last frame passes whatever the interval, so a full bar is shown.
    if (std::chrono::duration<double>(now - lastPrint).count() < interval && done != total)
        return;
    lastPrint = now;
    const double seconds = std::chrono::duration<double>(now - start).count();
    const double fps = seconds > 0.0 ? static_cast<double>(done) / seconds : 0.0;
    std::fprintf(stream, terminal ? "\r%s" : "%s\n", line(done, total, fps).c_str());
    std::fflush(stream);
}

void Progress::finish(int64_t done)
{
    // Back to the clock's epoch, so that update finds its interval long past even when done falls
    // short of total.
    lastPrint = {};
    update(done);
    if (terminal)
        std::fprintf(stream, "\n");
}

} // namespace Kovra::capture
