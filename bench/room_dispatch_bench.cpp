// How fast a room session shows what arrives, at its own pace: whole clients (hall and room
// sessions over links of their own, real sockets, the bot's room view) in a room on an
// in-process kivserver, with no pumping, so that every record waits for its session's timer.
// A burst of 100 lines from one member, and a room that chats at a steady rate for ten seconds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchAccounts.h"
#include "bench/CrowdServer.h"
#include "bench/Percentile.h"
#include "bench/RoomCrowd.h"
#include "chat/ChatRelays.h"
#include "protocol/Commands.h"

namespace kiv::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMembers = 20;
constexpr std::size_t kSpeakers = 5;  // members 0..4 speak, the rest only listen
constexpr std::size_t kClientThreads = 2;
constexpr std::size_t kBurstLines = 100;
constexpr auto kRateWindow = std::chrono::seconds(10);
constexpr auto kSampleEvery = std::chrono::milliseconds(100);
// How long the listeners get to catch up once the room falls quiet.
constexpr auto kCatchUpLimit = std::chrono::seconds(120);
constexpr std::size_t kMaxLines = 4000;

// Lines are numbered in their text ("d<number>"); a listener's line is shown when its session
// takes the relay off the link and hands it to the view.
class ShownWatch {
public:
    ShownWatch() : sentNs_(kMaxLines), shownCount_(kMembers), lastShownNs_(kMembers) {}

    void sending(std::size_t line) {
        sentNs_[line] = steadyNs();
        ++said_;
    }

    void taken(std::size_t member, std::span<const std::uint8_t> record) {
        if (member < kSpeakers || recordCommand(record) != cmd::kPublicChatLine) return;
        const auto relay = readPublicChatRelay(record);
        std::size_t line = 0;
        if (!relay || relay->text.size() < 2 ||
            std::from_chars(relay->text.data() + 1, relay->text.data() + relay->text.size(), line)
                    .ec != std::errc{} ||
            line >= kMaxLines)
            return;
        const std::int64_t now = steadyNs();
        ++shownCount_[member];
        lastShownNs_[member] = now;
        const std::lock_guard lock(mutex_);
        latencyMs_.push_back(static_cast<double>(now - sentNs_[line]) / 1e6);
    }

    // Members whose join got lost are not counted.
    void setListening(std::size_t member, bool on) { listening_[member] = on; }
    std::size_t listeners() const {
        return static_cast<std::size_t>(std::count(listening_.begin(), listening_.end(), true));
    }
    std::size_t said() const { return said_; }
    std::size_t shown(std::size_t member) const { return shownCount_[member]; }
    std::size_t fewestShown() const {
        std::size_t fewest = kMaxLines;
        for (std::size_t m = kSpeakers; m < kMembers; ++m) {
            if (listening_[m]) fewest = std::min(fewest, shown(m));
        }
        return fewest;
    }
    // Lines said that the listener with the most waiting has not shown yet.
    std::size_t longestBacklog() const { return said() - fewestShown(); }
    std::int64_t lastShownNs() const {
        std::int64_t last = 0;
        for (std::size_t m = kSpeakers; m < kMembers; ++m)
            last = std::max(last, lastShownNs_[m].load());
        return last;
    }
    std::vector<double> latencyMs() {
        const std::lock_guard lock(mutex_);
        return latencyMs_;
    }

private:
    std::vector<std::atomic<std::int64_t>> sentNs_;
    std::vector<bool> listening_ = std::vector<bool>(kMembers, false);
    std::atomic<std::size_t> said_{0};
    std::vector<std::atomic<std::size_t>> shownCount_;
    std::vector<std::atomic<std::int64_t>> lastShownNs_;
    std::mutex mutex_;
    std::vector<double> latencyMs_;  // guarded by mutex_
};

struct Room {
    ShownWatch watch;
    CrowdServer server{static_cast<int>(kMembers)};
    RoomCrowd crowd{
        server,
        kMembers,
        kClientThreads,
        {.taken = [this](std::size_t member,
                         std::span<const std::uint8_t> record) { watch.taken(member, record); },
         .joining = {}}};

