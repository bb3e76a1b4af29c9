// What the editor link costs a frame: decoding the burst of keys an editor
// sends on connecting (every key of the show's 73 tracks), and one poll with no
// editor, and with an editor that has nothing to say. A poll must never be
// what makes a frame late.
#include "timeline/editor_link.h"
#include "timeline/editor_protocol.h"
#include "timeline/sync.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <bit>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr uint32_t kTracks = 73;
constexpr uint32_t kKeysPerTrack = 40; // more than the show's busiest track holds

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

std::vector<uint8_t> connectBurst()
{
    const std::string greeting = "hello, demo!";
    std::vector<uint8_t> bytes(greeting.begin(), greeting.end());
    bytes.insert(bytes.end(), {4, 1, 3, 0, 0, 0, 0}); // pause, row 0
    for (uint32_t track = 0; track < kTracks; ++track) {
        for (uint32_t key = 0; key < kKeysPerTrack; ++key) {
            bytes.push_back(0);
            appendU32(bytes, track);
            appendU32(bytes, key * 128);
            appendU32(bytes, std::bit_cast<uint32_t>(float(key) * 0.5f));
            bytes.push_back(uint8_t(key % 4));
        }
    }
    return bytes;
}

void BM_DecodeConnectBurst(benchmark::State& state)
{
    const std::vector<uint8_t> burst = connectBurst();
    std::vector<Kovra::EditorMessage> messages;
    messages.reserve(kTracks * kKeysPerTrack + 2);
    for (auto _ : state) {
        Kovra::EditorDecoder decoder;
        messages.clear();
        // As a socket delivers it: in pieces that cut messages anywhere.
        for (std::size_t at = 0; at < burst.size(); at += 1500)
            decoder.feed(burst.data() + at, std::min<std::size_t>(1500, burst.size() - at), kTracks, messages);
        benchmark::DoNotOptimize(messages.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(burst.size()));
    state.counters["messages"] = double(messages.size());
}
BENCHMARK(BM_DecodeConnectBurst)->Unit(benchmark::kMicrosecond);

struct NoTransport : Kovra::EditorTransport {
    void editorSetsRow(uint32_t) override {}
    void editorPauses(bool) override {}
};

// A TCP socket bound to a free port of 127.0.0.1, and that port.
int boundSocket(uint16_t& port)
{
    const int bound = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(bound, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return bound;
}

// A port that nobody listens on: the link is between attempts almost always.
void BM_PollWithoutEditor(benchmark::State& state)
{
    uint16_t port = 0;
    ::close(boundSocket(port));
    NoTransport transport;
    Kovra::EditorLink link(Kovra::resolveEditorAddress("127.0.0.1", port), Kovra::SyncDevice::instance(), transport);
    for (auto _ : state)
        link.poll();
}
BENCHMARK(BM_PollWithoutEditor)->Unit(benchmark::kNanosecond);

// Linked to an editor that says nothing more after the greeting.
void BM_PollLinkedQuiet(benchmark::State& state)
{
    uint16_t port = 0;
    const int listener = boundSocket(port);
    ::listen(listener, 1);
    std::thread editor([listener] {
        const int player = ::accept(listener, nullptr, nullptr);
        char greeting[19];
        ::recv(player, greeting, sizeof greeting, MSG_WAITALL);
        ::send(player, "hello, demo!", 12, 0);
        char rest[4096];
        while (::recv(player, rest, sizeof rest, 0) > 0) {
        }
        ::close(player);
    });

    for (const char* name : {"a", "b", "c"})
        Kovra::SyncDevice::instance().getTrack(name);
    NoTransport transport;
    auto link = std::make_unique<Kovra::EditorLink>(
        Kovra::resolveEditorAddress("127.0.0.1", port), Kovra::SyncDevice::instance(), transport);
    while (!link->linked())
        link->poll();
    for (auto _ : state)
        link->poll();
    state.counters["linked"] = link->linked() ? 1 : 0;
    link.reset(); // the editor's read ends, and with it its thread
    editor.join();
    ::close(listener);
}
BENCHMARK(BM_PollLinkedQuiet)->Unit(benchmark::kNanosecond);

} // namespace
