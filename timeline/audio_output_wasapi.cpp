// The output through WASAPI, shared mode, driven by the device's event. The
// device's clock (IAudioClock) says which frame the listener hears now and at
// which performance-counter time, so each buffer handed over is stamped with
// when its first frame will be heard: the frames still queued ahead of it,
// counted from the frame being heard.
//
// The stream asks for the sound's own format (44100 Hz stereo float) and lets
// the audio engine convert; where it refuses, the stream takes the engine's
// mix format and the sound is resampled here, linearly, and spread over the
// mix's channels (left and right on the first two, the others silent).
#include "timeline/audio_output.h"

#include "engine/core/win32_text.h"

#include <audioclient.h>
#include <mmdeviceapi.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace Kovra {

namespace {

// COM interfaces, released when they go.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() { reset(); }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;

    Interface** receive()
    {
        reset();
        return &pointer;
    }
    void** receiveVoid() { return reinterpret_cast<void**>(receive()); }
    Interface* operator->() const { return pointer; }
    Interface* get() const { return pointer; }
    void reset()
    {
        if (pointer != nullptr)
            pointer->Release();
        pointer = nullptr;
    }

private:
    Interface* pointer = nullptr;
};

struct CoTaskFree {
    void operator()(void* memory) const { CoTaskMemFree(memory); }
};

std::string hresultText(const char* what, HRESULT result)
{
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(result));
    return std::string(what) + " failed (" + code + ": " + win32::errorText(DWORD(result)) + ")";
}

bool isFloatFormat(const WAVEFORMATEX& format)
{
    if (format.wFormatTag == WAVE_FORMAT_IEEE_FLOAT)
        return format.wBitsPerSample == 32;
    if (format.wFormatTag == WAVE_FORMAT_EXTENSIBLE && format.cbSize >= 22) {
        const auto& extensible = reinterpret_cast<const WAVEFORMATEXTENSIBLE&>(format);
        return IsEqualGUID(extensible.SubFormat, KSDATAFORMAT_SUBTYPE_IEEE_FLOAT) && format.wBitsPerSample == 32;
    }
    return false;
}

int64_t performanceCounterHundredNanoseconds()
{
    LARGE_INTEGER now{};
    LARGE_INTEGER frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return int64_t(double(now.QuadPart) * 1e7 / double(frequency.QuadPart));
}

class WasapiOutput : public AudioOutput {
public:
    explicit WasapiOutput(int frames)
        : bufferFrames(frames)
    {
    }

    ~WasapiOutput() override
    {
        stopping = true;
        if (thread.joinable())
            thread.join();
    }

    // Starts the device thread and waits for it to say whether the device runs.
    bool open(std::string& reason)
    {
        std::promise<std::string> opened;
        std::future<std::string> result = opened.get_future();
        thread = std::thread([this, &opened] { run(opened); });
        reason = result.get();
        if (reason.empty())
            return true;
        thread.join();
        return false;
    }

    std::string name() const override { return "wasapi"; }

private:
    void lockFeed() override { feed.lock(); }
    void unlockFeed() override { feed.unlock(); }

    // The device thread: opens the device (the answer goes to opened), then
    // feeds it until the output closes. COM lives on this thread only.
    void run(std::promise<std::string>& opened)
    {
        const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        {
            Device device;
            std::string reason = device.open(bufferFrames);
            const bool running = reason.empty();
            opened.set_value(std::move(reason)); // opened is gone from here on
            if (running)
                play(device);
        }
        if (SUCCEEDED(com))
            CoUninitialize();
    }

    struct Device {
        ComPointer<IMMDeviceEnumerator> enumerator;
        ComPointer<IMMDevice> endpoint;
        ComPointer<IAudioClient> client;
        ComPointer<IAudioRenderClient> renderClient;
        ComPointer<IAudioClock> clock;
        HANDLE ready = nullptr;
        UINT32 bufferSize = 0;
        int channels = DecodedSound::kChannels;
        int rate = DecodedSound::kRate;
        bool resampled = false;
        UINT64 clockFrequency = 1;

