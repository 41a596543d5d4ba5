/*
 * Runs a MediaServer inside the benchmark process and drives it over real UDP sockets. The
 * benchmark thread registers the publishers and the subscriber endpoints, then sends the paced
 * media itself, while a LoopThread runs the server's event loop and a Drain thread empties the
 * subscribers' sockets. The order of set-up matters: thread ids are compared around the server's
 * start to find its threads, and the endpoints must exist before Drain registers them. The results
 * are differences between snapshots taken before and after the timed loop.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/HeapCounter.h"
#include "foundation/DeploySettings.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "protocol/MediaMessages.h"
#include "server/LoginKeys.h"
#include "server/MediaServer.h"

// The media server's relay under a room's load on loopback: 8 publishers, each sending audio
// (10 packets/s of 416 bytes) and video (8 frames/s in 2 or 3 fragments of up to 1,048 bytes
// on the wire), paced in real time, fanned out to 500 subscribers. Each iteration is one
// second of media. Figures: the CPU the relay's threads spent per second of media (the receive
// thread that relays and the loop thread that asks for losses and sweeps), datagrams per
// second in and out, heap allocations per relayed datagram, and the kernel's receive-buffer
// drops while it ran (UDP RcvbufErrors of the whole host).

namespace kiv {
namespace {

constexpr int kPublishers = 8;
constexpr int kSubscribers = 500;
constexpr std::size_t kAudioPayload = 416;
// Leaves room for the header, so a full fragment comes to 1,048 bytes with it.
constexpr std::size_t kFragmentPayload = 1048 - media_packet::kHeaderBytes;
constexpr std::size_t kLastFragmentPayload = 600;
constexpr int kTicksPerSecond = 100;
constexpr int kFramesPerSecond = 8;
// Publishers take 20000 to 20007 and subscribers count on from 20008, so the two groups never
// share an id.
constexpr std::int32_t kFirstUserId = 20000;

// OpenAuthority::decide subtracts the same base, which is how a key leads back to its user.
std::int32_t loginKeyOf(std::int32_t userId) {
    return LoginKeys::kLowest + userId;
}

// Every key names its user; everybody may publish and watch.
class OpenAuthority final : public MediaAuthority {
public:
    MediaDecision publisher(std::string_view keyText, std::uint32_t) override {
        return decide(keyText);
    }
    MediaDecision watcher(std::string_view keyText, std::uint32_t, std::int32_t) override {
        return decide(keyText);
    }

private:
    static MediaDecision decide(std::string_view keyText) {
        const auto key = LoginKeys::fromMediaKeyText(keyText, deploy_defaults::kScrambleKey);
        // Text that does not yield a key gets a default-constructed decision.
        if (!key) return {};
        return {MediaDecision::Kind::Allowed, *key - LoginKeys::kLowest};
    }
};

// A non-blocking UDP socket on 127.0.0.1.
class Socket {
public:
    Socket() {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof local;
        // The bind leaves the port at 0, so the kernel picks a free one, and getsockname then
        // writes the chosen address back into local.
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &length) != 0)
            throw std::runtime_error("no socket");
        port_ = ntohs(local.sin_port);
    }
    ~Socket() { ::close(fd_); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    void send(std::span<const std::uint8_t> bytes, std::uint16_t port) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    }
    // Waits up to a second for one datagram.
    std::vector<std::uint8_t> receive() const {
        std::vector<std::uint8_t> bytes(2048);
        for (int i = 0; i < 1000; ++i) {
            const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), 0);
            if (got >= 0) {
                bytes.resize(static_cast<std::size_t>(got));
                return bytes;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Reached after 1,000 tries a millisecond apart; an empty vector tells the caller that
        // nothing came.
        return {};
    }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

// Nanoseconds a thread of this process has run, from the scheduler's own account; read
// without touching the heap.
std::uint64_t threadCpuNs(pid_t tid) {
    char path[64];
    std::snprintf(path, sizeof path, "/proc/self/task/%d/schedstat", static_cast<int>(tid));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Zero-filled, with the read stopping one byte short, so the text is terminated whatever its
    // length.
    char text[128] = {};
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    // The first number in schedstat is the time spent on the CPU in nanoseconds, and strtoull
    // stops at the space behind it. A thread whose file cannot be read counts as 0.
    return got > 0 ? std::strtoull(text, nullptr, 10) : 0;
}

// Fills a set and so allocates; it is called only during set-up, before the heap counts are taken.
std::set<pid_t> threadIds() {
    std::set<pid_t> ids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ids.insert(static_cast<pid_t>(std::stol(entry.path().filename().string())));
    return ids;
}

// The host's UDP receive-buffer drops so far.
std::uint64_t receiveBufferErrors() {
    const int fd = ::open("/proc/net/snmp", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // Static storage keeps the 16 KiB off both stack and heap, but calls share it, so only one
    // thread may be in here at a time.
    static char text[16384];
    const ssize_t got = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (got <= 0) return 0;
    text[got] = 0;
    // Two "Udp:" lines: names, then values; RcvbufErrors is the fifth value.
    const char* names = std::strstr(text, "\nUdp:");
    // Starting one character on skips the newline just matched, so the search finds the second
    // line and not the first again.
    const char* values = names ? std::strstr(names + 1, "\nUdp:") : nullptr;
    if (values == nullptr) return 0;
    // Steps over the five characters of the match, a newline and "Udp:"; strtoull then skips the
    // spaces ahead of each number.
    const char* at = values + 5;
    char* end = nullptr;
    std::uint64_t value = 0;
    for (int field = 0; field < 5; ++field) {
        value = std::strtoull(at, &end, 10);
        at = end;
    }
    return value;
}

// Reads every subscriber socket as fast as datagrams come, on a thread of its own.
class Drain {
public:
    // Only the descriptors are kept, in the epoll set, so the sockets must stay open as long as
    // the Drain runs.
    explicit Drain(const std::vector<std::unique_ptr<Socket>>& sockets)
        : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
        for (const auto& socket : sockets) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = socket->fd();
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, socket->fd(), &event);
        }
        // Started last, when all sockets are registered and the other members, which run() uses,
        // are initialised.
        thread_ = std::thread([this] { run(); });
    }
    ~Drain() {
        // run() sees the flag after epoll_wait returns, which takes at most 50 ms when nothing
        // arrives, so the join is short once traffic has ended.
        stop_ = true;
        thread_.join();
        ::close(epoll_);
    }
    std::uint64_t received() const { return received_; }

private:
    void run() {
        constexpr int kBatch = 64;
        // 128 KiB kept off the thread's stack. All Drain objects share it, which works because a
        // benchmark run has one at a time and the contents are never read.
        static std::uint8_t buffers[kBatch][2048];
        mmsghdr messages[kBatch] = {};
        iovec vectors[kBatch];
        for (int i = 0; i < kBatch; ++i) {
            vectors[i] = {buffers[i], sizeof buffers[i]};
            // Each message points at its own buffer for good; the same array then serves all the
            // recvmmsg calls.
            messages[i].msg_hdr.msg_iov = &vectors[i];
            messages[i].msg_hdr.msg_iovlen = 1;
        }
        epoll_event ready[256];
        while (!stop_) {
            const int count = ::epoll_wait(epoll_, ready, 256, 50);
            for (int i = 0; i < count; ++i) {
                int got = 0;
                // Takes up to 64 datagrams per call until the socket is empty, when the call
                // returns -1 and the loop moves on to the next ready socket.
                while ((got = ::recvmmsg(ready[i].data.fd, messages, kBatch, MSG_DONTWAIT,
                                         nullptr)) > 0)
                    received_ += static_cast<std::uint64_t>(got);
            }
        }
    }

    int epoll_;
    std::atomic<bool> stop_{false};
    // Written by the Drain thread and read by the benchmark thread, hence atomic.
    std::atomic<std::uint64_t> received_{0};
    std::thread thread_;
};

// One publisher's numbered packets, built once and renumbered as they go.
struct Publisher {
    std::unique_ptr<Socket> socket;
    MediaRecord audio;
    MediaRecord fragment;
    MediaRecord lastFragment;
    // Audio and video are numbered separately, so packets of one channel leave no gaps in the
    // other's sequence.
    std::uint32_t audioSequence = 0;
    std::uint32_t videoSequence = 0;
    int frames = 0;

    void sendAudio(std::uint16_t port) {
        // Rewrites the header inside the prepared packet, so sending builds no new packet and
        // stays out of the heap figures.
        writeMediaPacketHeader(audio, audioSequence++, kAudioPayload, kAudioChannel);
        socket->send(audio, port);
    }
    void sendFrame(std::uint16_t port) {
        // Alternates 2 and 3 fragments: 8 frames a second make 4 * 2 + 4 * 3 = 20 video packets,
        // or 30 packets per publisher with the 10 of audio.
        const int fragments = frames++ % 2 == 0 ? 2 : 3;
        for (int i = 0; i < fragments; ++i) {
            MediaRecord& packet = i + 1 == fragments ? lastFragment : fragment;
            writeMediaPacketHeader(
                packet, videoSequence++,
                static_cast<std::uint16_t>(packet.size() - media_packet::kHeaderBytes),
                kVideoChannel);
            socket->send(packet, port);
        }
    }
};

// memberId names the publisher to be watched and is 0 when a publisher registers itself. Any code
// other than kPublish builds a receive request.
MediaRecord registration(std::int32_t code, std::int32_t userId, std::int32_t memberId) {
    const MediaRegistration request{mediaKeyText(loginKeyOf(userId), deploy_defaults::kScrambleKey),
                                    memberId, 0};
    return code == media_cmd::kPublish ? buildPublishRequest(request)
                                       : buildReceiveRequest(request);
}

// streams: how many publishers each subscriber watches (a receiver endpoint per stream).
void BM_MediaRelayFanOut(benchmark::State& state) {
    const int streams = static_cast<int>(state.range(0));
    PollEventLoop loop;
    OpenAuthority authority;
    MediaServer server(loop, authority, 125000);
    // Taken just before start(), so the ids that are new afterwards are those of the server's
    // threads. The loop's thread starts later and is found separately, so its time is not counted
    // twice.
    const std::set<pid_t> before = threadIds();
    server.start(htonl(INADDR_LOOPBACK), 0, htonl(INADDR_LOOPBACK));
    std::set<pid_t> relayThreads;
    for (const pid_t id : threadIds())
        if (!before.contains(id)) relayThreads.insert(id);
    std::atomic<pid_t> loopThread{0};
    // Queued before the loop has a thread; the task stores the id of whichever thread runs the
    // loop, and the benchmark waits for a non-zero value before measuring.
    loop.post([&] { loopThread = ::gettid(); });
    LoopThread running(loop);
    // The server was started with port 0, so the port actually bound has to be asked for.
    const std::uint16_t port = server.boundPort();

    std::vector<Publisher> publishers(kPublishers);
    for (int p = 0; p < kPublishers; ++p) {
        Publisher& publisher = publishers[static_cast<std::size_t>(p)];
        publisher.socket = std::make_unique<Socket>();
        publisher.audio =
            buildMediaDataPacket(0, kAudioChannel, std::vector<std::uint8_t>(kAudioPayload, 1));
        publisher.fragment =
            buildMediaDataPacket(0, kVideoChannel, std::vector<std::uint8_t>(kFragmentPayload, 2));
        publisher.lastFragment = buildMediaDataPacket(
            0, kVideoChannel, std::vector<std::uint8_t>(kLastFragmentPayload, 3));
        publisher.socket->send(registration(media_cmd::kPublish, kFirstUserId + p, 0), port);
        // Waits for the answer before the next publisher registers, so a failure ends the run at
        // once.
        if (!readPublishAnswer(publisher.socket->receive())) {
            state.SkipWithError("a publisher was not registered");
            return;
        }
    }
    // Each subscriber endpoint asks for its grant, then subscribes to audio and video.
    Socket registrar;
    std::vector<std::unique_ptr<Socket>> endpoints;
    for (int s = 0; s < kSubscribers * streams; ++s) {
        // Consecutive endpoints go round the publishers while the user changes every streams
        // endpoints. With 8 streams, endpoints 0 to 7 belong to user 20008 and watch 20000 to
        // 20007, and endpoint 8 starts user 20009; with 1 stream, endpoint 9 is user 20017
        // watching 20001.
        const std::int32_t member = kFirstUserId + s % kPublishers;
        endpoints.push_back(std::make_unique<Socket>());
        registrar.send(
            registration(media_cmd::kReceive, kFirstUserId + kPublishers + s / streams, member),
            port);
        const auto answer = readReceiveAnswer(registrar.receive());
        if (!answer || answer->relayAddress == 0) {
            state.SkipWithError("a receiver was refused");
            return;
        }
        // Sent from the endpoint's own socket, not from registrar, because this is the socket the
        // Drain reads for media.
        endpoints.back()->send(buildSubscribeRequest({member, 0x3}), port);
    }
    // Declared after endpoints, so its thread is joined before the sockets close.
    Drain drain(endpoints);
    while (loopThread == 0) std::this_thread::yield();

    const auto relayCpu = [&] {
        std::uint64_t total = threadCpuNs(loopThread);
        for (const pid_t id : relayThreads) total += threadCpuNs(id);
        return total;
    };
    // What the process allocates with no media flowing: the loop's timers and the drain.
    const std::uint64_t idleHeap = bench::heapAllocations();
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::uint64_t idleAllocations = bench::heapAllocations() - idleHeap;
    const MediaServer::Statistics first = server.statistics();
    const std::uint64_t cpuBefore = relayCpu();
    // statistics() is called before this count and, at the end, after the closing one, so any
    // allocation it makes stays out of the figure.
    const std::uint64_t heapBefore = bench::heapAllocations();
    const std::uint64_t dropsBefore = receiveBufferErrors();
    // Ticks are scheduled from this fixed start, so a late tick does not delay the later ones; the
    // loop sends without sleeping until it has caught up.
    auto due = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int tick = 0; tick < kTicksPerSecond; ++tick) {
            for (int p = 0; p < kPublishers; ++p) {
                Publisher& publisher = publishers[static_cast<std::size_t>(p)];
                // True every tenth tick, so 10 times a second. Adding p staggers the publishers:
                // publisher 0 sends at ticks 0, 10, 20 and publisher 3 at 7, 17, 27.
                if ((tick + p) % (kTicksPerSecond / 10) == 0) publisher.sendAudio(port);
                const int shifted = (tick + p * 3) % kTicksPerSecond;
                // Sends when the frame number, shifted * 8 / 100, differs from that of the tick
                // before: at shifted 0, 13, 25, 38, 50, 63, 75 and 88, so 8 times a second
                // although 100 is no multiple of 8. The modulo makes tick 0 compare with tick 99,
                // frame 7. The offset of p * 3 keeps the publishers from sending their frames
                // together.
                if (shifted * kFramesPerSecond / kTicksPerSecond !=
                    (shifted + kTicksPerSecond - 1) % kTicksPerSecond * kFramesPerSecond /
                        kTicksPerSecond)
                    publisher.sendFrame(port);
            }
            due += std::chrono::milliseconds(1000 / kTicksPerSecond);
            std::this_thread::sleep_until(due);
        }
    }
    // What is still on its way belongs to the last second.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::uint64_t cpu = relayCpu() - cpuBefore;
    const std::uint64_t heap = bench::heapAllocations() - heapBefore;
    const std::uint64_t drops = receiveBufferErrors() - dropsBefore;
    const MediaServer::Statistics last = server.statistics();
    // One iteration is 100 ticks of 10 ms, so the iteration count is also the seconds of media.
    const auto seconds = static_cast<double>(state.iterations());
    const auto relayed = static_cast<double>(last.counters.relayed - first.counters.relayed);
    const auto received = static_cast<double>(last.counters.relayed - first.counters.relayed +
                                              last.counters.capped - first.counters.capped);
    // One second of a core is 1e9 ns, so dividing by 1e7 gives percent: 250,000,000 ns in one
    // second is 25 percent, or 250 ms in the next figure.
    state.counters["relay_cpu_percent_of_core"] = static_cast<double>(cpu) / 1e7 / seconds;
    state.counters["relay_cpu_ms_per_media_s"] = static_cast<double>(cpu) / 1e6 / seconds;
    state.counters["datagrams_out_per_s"] = relayed / seconds;
    state.counters["ns_per_relayed_datagram"] = static_cast<double>(cpu) / relayed;
    state.counters["allocations_per_relayed"] = static_cast<double>(heap) / relayed;
    state.counters["allocations_per_s"] = static_cast<double>(heap) / seconds;
    state.counters["allocations_per_idle_s"] = static_cast<double>(idleAllocations);
    state.counters["rcvbuf_errors"] = static_cast<double>(drops);
    state.counters["sends_dropped"] = static_cast<double>(last.sendsDropped - first.sendsDropped);
    state.counters["capped"] = static_cast<double>(last.counters.capped - first.counters.capped);
    // Datagrams read by the Drain over datagrams relayed; what was still unread in a socket at
    // this point lowers it.
    state.counters["subscriber_share_received"] = static_cast<double>(drain.received()) / relayed;
    state.counters["subscriptions"] = static_cast<double>(last.subscriptions);
    benchmark::DoNotOptimize(received);
}
// The arguments give 500 and 4,000 subscriber sockets, all open at once, so the process needs a
// descriptor limit above that. Real time is used because the benchmark thread mostly sleeps
// between ticks.
BENCHMARK(BM_MediaRelayFanOut)
    ->Arg(1)
    ->Arg(kPublishers)
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv
