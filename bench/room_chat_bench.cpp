// Chat in a room of 200 members on kivserver, each a whole client on loopback: the time from a
// member's line (19012) to its relay (9013) at every other member, and the rate of lines the
// server's one loop thread keeps up with in that room.
#include <benchmark/benchmark.h>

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

// With these 200 members the crowd loads the server as one busy room. `ready` accepts a run once
// nine tenths have entered, that is 180 of them, so the counters divide by the members that really
// joined and not by this constant.
constexpr std::size_t kMembers = 200;
constexpr std::size_t kClientThreads = 4;
constexpr std::size_t kLatencyLines = 100;
constexpr std::size_t kSpeakers = 10;
constexpr auto kRateWindow = std::chrono::seconds(3);
constexpr auto kLineDeadline = std::chrono::seconds(5);
// The largest line number plus one that `ChatWatch` has slots for. The fastest rate here, 800
// lines a second for 3 seconds, comes to about 2400, and the sending loop of `BM_ChatRate` also
// stops at this bound.
constexpr std::size_t kMaxLines = 10000;

// Lines are numbered in their text ("n<number>"); each member's relays are timed against the
// moment the speaker's session sent the line.
class ChatWatch {
public:
    // The vectors get their full size here and never grow, since atomics can be neither copied nor
    // moved. Each slot starts at zero.
    ChatWatch() : sentNs_(kMaxLines), lastNs_(kMaxLines), delivered_(kMaxLines) {}

    // Runs before the line's relays can arrive, so that `taken` finds the start time in place. The
    // index is not checked: callers must keep `line` below kMaxLines.
    void sending(std::size_t line) { sentNs_[line] = steadyNs(); }

    // Called for each record a member's session takes, from several client threads, hence the
    // atomics and the mutex. Records that are not public chat, and texts without a number in
    // range, are passed over.
    void taken(std::size_t member, std::span<const std::uint8_t> record) {
        if (recordCommand(record) != cmd::kPublicChatLine) return;
        const auto relay = readPublicChatRelay(record);
        std::size_t line = 0;
        // The number starts after the one-letter prefix, so a usable text has at least two
        // characters: "n17" gives 17, while "n" alone is dropped.
        if (!relay || relay->text.size() < 2 ||
            std::from_chars(relay->text.data() + 1, relay->text.data() + relay->text.size(), line)
                    .ec != std::errc{} ||
            line >= kMaxLines)
            return;
        // The speaker gets its own line back as well. It is left out, which is why `listeners` is
        // one less than the members joined.
        if (relay->speakerId == kFirstBenchUser + static_cast<std::int32_t>(member)) return;
        const std::int64_t now = steadyNs();
        std::int64_t last = lastNs_[line];
        // Raises the line's last arrival to `now` unless another thread has stored a later one. A
        // failed exchange reloads `last`, so the test runs again on the fresh value: with 50
        // stored and `now` at 40, the loop ends and 50 stays.
        while (last < now && !lastNs_[line].compare_exchange_weak(last, now)) {
        }
        // Counted after the last arrival is stored, so whoever sees the full count also reads a
        // final time in `lastNs_`.
        ++delivered_[line];
        const std::lock_guard lock(mutex_);
        memberMs_.push_back(static_cast<double>(now - sentNs_[line]) / 1e6);
    }

    std::size_t delivered(std::size_t line) const { return delivered_[line]; }
    // The time until the last listener had the line, for the lines that reached everyone.
    std::vector<double> everyoneMs(std::size_t first, std::size_t end,
                                   std::size_t listeners) const {
        // A line that missed even one listener gives no time here, so the result may be shorter
        // than the range asked for. `BM_ChatLine` reports that difference as `lines_short`.
        std::vector<double> times;
        for (std::size_t line = first; line < end; ++line) {
            if (delivered_[line] == listeners)
                times.push_back(static_cast<double>(lastNs_[line] - sentNs_[line]) / 1e6);
        }
        return times;
    }
    std::vector<double> memberMs() {
        const std::lock_guard lock(mutex_);
        return memberMs_;
    }

private:
    std::vector<std::atomic<std::int64_t>> sentNs_;
    std::vector<std::atomic<std::int64_t>> lastNs_;
    std::vector<std::atomic<std::size_t>> delivered_;
    std::mutex mutex_;
    std::vector<double> memberMs_;  // guarded by mutex_
};

// The server, a room of kMembers and the watch, ready to chat.
struct ChatRoom {
    // The order of the members matters: the crowd's callback uses the watch and the crowd is built
    // on the server, so the crowd is declared last and destroyed first. The callback holds `this`,
    // so a room must stay where it was made.
    ChatWatch watch;
    CrowdServer server{static_cast<int>(kMembers)};
    std::size_t listeners = 0;  // everyone in the room but the speaker
    RoomCrowd crowd{
        server,
        kMembers,
        kClientThreads,
        {.taken = [this](std::size_t member,
                         std::span<const std::uint8_t> record) { watch.taken(member, record); },
         .joining = {}}};

    bool ready() {
        if (!crowd.loginAll() || crowd.enter(1, kMembers) < kMembers * 9 / 10) return false;
        // Set after the entries and before the first line, as it is the count a line must reach to
        // be complete. With all 200 in, it is 199.
        listeners = crowd.joined() - 1;
        crowd.settle();
        return true;
    }
    // The time is taken in the callback and not here, so that the wait for the speaker's session
    // is not counted as the server's.
    void say(std::size_t speaker, std::size_t line) {
        crowd.say(speaker, "n" + std::to_string(line), [this, line] { watch.sending(line); });
    }
};

double cpuUs(std::chrono::nanoseconds cpu) {
    return std::chrono::duration<double, std::micro>(cpu).count();
}

