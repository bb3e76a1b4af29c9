#include "tools/avsync/monitor_recorder.h"

#include <chrono>
#include <cstdlib>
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
    // PULSE_LATENCY_MSEC is meant for the output being measured; libpulse
    // would apply it to the recording as well, which must stay quick.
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
        ready = pa_stream_connect_record(stream, "@DEFAULT_MONITOR@", &attributes, PA_STREAM_ADJUST_LATENCY) >= 0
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
    if (timingAsked) {
        pa_operation_cancel(timingAsked);
        pa_operation_unref(timingAsked);
        timingAsked = nullptr;
    }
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
    // A report at a time, each asked for as soon as the last came.
    if (!recorder.timingAsked)
        recorder.timingAsked = pa_stream_update_timing_info(stream, &MonitorRecorder::timingCame, self);
}

void MonitorRecorder::timingCame(pa_stream* stream, int success, void* self)
{
    auto& recorder = *static_cast<MonitorRecorder*>(self);
    pa_operation_unref(recorder.timingAsked);
    recorder.timingAsked = nullptr;
    const pa_timing_info* report = pa_stream_get_timing_info(stream);
    if (!success || !report || report->write_index_corrupt)
        return;
    // The frame being recorded when the report was made is the last one the
    // server queued for us plus what the monitor still holds; the one being
    // played then is that much earlier as the sink takes to play it (libpulse's
    // own estimate between reports is smoothed for display, so raw reports).
    const double recording = double(report->write_index) / sizeof(float)
        + (double(report->source_usec) - double(report->sink_usec)) * kRate / 1e6;
    recorder.timing.push_back({double(PulseConnection::steadyTimeOf(*report)), recording});
}

bool MonitorRecorder::waitUntilRecorded(double seconds, double timeoutSeconds)
{
    const auto wanted = size_t(seconds * kRate);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    for (;;) {
        server.lock();
        const size_t frames = recorded.size();
        server.unlock();
        if (frames >= wanted)
            return true;
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::optional<double> MonitorRecorder::playedAt(double frame) const
{
    return avsync::playedAt(timing, frame, kRate);
}

} // namespace Kovra::avsync