    // Everyone in, the entry traffic handled, and from then on each session at its own pace.
    bool ready() {
        if (!crowd.loginAll()) return false;
        crowd.enter(1, kMembers);
        for (std::size_t m = 0; m < kMembers; ++m) {
            if (m < kSpeakers && !crowd.isJoined(m)) return false;
            watch.setListening(m, m >= kSpeakers && crowd.isJoined(m));
        }
        crowd.settle();
        crowd.setPumping(false);
        return true;
    }
    void say(std::size_t speaker, std::size_t line) {
        crowd.say(speaker, "d" + std::to_string(line), [this, line] { watch.sending(line); });
    }
    double longestQueue() const {
        std::size_t longest = 0;
        for (std::size_t m = kSpeakers; m < kMembers; ++m) {
            if (crowd.isJoined(m)) longest = std::max(longest, crowd.inboundLength(m));
        }
        return static_cast<double>(longest);
    }
    double shed() const {
        std::uint64_t all = 0;
        for (std::size_t m = kSpeakers; m < kMembers; ++m) {
            if (crowd.isJoined(m)) all += crowd.shedRecords(m);
        }
        return static_cast<double>(all);
    }
    // Waits until every listener has shown `lines`, or the limit.
    void catchUp(std::size_t lines) {
        const auto deadline = Clock::now() + kCatchUpLimit;
        while (watch.fewestShown() < lines && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
};

double msSince(Clock::time_point from, std::int64_t ns) {
    const auto fromNs =
        std::chrono::duration_cast<std::chrono::nanoseconds>(from.time_since_epoch()).count();
    return static_cast<double>(ns - fromNs) / 1e6;
}

void BM_Burst(benchmark::State& state) {
    auto room = std::make_unique<Room>();
    if (!room->ready()) {
        state.SkipWithError("the crowd did not get into the room");
        return;
    }
    double allMs = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        for (std::size_t line = 0; line < kBurstLines; ++line) room->say(0, line);
        room->catchUp(kBurstLines);
        allMs = msSince(start, room->watch.lastShownNs());
    }
    const std::vector<double> latencies = room->watch.latencyMs();
    state.counters["all_shown_ms"] = allMs;
    state.counters["first_shown_ms"] = percentile(latencies, 0.0);
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["shown_fraction"] = static_cast<double>(latencies.size()) /
                                       static_cast<double>(kBurstLines * room->watch.listeners());
    state.counters["listeners"] = static_cast<double>(room->watch.listeners());
}
BENCHMARK(BM_Burst)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// kSpeakers members share the rate for kRateWindow; every kSampleEvery the longest backlog of
// a listener (lines said but not yet shown there) is sampled.
void BM_SteadyRate(benchmark::State& state) {
    auto room = std::make_unique<Room>();
    if (!room->ready()) {
        state.SkipWithError("the crowd did not get into the room");
        return;
    }
    const auto rate = static_cast<double>(state.range(0));
    std::vector<double> backlog;
    std::vector<double> queued;  // the longest link queue of a listener
    std::size_t lines = 0;
    double catchUp = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const auto end = start + kRateWindow;
        auto nextSample = start + kSampleEvery;
        for (auto due = start; due < end && lines < kMaxLines; ++lines) {
            std::this_thread::sleep_until(due);
            if (Clock::now() >= nextSample) {
                backlog.push_back(static_cast<double>(room->watch.longestBacklog()));
                queued.push_back(room->longestQueue());
                nextSample += kSampleEvery;
            }
            room->say(lines % kSpeakers, lines);
            due = start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(static_cast<double>(lines + 1) / rate));
        }
        backlog.push_back(static_cast<double>(room->watch.longestBacklog()));
        const auto quiet = Clock::now();
        room->catchUp(lines);
        catchUp = msSince(quiet, room->watch.lastShownNs());
    }
    const std::vector<double> latencies = room->watch.latencyMs();
    state.counters["lines_per_s"] = rate;
    state.counters["latency_median_ms"] = percentile(latencies, 0.5);
    state.counters["latency_p99_ms"] = percentile(latencies, 0.99);
    state.counters["latency_max_ms"] = percentile(latencies, 1.0);
    state.counters["backlog_median"] = percentile(backlog, 0.5);
    state.counters["backlog_max"] = percentile(backlog, 1.0);
    state.counters["backlog_at_end"] = backlog.back();
    state.counters["catch_up_ms"] = std::max(0.0, catchUp);
    state.counters["queue_median"] = percentile(queued, 0.5);
    state.counters["queue_max"] = percentile(queued, 1.0);
    state.counters["shed"] = room->shed();
    state.counters["shown_fraction"] =
        static_cast<double>(latencies.size()) / static_cast<double>(lines * (kMembers - kSpeakers));
}
BENCHMARK(BM_SteadyRate)
    ->ArgName("lines_per_s")
    ->Arg(200)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv::bench
