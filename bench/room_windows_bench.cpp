// The client with five rooms open, each a room window (TfrmChatMulti) with its web views, joined
// to an in-process kivserver: the resident memory of this process and of the web engine's
// processes before the first room and after each one; then a burst of 100 chat lines into the
// first room, and how long until the last of them shows in its public view; then ten seconds of
// 200 lines a second into that room, and how far behind the view falls.
//
// A plain program rather than a Google Benchmark: every figure waits on the Qt event loop and
// the renderer processes. Offscreen, without the sandbox (no user namespaces in a container)
// and without a GPU, unless the environment says otherwise:
//   build/release/bench/bench_room_windows
#include <QApplication>
#include <QTimer>
#include <QWebEngineScript>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/ChatMulti.h"
#include "app/ClientRooms.h"
#include "app/ProgramSetup.h"
#include "app/QtEventLoop.h"
#include "app/RoomLinkScheme.h"
#include "app/views/ukivWebView.h"
#include "bench/BenchAccounts.h"
#include "bench/CrowdServer.h"
#include "bench/Percentile.h"
#include "bench/ProcFiles.h"
#include "bench/RoomCrowd.h"
#include "bot/BotHallView.h"
#include "session/HallSession.h"
#include "session/LoginInput.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"

namespace kiv::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kRooms = 5;
constexpr int kBurstLines = 100;
constexpr std::int32_t kClientUser = kFirstBenchUser + 1;  // account 0 speaks in the burst
constexpr std::uint32_t kManyRoomsRight = 1;               // right 0: more than one room
// The hall refuses a second room entry within three seconds of the first.
constexpr auto kClickPause = std::chrono::milliseconds(3100);
constexpr auto kSettle = std::chrono::seconds(3);
constexpr auto kWaitLimit = std::chrono::seconds(30);
constexpr int kRateLines = 2000;  // ten seconds at 200 lines a second
constexpr double kLinesPerSecond = 200;
constexpr auto kSampleEvery = std::chrono::milliseconds(100);
constexpr auto kCatchUpLimit = std::chrono::seconds(120);

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void idle(std::chrono::milliseconds time) {
    waitUntil([] { return false; }, time);
}

struct Memory {
    long ownRssKb = 0;
    long engineRssKb = 0;  // every descendant process: the web engine's zygotes and renderers
    long totalPssKb = 0;   // proportional set of all of them: shared pages counted once
    int engineProcesses = 0;
};

Memory memory() {
    std::vector<int> family = {::getpid()};
    std::vector<std::pair<int, int>> processes;  // pid, parent
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        processes.emplace_back(std::stoi(name), procStat(entry.path()).parent);
    }
    for (std::size_t i = 0; i < family.size(); ++i) {
        for (const auto& [pid, parent] : processes) {
            if (parent == family[i]) family.push_back(pid);
        }
    }
    Memory m;
    for (const int pid : family) {
        const std::filesystem::path proc = "/proc/" + std::to_string(pid);
        const long rss = procFieldKb(proc / "status", "VmRSS:");
        if (pid == ::getpid()) {
            m.ownRssKb = rss;
        } else {
            m.engineRssKb += rss;
            ++m.engineProcesses;
        }
        m.totalPssKb += procFieldKb(proc / "smaps_rollup", "Pss:");
    }
    return m;
}

void report(const char* when, const Memory& m) {
    std::printf(
        "%-22s own RSS %6.1f MiB, web engine %d processes RSS %6.1f MiB, "
        "all together PSS %6.1f MiB\n",
        when, static_cast<double>(m.ownRssKb) / 1024, m.engineProcesses,
        static_cast<double>(m.engineRssKb) / 1024, static_cast<double>(m.totalPssKb) / 1024);
}

// How many burst lines the view shows now; nullopt when the page did not answer.
std::optional<int> burstLinesShown(TkivWebChat& view) {
    std::optional<int> count;
    view.page()->runJavaScript(
        QStringLiteral("(document.body.textContent.match(/burst\\d+x/g) || []).length"),
        QWebEngineScript::ApplicationWorld,
        [&count](const QVariant& value) { count = value.toInt(); });
    waitUntil([&count] { return count.has_value(); }, std::chrono::seconds(5));
    return count;
}

// The number of the newest steady-rate line the view shows, -1 for none; nullopt when the page
// did not answer. The view keeps its last 200 rows, so only the newest number tells.
std::optional<int> newestRateLine(TkivWebChat& view) {
    std::optional<int> newest;
    view.page()->runJavaScript(
        QStringLiteral("(document.body.textContent.match(/rate\\d+x/g) || [])"
                       ".reduce((n, m) => Math.max(n, parseInt(m.slice(4))), -1)"),
        QWebEngineScript::ApplicationWorld,
        [&newest](const QVariant& value) { newest = value.toInt(); });
    waitUntil([&newest] { return newest.has_value(); }, std::chrono::seconds(5));
    return newest;
}

