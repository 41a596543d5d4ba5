// Sustained throughput of reliable messages on loopback, reliable datagrams beside ENet, with
// the message envelope on and off. The sender keeps a bounded number of messages in flight so
// that the figures measure delivery, not the kernel dropping what overflows its buffers.
// Every malloc in the process is counted, to show the heap traffic per message.
#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/HeapCounter.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "foundation/WireRecord.h"
#include "foundation/kivEncrypt.h"
#include "protocol/Commands.h"
#include "transport/MessageEnvelope.h"
#include "transport/PackUdpWire.h"
#include "transport/uPackUdp.h"

namespace {

const std::uint32_t kLoopback = htonl(INADDR_LOOPBACK);
constexpr int kReceiveBufferBytes = 1 << 20;
// Fragments of 800 bytes allowed in flight: a third of what the 1 MiB buffer holds.
constexpr std::size_t kWindowFragments = 384;
// The largest record whose sealed form (padded to 8, plus 4) still fits one message.
constexpr std::size_t kMaxSealableRecord = 65528;

std::size_t windowMessages(std::size_t messageBytes) {
    const std::size_t fragments =
        (messageBytes + kiv::packudp::kMaxFragmentPayload - 1) / kiv::packudp::kMaxFragmentPayload;
    return std::max<std::size_t>(2, kWindowFragments / fragments);
}

// Voluntary and involuntary, of every thread of the process.
double contextSwitches() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_nvcsw + usage.ru_nivcsw);
}

double processCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The message as sent: a bare payload, or a record with the envelope's magic and code, sealed.
class Payload {
public:
    Payload(std::size_t bytes, bool sealed) : record_(bytes, 0x5a), sealed_(sealed) {
        if (!sealed_) return;
        kiv::RecordWriter writer(record_);
        writer.putI32(0, kiv::kMessageMagic);
        writer.putI32(4, 1000);
    }

    std::span<const std::uint8_t> next() {
        if (!sealed_) return record_;
        kiv::sealRecord(cipher_, record_, wire_);
        return wire_;
    }

    // Whether a received message is whole; opens it first when sealed.
    bool accept(std::span<const std::uint8_t> message) const {
        if (!sealed_) return message.size() == record_.size();
        const auto record = kiv::openRecord(cipher_, message);
        return record && record->size() == record_.size();
    }

private:
    kiv::TEncrypt cipher_{"bench-key-0123456789"};
    std::vector<std::uint8_t> record_;
    std::vector<std::uint8_t> wire_;
    bool sealed_;
};

// What both transports report, the same way. A message the transport gave up on would keep
// the window full for ever: after kStall without a delivery the ones in flight count as lost.
struct Tally {
    static constexpr auto kStall = std::chrono::seconds(5);

    std::atomic<std::uint64_t> delivered{0};
    std::atomic<std::uint64_t> rejected{0};
    std::uint64_t sent = 0;
    std::uint64_t lost = 0;
    std::uint64_t allocationsAtStart = 0;
    double cpuAtStart = 0;
    double switchesAtStart = 0;
    std::mutex mutex;
    std::condition_variable deliveredMore;

    void start() {
        allocationsAtStart = kiv::bench::heapAllocations();
        cpuAtStart = processCpuSeconds();
        switchesAtStart = contextSwitches();
    }

    void onDelivery(bool whole) {
        if (!whole) rejected.fetch_add(1, std::memory_order_relaxed);
        {
            const std::lock_guard lock(mutex);
            delivered.fetch_add(1, std::memory_order_release);
        }
        deliveredMore.notify_one();
    }

    // A message written off as lost may still arrive late (after a resend), and one forgotten by
    // the receiver's duplicate memory may arrive twice: neither may make the count wrap.
    std::uint64_t inFlight() const {
        const std::uint64_t settled = lost + delivered.load(std::memory_order_acquire);
        return sent > settled ? sent - settled : 0;
    }

    // Returns once at most `limit` messages are in flight.
    void waitUntilInFlight(std::uint64_t limit) {
        std::unique_lock lock(mutex);
        while (inFlight() > limit) {
            const std::uint64_t before = delivered.load();
            if (!deliveredMore.wait_for(lock, kStall, [&] { return delivered.load() != before; })) {
                lost += inFlight();
            }
        }
    }

    void report(benchmark::State& state, std::size_t messageBytes) const {
        const double messages = static_cast<double>(sent);
        const double datagrams =
            messages * static_cast<double>(std::max<std::size_t>(
                           1, (messageBytes + kiv::packudp::kMaxFragmentPayload - 1) /
                                  kiv::packudp::kMaxFragmentPayload));
        state.SetItemsProcessed(static_cast<std::int64_t>(sent));
        state.SetBytesProcessed(static_cast<std::int64_t>(sent * messageBytes));
        state.counters["allocs_per_msg"] =
            static_cast<double>(kiv::bench::heapAllocations() - allocationsAtStart) / messages;
        state.counters["cpu_us_per_msg"] = (processCpuSeconds() - cpuAtStart) * 1e6 / messages;
        state.counters["cpu_ns_per_800B"] = (processCpuSeconds() - cpuAtStart) * 1e9 / datagrams;
        state.counters["csw_per_800B"] = (contextSwitches() - switchesAtStart) / datagrams;
        state.counters["rejected"] = static_cast<double>(rejected.load());
        const std::uint64_t arrived = delivered.load();
        state.counters["lost"] = static_cast<double>(sent > arrived ? sent - arrived : 0);
        state.counters["extra_deliveries"] =
            static_cast<double>(arrived > sent ? arrived - sent : 0);
    }
};

