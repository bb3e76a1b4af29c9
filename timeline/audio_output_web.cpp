// The sound device in a browser: a Web Audio context at 44100 Hz whose script
// processor node asks, on the page's thread, for each buffer of stereo frames.
// When the first frame of a buffer will be heard comes from the context's
// output timestamp (which moment of the context's time the device is playing
// out at which moment of the page's clock), so the clock is the sound heard,
// as it is from the sound server on the desktop; before the device has said,
// from the context's time plus its output latency.
#include "timeline/audio_output.h"

#include "engine/core/exceptions.h"
#include "engine/core/log.h"

#include <emscripten.h>

#include <cmath>
#include <vector>

extern "C" {
// The node's callback: fills the output's frames; returns where they are.
EMSCRIPTEN_KEEPALIVE float* kovraAudioRender(void* output, int frames, double heardAtNanoseconds);
}

namespace Kovra {
namespace {

// Opens the context and its node; false (with a reason on the console) when the browser has no Web Audio.
EM_JS(int, openWebAudio, (void* output, int bufferFrames), {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context)
        return 0;
    let context;
    try {
        context = new Context({sampleRate: 44100, latencyHint: 'playback'});
    } catch (error) {
        console.warn('Web Audio: ' + error);
        return 0;
    }
    const node = context.createScriptProcessor(bufferFrames, 0, 2);
    node.onaudioprocess = (event) => {
        const out = event.outputBuffer;
        const frames = out.length;
        const stamp = context.getOutputTimestamp ? context.getOutputTimestamp() : null;
        let heardAtMs;
        if (stamp && stamp.performanceTime > 0 && stamp.contextTime > 0)
            heardAtMs = stamp.performanceTime + (event.playbackTime - stamp.contextTime) * 1000;
        else
            heardAtMs = performance.now() +
                        (event.playbackTime - context.currentTime + (context.outputLatency || context.baseLatency || 0)) * 1000;
        const at = Module._kovraAudioRender(output, frames, heardAtMs * 1e6) >> 2;
        const left = out.getChannelData(0);
        const right = out.getChannelData(1);
        const samples = HEAPF32;
        for (let i = 0; i < frames; ++i) {
            left[i] = samples[at + 2 * i];
            right[i] = samples[at + 2 * i + 1];
        }
    };
    node.connect(context.destination);
    // A page may start sound only from a click: the page's "Demo" resumes it
    // again if this is not one.
    context.resume();
    Module.kovraAudio = {context : context, node : node};
    return 1;
});

EM_JS(void, closeWebAudio, (), {
    const audio = Module.kovraAudio;
    if (!audio)
        return;
    audio.node.onaudioprocess = null;
    audio.node.disconnect();
    audio.context.close();
    Module.kovraAudio = null;
});

} // namespace

namespace {

class WebAudioOutput final : public AudioOutput {
public:
    explicit WebAudioOutput(int frames)
        : buffer(std::size_t(frames) * DecodedSound::kChannels)
    {
    }
    ~WebAudioOutput() override { closeWebAudio(); }

    std::string name() const override { return "webaudio"; }

    float* fill(int frames, double heardAtNanoseconds)
    {
        if (buffer.size() < std::size_t(frames) * DecodedSound::kChannels)
            buffer.resize(std::size_t(frames) * DecodedSound::kChannels);
        render(buffer.data(), frames, int64_t(std::llround(heardAtNanoseconds)));
        return buffer.data();
    }

protected:
    // The node's callback runs on the page's thread, between frames: nothing to shut out.
    void lockFeed() override {}
    void unlockFeed() override {}

private:
    std::vector<float> buffer;
};

// The node takes a power of two from 256 to 16384 frames.
int nodeBufferFrames(int asked)
{
    int frames = 256;
    while (frames < asked && frames < 16384)
        frames *= 2;
    return frames;
}

} // namespace

// A browser's page thread also draws, and a software renderer takes long over
// a frame: the node gets a buffer long enough to ride over one.
std::unique_ptr<AudioOutput> AudioOutput::open(int bufferFrames)
{
    const int frames = nodeBufferFrames(std::max(bufferFrames, 8192));
    auto output = std::make_unique<WebAudioOutput>(frames);
    if (openWebAudio(output.get(), frames) == 0) {
        Log::instance().warning("Cannot open the audio output: this browser has no Web Audio");
        throw Kexception("Fial! BASS!");
    }
    return output;
}

} // namespace Kovra

float* kovraAudioRender(void* output, int frames, double heardAtNanoseconds)
{
    return static_cast<Kovra::WebAudioOutput*>(output)->fill(frames, heardAtNanoseconds);
}
