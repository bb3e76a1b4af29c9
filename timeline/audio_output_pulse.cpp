// The output through a PulseAudio server (PipeWire's pulse server too). The
// server reports the stream's timing: at a moment it notes, how far it has
// read the stream and how long the sink takes to play what it read. From the
// newest report, a frame written now is heard once all written before it has
// been played, however the server, a PULSE_LATENCY_MSEC setting or a
// Bluetooth sink changes that latency. A report is asked for after each write;
// libpulse's own estimate between reports is smoothed for display and lags
// seconds behind after an underrun, so the raw reports are used instead.
#include "timeline/audio_output.h"

#include "engine/core/log.h"
#include "timeline/pulse_connection.h"

#include <algorithm>
#include <optional>

namespace Kovra {

namespace {

constexpr size_t kFrameBytes = sizeof(float) * DecodedSound::kChannels;

class PulseOutput : public AudioOutput {
public:
    explicit PulseOutput(int frames)
        : bufferFrames(frames)
    {
    }

    ~PulseOutput() override
    {
        if (!stream)
            return;
        server.lock();
        if (timingAsked) {
            pa_operation_cancel(timingAsked);
            pa_operation_unref(timingAsked);
        }
        pa_stream_set_write_callback(stream, nullptr, nullptr);
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_set_underflow_callback(stream, nullptr, nullptr);
        pa_stream_set_started_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
        pa_stream_unref(stream);
        server.unlock();
    }

    // Connects and starts the stream, which plays silence until something is
    // attached and playing. False with a reason if there is no server or it
    // refuses.
    bool open(std::string& reason)
    {
        if (!server.open("Kovra", reason))
            return false;
        server.lock();
        const bool ready = startStream(reason);
        server.unlock();
        return ready;
    }

    std::string name() const override { return "pulseaudio"; }

private:
    bool startStream(std::string& reason)
    {
        const pa_sample_spec spec{PA_SAMPLE_FLOAT32NE, uint32_t(DecodedSound::kRate), uint8_t(DecodedSound::kChannels)};
        stream = pa_stream_new(server.context(), "soundtrack", &spec, nullptr);
        if (!stream) {
            reason = server.lastError();
            return false;
        }
        pa_stream_set_state_callback(stream, &PulseOutput::streamState, this);
        pa_stream_set_write_callback(stream, &PulseOutput::write, this);
        pa_stream_set_underflow_callback(stream, &PulseOutput::ranDry, this);
        pa_stream_set_started_callback(stream, &PulseOutput::started, this);
        // The total latency asked for is one buffer, as through SDL; the
        // server may grant more, and PULSE_LATENCY_MSEC overrides it.
        pa_buffer_attr attributes{};
        attributes.maxlength = uint32_t(-1);
        attributes.tlength = uint32_t(size_t(bufferFrames) * kFrameBytes);
        attributes.prebuf = uint32_t(-1);
        attributes.minreq = uint32_t(-1);
        attributes.fragsize = uint32_t(-1);
        if (pa_stream_connect_playback(stream, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr, nullptr) < 0) {
            reason = server.lastError();
            return false;
        }
        if (!server.waitUntilReady(stream, reason))
            return false;
        streamReady = true;
        return true;
    }

    void lockFeed() override { server.lock(); }
    void unlockFeed() override { server.unlock(); }

    static void streamState(pa_stream* stream, void* self)
    {
        auto& output = *static_cast<PulseOutput*>(self);
        if (output.streamReady && !PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
            // The show goes on silently; the clock holds at what was handed over.
            Log::instance().warning("Lost the sound server: %s", output.server.lastError().c_str());
            output.streamReady = false;
        }
        PulseConnection::wake(stream, &output.server);
    }

    // The server asks for more: each piece goes out with when its first frame
    // will be heard.
    static void write(pa_stream* stream, size_t requested, void* self)
    {
        auto& output = *static_cast<PulseOutput*>(self);
        while (requested >= kFrameBytes) {
            void* data = nullptr;
            size_t bytes = requested;
            if (pa_stream_begin_write(stream, &data, &bytes) < 0 || !data)
                break;
            bytes = std::min(bytes, requested);
            bytes -= bytes % kFrameBytes;
            const auto frames = int64_t(bytes / kFrameBytes);
            output.render(static_cast<float*>(data), frames, output.whenHeard(output.written));
            if (pa_stream_write(stream, data, bytes, nullptr, 0, PA_SEEK_RELATIVE) < 0)
                break;
            output.written += frames;
            requested -= bytes;
        }
        output.askForTiming();
    }

