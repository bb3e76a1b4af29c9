// Records what the default PulseAudio sink plays, from its monitor, and
// says when each recorded frame was played, from the recording stream's
// timing reports (which allow for the sink's own latency).
#pragma once

#include "timeline/pulse_connection.h"
#include "tools/avsync/sync_measure.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace Kovra::avsync {

class MonitorRecorder {
public:
    static constexpr int kRate = 44100;

    MonitorRecorder() = default;
    ~MonitorRecorder();

    // Starts recording, mono float at kRate. False with a reason if there is
    // no server or it refuses.
    bool start(std::string& reason);
    // Stops; the recording and its timing are then final.
    void stop();
    // Waits until seconds of sound were recorded; false after timeoutSeconds.
    // An idle sink may have played far ahead and sends nothing until then.
    bool waitUntilRecorded(double seconds, double timeoutSeconds);

    const std::vector<float>& samples() const { return recorded; }
    // When the sink played a recorded frame, in steady-clock nanoseconds;
    // none if the server sent too few timing reports.
    std::optional<double> playedAt(double frame) const;

    MonitorRecorder(const MonitorRecorder&) = delete;
    MonitorRecorder& operator=(const MonitorRecorder&) = delete;

private:
    static void read(pa_stream* stream, size_t bytes, void* self);
    static void timingCame(pa_stream* stream, int success, void* self);

    PulseConnection server; // the last to go: the stream is disconnected before it
    pa_stream* stream = nullptr;
    // Written in the main loop's thread while recording.
    std::vector<float> recorded;
    std::vector<TimingReport> timing;
    pa_operation* timingAsked = nullptr; // cancelled if recording stops first
};

} // namespace Kovra::avsync