// The speaker says kRateLines at kLinesPerSecond from a thread of its own while the view is
// sampled: how old the newest line shown is, and how many lines said are not shown yet.
void steadyRate(RoomCrowd& speaker, TkivWebChat& view) {
    std::vector<std::atomic<std::int64_t>> sentNs(kRateLines);
    std::atomic<int> said{0};
    const auto start = Clock::now();
    std::thread pacer([&] {
        for (int line = 0; line < kRateLines; ++line) {
            std::this_thread::sleep_until(
                start + std::chrono::duration_cast<Clock::duration>(
                            std::chrono::duration<double>(line / kLinesPerSecond)));
            speaker.say(0, "rate" + std::to_string(line) + "x", [&sentNs, &said, line] {
                sentNs[line] = steadyNs();
                ++said;
            });
        }
    });
    std::vector<double> lagMs;
    std::vector<double> behind;
    int newest = -1;
    const auto sample = [&] {
        newest = std::max(newest, newestRateLine(view).value_or(-1));
        behind.push_back(static_cast<double>(said.load() - (newest + 1)));
        if (newest >= 0) lagMs.push_back(static_cast<double>(steadyNs() - sentNs[newest]) / 1e6);
    };
    while (said < kRateLines) {
        sample();
        idle(kSampleEvery);
    }
    pacer.join();
    const auto quiet = Clock::now();
    while (newest < kRateLines - 1 && Clock::now() - quiet < kCatchUpLimit) {
        sample();
        idle(std::chrono::milliseconds(10));
    }
    const double catchUpMs =
        std::chrono::duration<double, std::milli>(Clock::now() - quiet).count();
    std::printf(
        "%d lines at %.0f/s: newest line shown is p50 %.0f ms, p99 %.0f ms, max %.0f ms old; "
        "lines not yet shown p50 %.0f, max %.0f; the last shown %.0f ms after the last said%s\n",
        kRateLines, kLinesPerSecond, percentile(lagMs, 0.5), percentile(lagMs, 0.99),
        percentile(lagMs, 1.0), percentile(behind, 0.5), percentile(behind, 1.0), catchUpMs,
        newest == kRateLines - 1 ? "" : " (not shown within the limit)");
}

void ignore(const bot::JsonLine&) {}

int run() {
    CrowdServer server(2, kRooms, {{kClientUser, kManyRoomsRight}});
    QtEventLoop loop;
    const TEncrypt cipher(server.deploy().messageKey);
    const TkivChatCFG cfg(KIV_PROGRAM_FOLDER);
    const ClientRooms rooms(loop, cipher, cfg);
    RoomHost host = rooms.host();
    host.settings.roomPorts = RoomCrowd::hallSettingsOf(server).roomPorts;

    std::vector<std::unique_ptr<TfrmChatMulti>> windows;
    const LoginInput login = checkLogin(std::to_string(kClientUser), kBenchPassword);
    OwnUserRecord user;
    user.userId = login.userId;
    user.passwordDigest = login.passwordDigest;
    UdpHallLink hallLink(loop, cipher);
    hallLink.open();
    bot::BotHallView hallView(ignore,
                              {.roomOpened =
                                   [&](const AcceptedRoom& room) {
                                       windows.push_back(std::make_unique<TfrmChatMulti>(host));
                                       windows.back()->resize(1100, 720);
                                       windows.back()->show();
                                       windows.back()->start(room);
                                   },
                               .roomClosed = [](std::int32_t) {},
                               .passwordAsked = [](std::int32_t) {},
                               .closed = [] {},
                               .roomRejoined = {},
                               .loggedIn = {}});
    HallSession hall(loop, hallLink, hallView, RoomCrowd::hallSettingsOf(server), user);
    hall.start();
    if (!waitUntil([&hall] { return hall.connected(); })) {
        std::fprintf(stderr, "the hall login failed\n");
        return 1;
    }
    idle(kSettle);
    report("logged in, no room:", memory());

    for (const std::int32_t roomId : server.roomIds()) {
        const std::size_t before = windows.size();
        hall.enterRoom(roomId);
        if (!waitUntil([&] {
                return windows.size() > before && windows.back()->publicView()->isReady();
            })) {
            std::fprintf(stderr, "room %d did not open\n", roomId);
            return 1;
        }
        idle(kClickPause);
        const std::string when = std::to_string(windows.size()) + " room(s) open:";
        report(when.c_str(), memory());
    }
    idle(kSettle);
    report("5 rooms, 3 s later:", memory());

    // The speaker is a whole client of its own on a thread of its own.
    RoomCrowd speaker(server, 1, 1, {.taken = {}, .joining = {}});
    if (!speaker.loginAll()) {
        std::fprintf(stderr, "the speaker did not get into the room\n");
        return 1;
    }
    idle(kSettle);
    TkivWebChat& view = *windows.front()->publicView();
    const auto start = Clock::now();
    for (int i = 0; i < kBurstLines; ++i) speaker.say(0, "burst" + std::to_string(i) + "x", [] {});
    std::optional<double> firstMs;
    std::optional<double> allMs;
    while (!allMs && Clock::now() - start < kWaitLimit) {
        const int shown = burstLinesShown(view).value_or(0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (shown > 0 && !firstMs) firstMs = ms;
        if (shown >= kBurstLines) allMs = ms;
        idle(std::chrono::milliseconds(10));
    }
    std::printf("burst of %d lines: first shown after %.0f ms, all %d after %.0f ms%s\n",
                kBurstLines, firstMs.value_or(-1), kBurstLines, allMs.value_or(-1),
                allMs ? "" : " (not all within 30 s)");
    report("after the burst:", memory());
    steadyRate(speaker, view);
    report("after the steady rate:", memory());
    windows.clear();
    return allMs ? 0 : 1;
}

}  // namespace
}  // namespace kiv::bench

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kiv::RoomLinkScheme::registerScheme();
    QApplication app(argc, argv);
    kiv::setUpApplication(app);
    return kiv::bench::run();
}