        ~Device()
        {
            if (client.get() != nullptr)
                client->Stop();
            if (ready != nullptr)
                CloseHandle(ready);
        }

        // "" when the device is ready, else why not.
        std::string open(int bufferFrames)
        {
            HRESULT result = CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL,
                                              __uuidof(IMMDeviceEnumerator), enumerator.receiveVoid());
            if (FAILED(result))
                return hresultText("CoCreateInstance(MMDeviceEnumerator)", result);
            result = enumerator->GetDefaultAudioEndpoint(eRender, eConsole, endpoint.receive());
            if (FAILED(result))
                return hresultText("no default sound output: GetDefaultAudioEndpoint", result);
            result = endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.receiveVoid());
            if (FAILED(result))
                return hresultText("IMMDevice::Activate", result);

            // The buffer: the device's share of the wanted latency, in 100 ns.
            const REFERENCE_TIME duration = REFERENCE_TIME(bufferFrames) * 10'000'000 / DecodedSound::kRate;
            WAVEFORMATEX own{};
            own.wFormatTag = WAVE_FORMAT_IEEE_FLOAT;
            own.nChannels = DecodedSound::kChannels;
            own.nSamplesPerSec = DecodedSound::kRate;
            own.wBitsPerSample = 32;
            own.nBlockAlign = WORD(own.nChannels * sizeof(float));
            own.nAvgBytesPerSec = own.nSamplesPerSec * own.nBlockAlign;
            constexpr DWORD flags = AUDCLNT_STREAMFLAGS_EVENTCALLBACK | AUDCLNT_STREAMFLAGS_NOPERSIST;
            result = client->Initialize(AUDCLNT_SHAREMODE_SHARED,
                                        flags | AUDCLNT_STREAMFLAGS_AUTOCONVERTPCM |
                                            AUDCLNT_STREAMFLAGS_SRC_DEFAULT_QUALITY,
                                        duration, 0, &own, nullptr);
            if (FAILED(result)) {
                // The engine converts nothing: take its own format and convert here.
                WAVEFORMATEX* mixFormat = nullptr;
                if (HRESULT mix = client->GetMixFormat(&mixFormat); FAILED(mix))
                    return hresultText("IAudioClient::GetMixFormat", mix);
                std::unique_ptr<WAVEFORMATEX, CoTaskFree> mix(mixFormat);
                if (!isFloatFormat(*mix) || mix->nChannels < 1)
                    return "the output's mix format is not floating point";
                endpoint->Activate(__uuidof(IAudioClient), CLSCTX_ALL, nullptr, client.receiveVoid());
                result = client->Initialize(AUDCLNT_SHAREMODE_SHARED, flags, duration, 0, mix.get(), nullptr);
                if (FAILED(result))
                    return hresultText("IAudioClient::Initialize", result);
                channels = mix->nChannels;
                rate = int(mix->nSamplesPerSec);
                resampled = rate != DecodedSound::kRate || channels != DecodedSound::kChannels;
            }
            ready = CreateEventW(nullptr, FALSE, FALSE, nullptr);
            if (ready == nullptr)
                return "CreateEvent failed: " + win32::lastErrorText();
            if (result = client->SetEventHandle(ready); FAILED(result))
                return hresultText("IAudioClient::SetEventHandle", result);
            if (result = client->GetBufferSize(&bufferSize); FAILED(result))
                return hresultText("IAudioClient::GetBufferSize", result);
            if (result = client->GetService(__uuidof(IAudioRenderClient), renderClient.receiveVoid()); FAILED(result))
                return hresultText("IAudioClient::GetService(IAudioRenderClient)", result);
            if (result = client->GetService(__uuidof(IAudioClock), clock.receiveVoid()); FAILED(result))
                return hresultText("IAudioClient::GetService(IAudioClock)", result);
            if (result = clock->GetFrequency(&clockFrequency); FAILED(result) || clockFrequency == 0)
                return hresultText("IAudioClock::GetFrequency", result);
            return "";
        }
    };

    // When the device frame `written` will be heard, on the steady clock:
    // the frame being heard now is at a known time, and those queued after it
    // follow at the device's rate.
    std::optional<int64_t> heardAt(const Device& device, UINT64 written) const
    {
        UINT64 position = 0;
        UINT64 counter = 0;
        if (FAILED(device.clock->GetPosition(&position, &counter)))
            return std::nullopt;
        const int64_t steadyNow = HeardClock::steadyNanoseconds();
        const int64_t counterNow = performanceCounterHundredNanoseconds();
        const double heardFrame = double(position) * device.rate / double(device.clockFrequency);
        const double ahead = (double(written) - heardFrame) * 1e9 / device.rate;
        return steadyNow + (int64_t(counter) - counterNow) * 100 + int64_t(ahead);
    }

    void play(Device& device)
    {
        UINT64 written = 0; // device frames handed over since the start
        bool started = false;
        while (!stopping) {
            if (started && WaitForSingleObject(device.ready, 100) != WAIT_OBJECT_0)
                continue;
            UINT32 padding = 0;
            if (FAILED(device.client->GetCurrentPadding(&padding)))
                break;
            const UINT32 room = device.bufferSize - std::min(padding, device.bufferSize);
            if (room > 0) {
                BYTE* data = nullptr;
                if (FAILED(device.renderClient->GetBuffer(room, &data)))
                    break;
                fill(device, reinterpret_cast<float*>(data), room, written);
                device.renderClient->ReleaseBuffer(room, 0);
                written += room;
            }
            if (!started) {
                if (FAILED(device.client->Start()))
                    break;
                started = true;
            }
        }
    }

    // room device frames at out, the first of them device frame `written`.
    void fill(const Device& device, float* out, UINT32 room, UINT64 written)
    {
        const std::optional<int64_t> when = heardAt(device, written);
        std::lock_guard<std::mutex> locked(feed);
        if (!device.resampled) {
            render(out, room, when);
            return;
        }
        // Stream frames needed: from the one before the phase to the one
        // after the last output frame.
        const double step = double(DecodedSound::kRate) / device.rate;
        const double end = phase + step * room;
        const auto wanted = int64_t(std::ceil(end)) + 1 - int64_t(pending.size() / DecodedSound::kChannels);
        if (wanted > 0) {
            const std::size_t at = pending.size();
            // The first new stream frame is heard this far after the first device frame.
            const double after = double(at / DecodedSound::kChannels) - phase;
            std::optional<int64_t> firstHeard = when;
            if (firstHeard)
                *firstHeard += int64_t(after * 1e9 / DecodedSound::kRate);
            pending.resize(at + std::size_t(wanted) * DecodedSound::kChannels);
            render(pending.data() + at, wanted, firstHeard);
        }
        for (UINT32 i = 0; i < room; ++i) {
            const double t = phase + step * i;
            const auto k = std::size_t(t);
            const float f = float(t - double(k));
            float* frame = out + std::size_t(i) * device.channels;
            std::fill(frame, frame + device.channels, 0.0f);
            for (int c = 0; c < std::min(device.channels, DecodedSound::kChannels); ++c) {
                const float a = pending[k * DecodedSound::kChannels + std::size_t(c)];
                const float b = pending[(k + 1) * DecodedSound::kChannels + std::size_t(c)];
                frame[c] = a + (b - a) * f;
            }
            if (device.channels == 1)
                frame[0] = 0.5f * (pending[k * 2] + pending[k * 2 + 1]);
        }
        // Keep the frames the next buffer still interpolates from.
        const auto used = std::size_t(end);
        pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(used * DecodedSound::kChannels));
        phase = end - double(used);
    }

    const int bufferFrames;
    std::thread thread;
    std::atomic<bool> stopping{false};
    std::mutex feed;
    // The resampler's state, on the device thread: stream frames not yet
    // passed and where the next output frame falls among them.
    std::vector<float> pending;
    double phase = 0.0;
};

} // namespace

std::unique_ptr<AudioOutput> openWasapiOutput(int bufferFrames, std::string& reason)
{
    auto output = std::make_unique<WasapiOutput>(bufferFrames);
    if (!output->open(reason))
        return nullptr;
    return output;
}

} // namespace Kovra