void BM_PackUdpThroughput(benchmark::State& state) {
    const auto messageBytes = static_cast<std::size_t>(state.range(0));
    Payload payload(messageBytes, state.range(1) != 0);
    Tally tally;
    kiv::PollEventLoop loop;
    kiv::TPackUdp sender(loop);
    kiv::TPackUdp receiver(loop);
    receiver.OnReceive = [&](kiv::TPackUdp&, std::uint32_t, std::span<const std::uint8_t> message,
                             std::uint16_t) { tally.onDelivery(payload.accept(message)); };
    receiver.socket().setReceiveBufferSize(kReceiveBufferBytes);
    sender.socket().setReceiveBufferSize(kReceiveBufferBytes);  // for the acknowledgements
    receiver.setActive(true);
    sender.setActive(true);
    const kiv::LoopThread loopThread(loop);

    const std::uint64_t window = windowMessages(messageBytes);
    tally.start();
    for (auto _ : state) {
        tally.waitUntilInFlight(window - 1);
        sender.send(kLoopback, receiver.boundPort(), payload.next());
        ++tally.sent;
    }
    tally.waitUntilInFlight(0);
    tally.report(state, messageBytes);
    state.counters["window_msgs"] = static_cast<double>(window);
}

// ENet's hosts are not thread-safe: the receiving host is serviced on a thread of its own,
// the sending host on the benchmark's thread.
class EnetPair {
public:
    EnetPair() {
        ENetAddress address{};
        address.host = kLoopback;
        address.port = 0;
        server_ = enet_host_create(&address, 1, 1, 0, 0);
        client_ = enet_host_create(nullptr, 1, 1, 0, 0);
        enet_socket_set_option(server_->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
        enet_socket_set_option(client_->socket, ENET_SOCKOPT_RCVBUF, kReceiveBufferBytes);
        enet_socket_get_address(server_->socket, &address);
        address.host = kLoopback;
        peer_ = enet_host_connect(client_, &address, 1, 0);
        bool clientUp = false;
        bool serverUp = false;
        ENetEvent event{};
        while (!clientUp || !serverUp) {
            if (enet_host_service(client_, &event, 1) > 0)
                clientUp |= event.type == ENET_EVENT_TYPE_CONNECT;
            if (enet_host_service(server_, &event, 1) > 0)
                serverUp |= event.type == ENET_EVENT_TYPE_CONNECT;
        }
    }
    ~EnetPair() {
        stop_ = true;
        if (receiving_.joinable()) receiving_.join();
        enet_host_destroy(client_);
        enet_host_destroy(server_);
    }
    EnetPair(const EnetPair&) = delete;
    EnetPair& operator=(const EnetPair&) = delete;

    void startReceiving(const Payload& payload, Tally& tally) {
        receiving_ = std::thread([this, &payload, &tally] {
            ENetEvent event{};
            while (!stop_) {
                if (enet_host_service(server_, &event, 1) <= 0) continue;
                if (event.type != ENET_EVENT_TYPE_RECEIVE) continue;
                tally.onDelivery(payload.accept({event.packet->data, event.packet->dataLength}));
                enet_packet_destroy(event.packet);
            }
        });
    }

    void send(std::span<const std::uint8_t> message) {
        ENetPacket* packet =
            enet_packet_create(message.data(), message.size(), ENET_PACKET_FLAG_RELIABLE);
        enet_peer_send(peer_, 0, packet);
        enet_host_flush(client_);
    }

    // Takes in the acknowledgements and sends what the window allows.
    void service() {
        ENetEvent event{};
        enet_host_service(client_, &event, 1);
    }

private:
    ENetHost* server_ = nullptr;
    ENetHost* client_ = nullptr;
    ENetPeer* peer_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread receiving_;
};

void BM_EnetThroughput(benchmark::State& state) {
    const auto messageBytes = static_cast<std::size_t>(state.range(0));
    Payload payload(messageBytes, state.range(1) != 0);
    Tally tally;
    enet_initialize();
    {
        EnetPair pair;
        pair.startReceiving(payload, tally);
        const std::uint64_t window = windowMessages(messageBytes);
        tally.start();
        for (auto _ : state) {
            while (tally.inFlight() >= window) pair.service();
            pair.send(payload.next());
            ++tally.sent;
        }
        while (tally.inFlight() > 0) pair.service();
        tally.report(state, messageBytes);
        state.counters["window_msgs"] = static_cast<double>(window);
    }
    enet_deinitialize();
}

// Sizes: one byte below, at and above one fragment, and the largest message; sealed records
// must leave room for the cipher's padding and length, so the largest sealed one is smaller.
void sizes(benchmark::internal::Benchmark* bench) {
    for (const std::int64_t bytes : {100, 800, 801, 65535}) bench->Args({bytes, 0});
    for (const std::int64_t bytes : {std::int64_t{100}, std::int64_t{800}, std::int64_t{801},
                                     static_cast<std::int64_t>(kMaxSealableRecord)}) {
        bench->Args({bytes, 1});
    }
    bench->ArgNames({"bytes", "sealed"})->UseRealTime();
}

BENCHMARK(BM_PackUdpThroughput)->Apply(sizes);
BENCHMARK(BM_EnetThroughput)->Apply(sizes);

}  // namespace