    // When the stream frame will be heard, in steady-clock nanoseconds; none
    // while the stream is stopped (starting, or run dry): it plays what it
    // holds once it has enough, and its start says when.
    std::optional<int64_t> whenHeard(int64_t frame) const
    {
        if (stopped)
            return std::nullopt;
        // A frame written now goes through the sink before it is heard: any
        // sooner, and the stream ran dry while this thread was kept waiting
        // (the server's word of it not read yet), so it plays on from now.
        const int64_t soonest = HeardClock::steadyNanoseconds() + sinkLatency;
        const pa_timing_info* report = freshReport();
        if (!report) {
            // Started, no report since: it started with the frame it stopped
            // at, heard once through the sink.
            return std::max(startedAt + sinkLatency + framesToNanoseconds(double(frame - stoppedAt)), soonest);
        }
        if (!report->playing)
            return std::nullopt; // ran dry: the server's word of it is on its way
        // The frame being heard when the report was made.
        const double heard = double(report->read_index) / double(kFrameBytes)
            - nanosecondsToFrames(int64_t(report->sink_usec) * 1000);
        return std::max(PulseConnection::steadyTimeOf(*report) + framesToNanoseconds(double(frame) - heard), soonest);
    }

    // The newest timing report if it was asked for since the last underrun
    // or start, and is whole.
    const pa_timing_info* freshReport() const
    {
        const pa_timing_info* report = pa_stream_get_timing_info(stream);
        return report && !report->read_index_corrupt && reportUpsets == upsets ? report : nullptr;
    }

    static int64_t framesToNanoseconds(double frames) { return int64_t(frames * 1e9 / DecodedSound::kRate); }
    static double nanosecondsToFrames(int64_t nanoseconds) { return double(nanoseconds) * DecodedSound::kRate / 1e9; }

    // Ran dry: all that was written has been read, and reports from before
    // no longer say when the next frames are heard.
    static void ranDry(pa_stream*, void* self)
    {
        auto& output = *static_cast<PulseOutput*>(self);
        output.stopped = true;
        output.stoppedAt = output.written;
        output.upset();
    }

    static void started(pa_stream*, void* self)
    {
        auto& output = *static_cast<PulseOutput*>(self);
        output.stopped = false;
        output.startedAt = HeardClock::steadyNanoseconds();
        output.heardFrom(output.startedAt + output.sinkLatency);
        output.upset();
    }

    void upset()
    {
        ++upsets;
        askForTiming();
    }

    // One report at a time on its way; one asked before an upset is followed
    // by another.
    void askForTiming()
    {
        if (timingAsked)
            return;
        timingAsked = pa_stream_update_timing_info(stream, &PulseOutput::timingCame, this);
        askedUpsets = upsets;
    }

    static void timingCame(pa_stream* stream, int success, void* self)
    {
        auto& output = *static_cast<PulseOutput*>(self);
        pa_operation_unref(output.timingAsked);
        output.timingAsked = nullptr;
        const pa_timing_info* report = pa_stream_get_timing_info(stream);
        if (success && report) {
            output.reportUpsets = output.askedUpsets;
            output.sinkLatency = int64_t(report->sink_usec) * 1000;
        }
        if (output.reportUpsets != output.upsets)
            output.askForTiming();
    }

    PulseConnection server; // the last to go: streams are disconnected before it
    const int bufferFrames;
    pa_stream* stream = nullptr;
    // Written in the main loop's thread, or with it locked.
    bool streamReady = false;
    int64_t written = 0;     // frames
    int64_t sinkLatency = 0; // the newest report's, in nanoseconds
    // Stopped until it starts, and again each time it runs dry.
    bool stopped = true;
    int64_t stoppedAt = 0; // the frame it stopped before
    int64_t startedAt = 0; // steady-clock nanoseconds
    // Underruns and starts; the count when the newest report was asked for.
    uint32_t upsets = 0;
    uint32_t reportUpsets = 0;
    uint32_t askedUpsets = 0;
    pa_operation* timingAsked = nullptr; // cancelled if the stream goes first
};

} // namespace

std::unique_ptr<AudioOutput> openPulseOutput(int bufferFrames, std::string& reason)
{
    auto output = std::make_unique<PulseOutput>(bufferFrames);
    if (!output->open(reason))
        return nullptr;
    return output;
}

} // namespace Kovra
