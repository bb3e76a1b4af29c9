#include "tools/avsync/monitor_recorder.h"

#include "timeline/heard_clock.h"
#include "tools/avsync/sync_measure.h"

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <thread>

namespace Kovra::avsync {

namespace {

// Small pieces, so each arrives soon after it was played.
constexpr uint32_t kFragmentFrames = 256;
constexpr const char* kLatencyVariable = "PULSE_LATENCY_MSEC";

} // namespace

MonitorRecorder::~MonitorRecorder()
{
    stop();
}

bool MonitorRecorder::start(std::string& reason)
{
    if (!server.open("kovra-avsync", reason))
        return false;
    // PULSE_LATENCY_MSEC is meant for the output being measured: libpulse
    // would apply it to the recording as well, which is to stay quick.
    const char* asked = std::getenv(kLatencyVariable);
    const std::string latency = asked ? asked : "";
    if (asked)
        unsetenv(kLatencyVariable);
    server.lock();
    const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(kRate), 1};
    stream = pa_stream_new(server.context(), "sink monitor", &spec, nullptr);
    bool ready = stream != nullptr;
    if (ready) {
        pa_stream_set_state_callback(stream, &PulseConnection::wake, &server);
        pa_stream_set_read_callback(stream, &MonitorRecorder::read, this);
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.fragsize = kFragmentFrames * sizeof(float);
        const auto flags
            = pa_stream_flags_t(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING | PA_STREAM_AUTO_TIMING_UPDATE
                                | PA_STREAM_NOT_MONOTONIC);
        ready = pa_stream_connect_record(stream, "@DEFAULT_MONITOR@", &attributes, flags) >= 0
            && server.waitUntilReady(stream, reason);
    }
    if (!ready && reason.empty())
        reason = server.lastError();
    server.unlock();
    if (asked)
        setenv(kLatencyVariable, latency.c_str(), 1);
    return ready;
}

void MonitorRecorder::stop()
{
    if (!stream)
        return;
    server.lock();
    pa_stream_set_read_callback(stream, nullptr, nullptr);
    pa_stream_set_state_callback(stream, nullptr, nullptr);
    pa_stream_disconnect(stream);
    pa_stream_unref(stream);
    stream = nullptr;
    server.unlock();
}

void MonitorRecorder::read(pa_stream* stream, size_t, void* self)
{
    auto& recorder = *static_cast<MonitorRecorder*>(self);
    while (pa_stream_readable_size(stream) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream, &data, &bytes) < 0 || bytes == 0)
            break;
        const size_t frames = bytes / sizeof(float);
        if (data) {
            const auto* samples = static_cast<const float*>(data);
            recorder.recorded.insert(recorder.recorded.end(), samples, samples + frames);
        } else {
            recorder.recorded.resize(recorder.recorded.size() + frames, 0.0f); // a hole: keep the frames counted
        }
        pa_stream_drop(stream);
    }
    // The stream's time is that of the frame being played now, the monitor's
    // lead over the sink taken off.
    pa_usec_t time = 0;
    if (pa_stream_get_time(stream, &time) == 0)
        recorder.timing.push_back({double(HeardClock::steadyNanoseconds()), double(time) * kRate / 1e6});
}

bool MonitorRecorder::waitUntilRecorded(double seconds, double timeoutSeconds)
{
    const auto wanted = size_t(seconds * kRate);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        server.lock();
        const size_t frames = recorded.size();
        server.unlock();
        if (frames >= wanted)
            return true;
        if (std::chrono::steady_clock::now() > give_up)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<double> MonitorRecorder::playedAt(double frame) const
{
    return avsync::playedAt(timing, frame, kRate);
}

} // namespace Kovra::avsync

