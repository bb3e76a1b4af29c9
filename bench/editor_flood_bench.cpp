// The frame's pace while a peer on 127.0.0.1 sends keys as fast as its socket
// takes them, each at a new first row (the costliest order for a sorted track),
// for 20 s: the link is polled once a 60 Hz frame and each poll is timed.
// Usage: editor_flood_bench [SECONDS [TRACKS]] (20 s, 1 track).
#include "timeline/editor_link.h"
#include "timeline/sync.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct NoTransport : Kovra::EditorTransport {
    void editorSetsRow(uint32_t) override {}
    void editorPauses(bool) override {}
};

void appendU32(std::vector<uint8_t>& out, uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(value >> shift));
}

// An editor that greets and then only streams keys until the time is up.
class FloodingPeer {
public:
    FloodingPeer(double seconds, uint32_t tracks)
    {
        listener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 1);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        boundPort = ntohs(address.sin_port);
        thread = std::thread([this, seconds, tracks] { run(seconds, tracks); });
    }
    ~FloodingPeer()
    {
        thread.join();
        ::close(listener);
    }
    uint16_t port() const { return boundPort; }
    std::atomic<uint64_t> keysSent{0};
    std::atomic<bool> done{false};

private:
    void run(double seconds, uint32_t tracks)
    {
        const int player = ::accept(listener, nullptr, nullptr);
        char greeting[19];
        for (std::size_t got = 0; got < sizeof greeting;) {
            const ssize_t n = ::recv(player, greeting + got, sizeof greeting - got, 0);
            if (n <= 0)
                return;
            got += std::size_t(n);
        }
        const std::string hello = "hello, demo!";
        ::send(player, hello.data(), hello.size(), 0);
        // Keys go only into tracks the player asked for: its requests first
        // (command 2, the name's length, the name).
        std::vector<uint8_t> said;
        for (uint32_t asked = 0; asked < tracks;) {
            uint8_t piece[4096];
            const ssize_t n = ::recv(player, piece, sizeof piece, 0);
            if (n <= 0)
                return;
            said.insert(said.end(), piece, piece + n);
            while (said.size() >= 5 && said[0] == 2) {
                const uint32_t length = uint32_t(said[1]) << 24 | uint32_t(said[2]) << 16 | uint32_t(said[3]) << 8 | said[4];
                if (said.size() < 5 + length)
                    break;
                said.erase(said.begin(), said.begin() + 5 + length);
                ++asked;
            }
        }
        // What the player says (track requests, rows) is read and dropped.
        std::thread drain([player] {
            char sink[4096];
            while (::recv(player, sink, sizeof sink, 0) > 0) {
            }
        });
        // Sends wait at most a moment, so the end comes on time however slow the player reads.
        timeval patience{0, 100000};
        ::setsockopt(player, SOL_SOCKET, SO_SNDTIMEO, &patience, sizeof patience);
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        uint32_t row = 0x7fffffff;
        std::vector<uint8_t> batch;
        while (Clock::now() < end) {
            batch.clear();
            for (int i = 0; i < 4096; ++i, --row) {
                for (uint32_t track = 0; track < tracks; ++track) {
                    batch.push_back(0);
                    appendU32(batch, track);
                    appendU32(batch, row);
                    appendU32(batch, std::bit_cast<uint32_t>(float(row & 1023)));
                    batch.push_back(1);
                }
            }
            std::size_t sent = 0;
            while (sent < batch.size() && Clock::now() < end) {
                const ssize_t n = ::send(player, batch.data() + sent, batch.size() - sent, MSG_NOSIGNAL);
                if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
                    continue;
                if (n <= 0)
                    break;
                sent += std::size_t(n);
            }
            if (sent < batch.size() && Clock::now() < end)
                break; // the player dropped the link
            keysSent += sent / 14;
        }
        done = true;
        ::shutdown(player, SHUT_RDWR);
        drain.join();
        ::close(player);
    }

    int listener = -1;
    uint16_t boundPort = 0;
    std::thread thread;
};

} // namespace

int main(int argc, char** argv)
{
    const double seconds = argc > 1 ? std::atof(argv[1]) : 20.0;
    const uint32_t tracks = argc > 2 ? uint32_t(std::atoi(argv[2])) : 1;
    Kovra::SyncDevice& device = Kovra::SyncDevice::instance();
    for (uint32_t t = 0; t < tracks; ++t)
        device.getTrack(("flood" + std::to_string(t)).c_str());
    NoTransport transport;
    FloodingPeer peer(seconds, tracks);
    Kovra::EditorLink link(Kovra::resolveEditorAddress("127.0.0.1", peer.port()), device, transport);

    // 60 frames a second: each frame polls once, then waits for its next tick.
    const auto frame = std::chrono::microseconds(16667);
    std::vector<double> polls;
    auto tick = Clock::now();
    while (!peer.done) {
        const auto start = Clock::now();
        link.poll();
        polls.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());

        tick += frame;
        if (Clock::now() < tick)
            std::this_thread::sleep_until(tick);
        else
            tick = Clock::now();
    }
    std::vector<double> sorted = polls;
    std::sort(sorted.begin(), sorted.end());
    const auto at = [&](double share) { return sorted[std::size_t(share * double(sorted.size() - 1))]; };
    const long late = std::count_if(polls.begin(), polls.end(), [](double ms) { return ms > 16.667; });
    std::size_t held = 0;
    for (uint32_t t = 0; t < tracks; ++t)
        held += device.track(t).keys.size();
    std::printf("editor flood, %u track(s), %.0f s: %zu frames (%.1f a second), poll median %.3f ms, p99 %.3f ms, "
                "max %.3f ms, %ld polls over a frame; %llu keys sent, %zu held\n",
                tracks, seconds, polls.size(), double(polls.size()) / seconds, at(0.5), at(0.99), sorted.back(), late,
                static_cast<unsigned long long>(peer.keysSent.load()), held);
    std::printf("goal editor-flood-%ut: the longest poll under a stream of new keys %.1f ms (a frame is 16.7 ms)\n",
                tracks, sorted.back());
    return 0;
}