void BM_ChatLine(benchmark::State& state) {
    auto room = std::make_unique<ChatRoom>();
    if (!room->ready()) {
        state.SkipWithError("the crowd did not get into the room");
        return;
    }
    room->crowd.setPumping(state.range(0) != 0);
    // Read after logins and entries, so the CPU figures cover the chat alone.
    const auto cpuBefore = room->server.loopCpu();
    std::size_t line = 0;
    for (auto _ : state) {
        room->say(0, line);
        const auto deadline = Clock::now() + kLineDeadline;
        // One line at a time: the next is said when everyone has this one or after five seconds,
        // so a lost relay cannot hang the run. The 200 microsecond sleep does not blur the latency
        // counters, which come from the times stored in `taken`.
        while (room->watch.delivered(line) < room->listeners && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ++line;
    }
    const double cpu = cpuUs(room->server.loopCpu() - cpuBefore);
    const std::vector<double> memberMs = room->watch.memberMs();
    const std::vector<double> everyoneMs = room->watch.everyoneMs(0, line, room->listeners);
    state.counters["member_median_ms"] = percentile(memberMs, 0.5);
    state.counters["member_p99_ms"] = percentile(memberMs, 0.99);
    state.counters["everyone_median_ms"] = percentile(everyoneMs, 0.5);
    state.counters["everyone_p99_ms"] = percentile(everyoneMs, 0.99);
    state.counters["lines_short"] = static_cast<double>(line - everyoneMs.size());
    state.counters["server_cpu_us_per_line"] = cpu / static_cast<double>(line);
    // Divides by all members joined, the speaker too, as it is also sent the relay: 100 lines to
    // 200 members make 20000 relays.
    state.counters["server_cpu_us_per_9013"] =
        cpu / static_cast<double>(line * room->crowd.joined());
    state.counters["login_retries"] = static_cast<double>(room->crowd.loginRetries());
    state.counters["members"] = static_cast<double>(room->crowd.joined());
}
// 1: records handed to the room sessions each millisecond; 0: the sessions' own 30 ms tick.
BENCHMARK(BM_ChatLine)
    ->ArgName("pumped")
    ->Arg(1)
    ->Arg(0)
    ->Iterations(kLatencyLines)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// kSpeakers members share the offered rate for kRateWindow. Where the server keeps up, the
// last second's lines arrive as fast as the first second's; past it they wait longer and longer.
void BM_ChatRate(benchmark::State& state) {
    auto room = std::make_unique<ChatRoom>();
    if (!room->ready()) {
        state.SkipWithError("the crowd did not get into the room");
        return;
    }
    const auto rate = static_cast<double>(state.range(0));
    std::vector<std::size_t> speakers;
    // Takes the first ten members that joined, so a lost join costs no lines.
    for (std::size_t m = 0; m < kMembers && speakers.size() < kSpeakers; ++m) {
        if (room->crowd.isJoined(m)) speakers.push_back(m);
    }
    std::size_t lines = 0;
    std::size_t firstSecondEnd = 0;
    double busy = 0.0;
    for (auto _ : state) {
        const auto cpuBefore = room->server.loopCpu();
        const auto start = Clock::now();
        const auto end = start + kRateWindow;
        for (auto due = start; due < end && lines < kMaxLines; ++lines) {
            std::this_thread::sleep_until(due);
            // One past the last line sent in the first second, to fit the half-open ranges of
            // `everyoneMs`.
            if (Clock::now() - start < std::chrono::seconds(1)) firstSecondEnd = lines + 1;
            room->say(speakers[lines % speakers.size()], lines);
            due = start + std::chrono::duration_cast<Clock::duration>(
                              std::chrono::duration<double>(static_cast<double>(lines + 1) / rate));
        }
        const auto window = Clock::now() - start;
        // The share of one core that the loop thread used, 1.0 being a full core. It is taken
        // before `settle`, so the quiet time afterwards does not lower it.
        busy = cpuUs(room->server.loopCpu() - cpuBefore) /
               std::chrono::duration<double, std::micro>(window).count();
        room->crowd.settle();
    }
    // The last `rate` lines stand for the last second: 150 lines at 50 a second give 100. The
    // `min` keeps the unsigned subtraction from wrapping when fewer lines were sent.
    const std::size_t lastSecondStart = lines - std::min(lines, static_cast<std::size_t>(rate));
    std::size_t deliveries = 0;
    for (std::size_t line = 0; line < lines; ++line) deliveries += room->watch.delivered(line);
    const std::vector<double> memberMs = room->watch.memberMs();
    state.counters["lines_per_s"] = rate;
    // Lines that reached only some members count here with the part that arrived, while the two
    // `everyone` figures below leave them out.
    state.counters["delivered_fraction"] =
        static_cast<double>(deliveries) / static_cast<double>(lines * room->listeners);
    state.counters["member_median_ms"] = percentile(memberMs, 0.5);
    state.counters["member_p99_ms"] = percentile(memberMs, 0.99);
    state.counters["first_s_everyone_p99_ms"] =
        percentile(room->watch.everyoneMs(0, firstSecondEnd, room->listeners), 0.99);
    state.counters["last_s_everyone_p99_ms"] =
        percentile(room->watch.everyoneMs(lastSecondStart, lines, room->listeners), 0.99);
    state.counters["server_loop_busy"] = busy;
    state.counters["login_retries"] = static_cast<double>(room->crowd.loginRetries());
    state.counters["members"] = static_cast<double>(room->crowd.joined());
}
BENCHMARK(BM_ChatRate)
    ->ArgName("lines_per_s")
    ->Arg(50)
    ->Arg(100)
    ->Arg(200)
    ->Arg(400)
    ->Arg(800)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv::bench
