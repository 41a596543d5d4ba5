// The client with five rooms open in the hall window's tabs and three members on the public
// mics of each: fifteen streams of the test pattern and a tone, decoded, shown and mixed into
// one play-out. kivserver and fifteen kivbot publishers run as processes of their own, so that
// this process is the client alone (with its web engine's processes). After a warm-up it
// measures the client's CPU time, its resident memory, the pictures each panel shows and
// paints per second, and the underruns and overflows of each stream in the play-out mixer.
//
// A plain program rather than a Google Benchmark: the figures come through the Qt event loop
// over real time. The sound goes to the null output device, which pulls 20 ms blocks in real
// time as a sound card would. Under an X server (or offscreen without DISPLAY):
//   xvfb-run -a build/release/bench/bench_room_mics [--seconds 30] [--warmup 10]
//       [--client-cpus 0,1 --helper-cpus 2-7] [--hall-on-show]
// --client-cpus pins the client (and its web engine) to those cores; --helper-cpus pins the
// server and the bots, which are started first. The last room opened is on show, unless
// --hall-on-show brings the hall page to the front: then no panel paints.
#include <QApplication>
#include <QEventLoop>
#include <QMessageBox>
#include <QTimer>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ChatMulti.h"
#include "app/ClientRooms.h"
#include "app/MicColumn.h"
#include "app/ProgramSetup.h"
#include "app/QtEventLoop.h"
#include "app/RoomLinkScheme.h"
#include "app/TVideoDisplay.h"
#include "app/TkivAVRecv.h"
#include "app/kivRoomHall.h"
#include "app/uChatPnl.h"
#include "audio/PlayoutMixer.h"
#include "bench/BenchAccounts.h"
#include "bench/MicBenchHome.h"
#include "bench/ProcFiles.h"
#include "foundation/kivEncrypt.h"
#include "session/LoginInput.h"
#include "session/SetSkin.h"
#include "session/UdpHallLink.h"
#include "session/kivChatCFG.h"
#include "tests/fakes/DemoService.h"
#include "tests/fakes/PipedProcess.h"
#include "tests/fakes/ServerProcess.h"

namespace kiv::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRooms = 5;
constexpr int kMicsPerRoom = 3;
constexpr int kPublishers = kRooms * kMicsPerRoom;
// The viewer has the first bench account; the publishers take the fifteen ids after it.
constexpr std::int32_t kViewer = kFirstBenchUser;
// The hall refuses a second room entry within three seconds of the first.
constexpr auto kEntryPause = std::chrono::milliseconds(3100);
// The limit for each step of the client, such as the login or the opening of a room. A bot gets
// kBotPatience for each answer instead.
constexpr auto kWaitLimit = std::chrono::seconds(40);
constexpr auto kBotPatience = std::chrono::seconds(20);

// An empty core list means no pinning, and the report then prints "any".
struct Options {
    int seconds = 30;
    int warmup = 10;
    std::string clientCpus;
    std::string helperCpus;
    bool hallOnShow = false;  // the hall page in front instead of the last room
};

// Gives nullopt for an unknown option or one that lacks its value, and `main` then prints the
// usage. Text that is not a number reads as 0 and is raised to the option's lowest value.
std::optional<Options> parseOptions(int argc, char** argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--hall-on-show") {
            options.hallOnShow = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--seconds") {
            // At least one second, because the report takes the median, the highest and the last
            // of samples made once a second and needs one to exist.
            options.seconds = std::max(1, std::atoi(value.c_str()));
        } else if (arg == "--warmup") {
            options.warmup = std::max(0, std::atoi(value.c_str()));
        } else if (arg == "--client-cpus") {
            options.clientCpus = value;
        } else if (arg == "--helper-cpus") {
            options.helperCpus = value;
        } else {
            return std::nullopt;
        }
    }
    return options;
}

// "0,1" or "2-7" or a mix; false when the list names no core.
bool pinTo(const std::string& list) {
    // The list is cut at commas and each part is a core or a range: "0,2-4" sets cores 0, 2, 3 and
    // 4. A range written backwards, such as "7-2", adds none.
    cpu_set_t set;
    CPU_ZERO(&set);
    std::size_t at = 0;
    while (at < list.size()) {
        // Without a further comma `find` gives npos, and the `min` turns it into the end of the
        // list, so the last part is handled like the others.
        const std::size_t end = std::min(list.find(',', at), list.size());
        const std::string part = list.substr(at, end - at);
        const std::size_t dash = part.find('-');
        // `atoi` stops at the dash, so "2-7" gives 2 here and the 7 is read from behind the dash.
        const int first = std::atoi(part.c_str());
        const int last = dash == std::string::npos ? first : std::atoi(part.c_str() + dash + 1);
        for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
        at = end + 1;
    }
    // Threads and processes started from here on take the same cores.
    return CPU_COUNT(&set) > 0 && ::sched_setaffinity(0, sizeof set, &set) == 0;
}

// Runs the event loop, asleep between events (processEvents would spin and show in the CPU
// figures), looking at `done` every 20 ms.
bool waitUntil(const std::function<bool()>& done, Clock::duration limit = kWaitLimit) {
    // Needs the application to exist, since it runs a Qt event loop. The client's timers, sockets
    // and painting, and the chores timer in `measure`, move on only while a wait like this one is
    // running.
    const auto deadline = Clock::now() + limit;
    while (!done() && Clock::now() < deadline) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        QEventLoop wait;
        // Sleeps for 20 ms or for what is left, whichever is less: with 7 ms to go the loop quits
        // after 7. The clamp at 0 covers a deadline that passes between the test and this line.
        QTimer::singleShot(std::clamp<int>(static_cast<int>(left.count()), 0, 20), Qt::PreciseTimer,
                           &wait, &QEventLoop::quit);
        wait.exec();
    }
    // Asked once more, so a condition that came true during the last sleep still counts as met.
    return done();
}

// The condition never holds, so the event loop runs for the whole time and the client keeps
// playing meanwhile.
void idle(Clock::duration time) {
    waitUntil([] { return false; }, time);
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

// ---- Processes and their figures, from /proc ----

struct ProcessFigures {
    // For the engine and the bots this is a sum over several processes.
    double cpuSeconds = 0;  // user + system
    long rssKb = 0;
};

// The name as the kernel keeps it, cut to 15 characters, which both "kivserver" and "kivbot" fit.
// It is empty when the process has gone in the meantime.
std::string commandOf(const fs::path& process) {
    std::ifstream in(process / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// This process, the web engine's processes under it, and the server and bots it started.
struct Family {
    // One reading of running totals. The CPU seconds mean something only as the difference between
    // two readings, while the memory figures hold for the moment of reading.
    ProcessFigures client;
    double softwareGlSeconds = 0;  // the client's threads of Mesa's software rasteriser
    // PSS divides each shared page among the processes that map it, so the engine's processes can
    // be added up without counting shared pages several times, as a sum of `rssKb` would.
    long enginePssKb = 0;
    ProcessFigures engine;
    int engineProcesses = 0;
    ProcessFigures server;
    ProcessFigures bots;
};

// Reads the whole process table first, then walks down from this process by parent ids and sorts
// what it finds by command name. This process itself is the root and is measured apart.
Family family() {
    std::vector<std::pair<int, ProcStat>> processes;
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        // Only the folders in /proc with a purely numeric name are processes.
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        processes.emplace_back(std::stoi(name), procStat(entry.path()));
    }
    Family f;
    // Covers all threads of this process, those that have ended included.
    rusage own{};
    ::getrusage(RUSAGE_SELF, &own);
    const auto seconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    f.client.cpuSeconds = seconds(own.ru_utime) + seconds(own.ru_stime);
    f.client.rssKb = procFieldKb("/proc/self/status", "VmRSS:");
    // A thread has a name and CPU time of its own under `task`. These seconds are already part of
    // the client's total, so the report shows them as a share of it and not as an addition.
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        if (commandOf(task.path()).starts_with("llvmpipe"))
            f.softwareGlSeconds += procStat(task.path()).cpuSeconds;
    }
    // The list grows while it is walked: each child found is appended and later searched for
    // children of its own, so helpers started by an engine process are found too. The loop goes by
    // index because `push_back` can move the elements.
    std::vector<int> below = {::getpid()};
    for (std::size_t i = 0; i < below.size(); ++i) {
        for (const auto& [pid, stat] : processes) {
            if (stat.parent != below[i]) continue;
            below.push_back(pid);
            const fs::path proc = "/proc/" + std::to_string(pid);
            const std::string command = commandOf(proc);
            // What is neither the server nor a bot counts as the web engine, so any other program
            // started from this process would land in the engine's figures.
            ProcessFigures& into = command == "kivserver" ? f.server
                                   : command == "kivbot"  ? f.bots
                                                          : f.engine;
            if (&into == &f.engine) {
                ++f.engineProcesses;
                f.enginePssKb += procFieldKb(proc / "smaps_rollup", "Pss:");
            }
            into.cpuSeconds += stat.cpuSeconds;
            into.rssKb += procFieldKb(proc / "status", "VmRSS:");
        }
    }
    return f;
}

// While it lives, what this process writes to its standard error goes to `file`, and so does
// that of the processes it starts: the server's and the bots' logs stay out of the figures.
class ErrorsTo {
public:
    // Keeps a duplicate of the old standard error for the destructor to put back. The file is
    // opened for appending, so the output of several processes lands one after another. When it
    // cannot be opened, the errors go where they went before.
    explicit ErrorsTo(const fs::path& file)
        : saved_(::dup(STDERR_FILENO)),
          file_(::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644)) {
        if (file_ >= 0) ::dup2(file_, STDERR_FILENO);
    }
    // Restores only this process. The server and the bots got their own copy of the descriptor
    // when they started, so their logs go on into the file.
    ~ErrorsTo() {
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        if (file_ >= 0) ::close(file_);
    }
    // A copy would restore and close the same descriptors a second time.
    ErrorsTo(const ErrorsTo&) = delete;
    ErrorsTo& operator=(const ErrorsTo&) = delete;

private:
    int saved_;
    int file_;
};

// ---- The publishers ----

// One kivbot on a public mic; what it reports is read and dropped as it comes, so that it
// never waits on a full pipe.
class Publisher {
public:
    // Starts the bot at once, with the server's hall on loopback. It is steered by lines of text
    // written to it and answers with lines of JSON.
    Publisher(const fs::path& home, std::uint16_t hallPort)
        : process_({KIVBOT_PATH, "--home", home.string(), "--hall",
                    "127.0.0.1:" + std::to_string(hallPort)}) {}

    // Each step runs only if the one before succeeded. `publish` waits for no answer of its own:
    // the `publishing` event awaited after `mic` confirms both.
    bool takeMic(std::int32_t memberId, std::int32_t roomId) {
        const std::string id = std::to_string(memberId);
        const std::string room = std::to_string(roomId);
        return step("login " + id + " " + std::string(kBenchPassword),
                    R"("event":"loggedIn","id":)" + id) &&
               step("enter " + room, R"("event":"rawLine","room":)" + room) &&
               process_.send("publish " + room + " --video testpattern --audio tone") &&
               step("mic " + room + " 1", R"("event":"publishing","room":)" + room);
    }

    // A zero timeout takes just the lines already there, so the call does not hold up the client's
    // event loop. They are not added to `seen_`, which therefore does not grow during the run.
    void drain() {
        while (process_.readLine(std::chrono::milliseconds(0))) {
        }
    }

    // Waits at most five seconds for the farewell, and a bot that stays silent does not fail the
    // run.
    void quit() {
        process_.send("quit");
        process_.waitFor(R"("event":"bye")", seen_, std::chrono::seconds(5));
    }

    // What the bot answered during its steps, printed when it does not get on a mic.
    std::string transcript() const {
        std::string text;
        for (const std::string& line : seen_) text += "  " + line + "\n";
        return text;
    }

private:
    bool step(const std::string& command, const std::string& answer) {
        return process_.send(command) && process_.waitFor(answer, seen_, kBotPatience);
    }

    testing::PipedProcess process_;
    std::vector<std::string> seen_;
};

// ---- The client's panels ----

struct PanelCount {
    // Totals since the panel or its stream began; the report subtracts a reading before the window
    // from one after it.
    int shown = 0;
    int painted = 0;
    std::uint64_t underruns = 0;
    std::uint64_t overflows = 0;
};

struct PanelRef {
    std::int32_t roomId = 0;
    int mic = 0;
    // Not owned: the panel belongs to the room's window. It may be null until `playing` in
    // `measure` has held.
    TkivAVRecv* panel = nullptr;
};

// Dereferences the panel, so it is called only after `playing` has held. A panel without a
// play-out source reports zero underruns and overflows.
PanelCount countOf(const PanelRef& ref) {
    PanelCount count;
    count.shown = ref.panel->display().picturesShown();
    count.painted = ref.panel->display().picturesPainted();
    if (const PlayoutSource* source = ref.panel->kivAudioRecv().source()) {
        count.underruns = source->underruns();
        count.overflows = source->overflows();
    }
    return count;
}

// Null as long as the room has no panel under the hall, so it can be polled until the room has
// opened.
TChatPnl* roomPanel(TfrmRoomHall& hall, std::int32_t roomId) {
    for (TChatPnl* panel : hall.findChildren<TChatPnl*>()) {
        if (panel->roomId() == roomId) return panel;
    }
    return nullptr;
}

void printMiB(const char* what, long kb) {
    std::printf("  %-34s %7.1f MiB\n", what, static_cast<double>(kb) / 1024);
}

// The order carries the measurement: server and bots start first on their cores, then this process
// moves to the client's cores, and only then is the application made. After login, rooms and
// warm-up come two readings with the window between them. Gives 0 when the report was printed and
// 1 when a step failed.
int measure(const Options& options, const fs::path& folder,
            const std::function<void()>& startApplication) {
    const fs::path serverHome = folder / "server";
    fs::create_directories(serverHome);
    // The accounts and rooms must be in the server's folder before it starts.
    const std::vector<std::int32_t> roomIds = seedMicBenchHome(serverHome, kRooms, kPublishers);
    fs::copy_file(fs::path(KIV_PROGRAM_FOLDER) / "Deploy.ini", serverHome / "Deploy.ini");
    const fs::path helperLog = folder / "helpers.log";
    // Held by pointer so that it can end early: each failure below resets it first, or its message
    // would go into the log and not to the terminal.
    auto quiet = std::make_unique<ErrorsTo>(helperLog);
    // Port 0 lets the system choose a free one, so runs side by side do not collide. The bots and
    // the client get the ports actually taken from `server`.
    const auto server = std::make_unique<testing::ServerProcess>(
        KIVSERVER_PATH, std::vector<std::string>{"--home", serverHome.string(), "--hall-port", "0",
                                                 "--room-ports", "0,0,0", "--http-port", "0",
                                                 "--admin-port", "0", "--media-port", "0"});
    if (!server->ready()) {
        quiet.reset();
        std::fprintf(stderr, "kivserver did not start: %s\n", server->readyLine().c_str());
        return 1;
    }
    const auto deploy = [&](const char* name) {
        const fs::path home = folder / name;
        fs::create_directories(home);
        testing::deployClientFor(home, KIV_PROGRAM_FOLDER, *server);
        // Appended, so the settings already in the file stay. The null devices let it run on a
        // machine without a sound card.
        std::ofstream(home / "Config.ini", std::ios::app)
            << "\n[Audio]\nInputDevice=null\nOutputDevice=null\n";
        return home;
    };
    const fs::path botHome = deploy("bots");
    const fs::path clientHome = deploy("client");

    std::vector<std::unique_ptr<Publisher>> publishers;
    for (int i = 0; i < kPublishers; ++i) {
        publishers.push_back(std::make_unique<Publisher>(botHome, server->hallPort()));
        // Three publishers in a row share a room: number 7, counted from 0, goes to room index 2
        // as member kViewer + 8.
        const std::int32_t roomId = roomIds[static_cast<std::size_t>(i / kMicsPerRoom)];
        if (!publishers.back()->takeMic(kViewer + 1 + i, roomId)) {
            quiet.reset();
            std::fprintf(stderr, "publisher %d did not get on a mic in room %d:\n%s", i + 1, roomId,
                         publishers.back()->transcript().c_str());
            return 1;
        }
    }
    // All helpers run by now and keep writing to the log, while the client's own errors show on
    // the terminal from here on.
    quiet.reset();
    std::printf("%d publishers on the mics of %d rooms\n", kPublishers, kRooms);
    // Done after the helpers started, so they keep their cores, and before the application, so its
    // threads and the web engine inherit the client's.
    if (!options.clientCpus.empty() && !pinTo(options.clientCpus)) {
        std::fprintf(stderr, "cannot pin the client to %s\n", options.clientCpus.c_str());
        return 1;
    }
    startApplication();

    // The objects below build on one another, and the hall comes after the loop, link, settings
    // and rooms it is given, so it is destroyed before them.
    TkivChatCFG cfg(clientHome);
    const TEncrypt cipher(cfg.deploySettings().messageKey);
    QtEventLoop loop;
    TSetSkin skin(cfg.programFolder());
    const ClientRooms rooms(loop, cipher, cfg, &skin);
    UdpHallLink link(loop, cipher);
    link.open();
    // Turns the typed id and password into the user id and digest that the hall logs in with.
    const LoginInput login = checkLogin(std::to_string(kViewer), std::string(kBenchPassword));
    OwnUserRecord user;
    user.userId = login.userId;
    user.passwordDigest = login.passwordDigest;
    TfrmRoomHall hall(loop, link, cfg, user, hallSettingsOf(cfg));
    hall.setRoomHost(rooms.host());
    hall.resize(1280, 860);

    // The bots keep reporting; a box of the hall or a room would stop the run in its loop.
    QTimer chores;
    // Fires five times a second whenever an event loop runs, also inside that of a modal box,
    // which is how such a box gets closed.
    QObject::connect(&chores, &QTimer::timeout, [&] {
        for (const auto& publisher : publishers) publisher->drain();
        if (QWidget* modal = QApplication::activeModalWidget()) {
            const auto* box = qobject_cast<QMessageBox*>(modal);
            std::fprintf(stderr, "closed a box: %s\n",
                         box != nullptr ? box->text().toUtf8().constData() : "(not a message)");
            modal->close();
        }
    });
    chores.start(200);

    hall.show();
    if (!waitUntil([&] { return hall.session().connected(); })) {
        std::fprintf(stderr, "the client's login failed\n");
        return 1;
    }
    idle(kEntryPause);
    std::vector<PanelRef> panels;
    for (const std::int32_t roomId : roomIds) {
        hall.session().enterRoom(roomId);
        TChatPnl* room = nullptr;
        // The condition also stores the panel it finds, so `room` is set once the wait succeeds.
        if (!waitUntil([&] { return (room = roomPanel(hall, roomId)) != nullptr; })) {
            std::fprintf(stderr, "room %d did not open\n", roomId);
            return 1;
        }
        TMicColumn& column = *room->roomWindow()->micColumn();
        for (int mic = 0; mic < kMicsPerRoom; ++mic)
            panels.push_back({roomId, mic, column.micPanel(mic)});
        idle(kEntryPause);
    }
    // A stream counts as playing when its panel exists, is active, has shown a picture and has a
    // play-out source. The window must not open earlier, or a stream still starting would lower
    // the rates.
    const auto playing = [&] {
        return std::all_of(panels.begin(), panels.end(), [](const PanelRef& ref) {
            return ref.panel != nullptr && ref.panel->active() &&
                   ref.panel->display().picturesShown() > 0 &&
                   ref.panel->kivAudioRecv().source() != nullptr;
        });
    };
    if (!waitUntil(playing)) {
        // Names the state of each panel, so that one can tell which stream held up the start.
        for (const PanelRef& ref : panels) {
            std::fprintf(stderr, "room %d mic %d: %s, %d pictures\n", ref.roomId, ref.mic + 1,
                         ref.panel != nullptr && ref.panel->active() ? "active" : "not active",
                         ref.panel != nullptr ? ref.panel->display().picturesShown() : 0);
        }
        std::fprintf(stderr, "not every panel shows its member\n");
        return 1;
    }
    // Switched before the warm-up, so the change of page is not part of the window.
    if (options.hallOnShow) emit hall.showHallMessage();
    std::printf("all %zu panels show their members; warm-up %d s\n", panels.size(), options.warmup);
    idle(std::chrono::seconds(options.warmup));

    // Both readings belong after the warm-up: the totals in `before` and `start` hold everything
    // spent until now, and subtracting them removes it.
    const std::string loadBefore = loadAverage();
    std::vector<PanelCount> before;
    for (const PanelRef& ref : panels) before.push_back(countOf(ref));
    const Family start = family();
    const auto startTime = Clock::now();
    std::vector<long> clientRss;
    std::vector<long> enginePss;
    // The sampling runs in the client process itself, so its small cost is part of the client's
    // CPU figure.
    for (int second = 0; second < options.seconds; ++second) {
        idle(std::chrono::seconds(1));
        const Family now = family();
        clientRss.push_back(now.client.rssKb);
        enginePss.push_back(now.enginePssKb);
    }
    // Taken from the clock and not from the option, since each round lasts one second plus the
    // time `family` needs.
    const double wall = std::chrono::duration<double>(Clock::now() - startTime).count();
    const Family end = family();
    std::vector<PanelCount> after;
    for (const PanelRef& ref : panels) after.push_back(countOf(ref));
    const std::string loadAfter = loadAverage();

    // Seconds of CPU per second of wall time: 3 s used over 30 s is 10 %. Several busy threads can
    // bring it above 100.
    const auto percent = [wall](double from, double to) { return (to - from) / wall * 100; };
    std::printf("\nmeasured over %.1f s; load average %s before, %s after; %ld cores online\n",
                wall, loadBefore.c_str(), loadAfter.c_str(), ::sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("client cores: %s; server and bots: %s\n",
                options.clientCpus.empty() ? "any" : options.clientCpus.c_str(),
                options.helperCpus.empty() ? "any" : options.helperCpus.c_str());
    std::printf("CPU, %% of one core:\n");
    std::printf("  %-34s %7.1f %%\n", "client process",
                percent(start.client.cpuSeconds, end.client.cpuSeconds));
    std::printf("  %-34s %7.1f %%\n", "  of which software GL (llvmpipe)",
                percent(start.softwareGlSeconds, end.softwareGlSeconds));
    std::printf("  %-34s %7.1f %%  (%d processes)\n", "its web engine processes",
                percent(start.engine.cpuSeconds, end.engine.cpuSeconds), end.engineProcesses);
    std::printf("  %-34s %7.1f %%\n", "kivserver (for reference)",
                percent(start.server.cpuSeconds, end.server.cpuSeconds));
    std::printf("  %-34s %7.1f %%\n", "15 kivbot publishers (for ref.)",
                percent(start.bots.cpuSeconds, end.bots.cpuSeconds));
    std::printf("Resident memory:\n");
    // Sorts a copy and takes the middle; with an even count that is the upper of the two middle
    // samples, so 30 samples give the sixteenth smallest.
    printMiB("client process, steady (median)", [&] {
        std::vector<long> sorted = clientRss;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }());
    printMiB("client process, highest sample",
             *std::max_element(clientRss.begin(), clientRss.end()));
    // The kernel's own peak since the process began, so it includes start-up and warm-up, unlike
    // the highest sample above.
    printMiB("client process, peak (VmHWM)", procFieldKb("/proc/self/status", "VmHWM:"));
    printMiB("web engine processes, PSS, last", enginePss.back());

    const std::string onShow =
        options.hallOnShow ? "none, the hall page" : std::to_string(roomIds.back());
    std::printf("\nPer panel (room on show: %s):\n", onShow.c_str());
    std::printf("  room  mic  shown/s  painted/s  underruns  overflows\n");
    double shownSum = 0;
    double shownMin = 1e9;
    std::uint64_t underrunSum = 0;
    std::uint64_t overflowSum = 0;
    // `before` and `after` were filled in the order of `panels`, so one index names the same
    // stream in all three.
    for (std::size_t i = 0; i < panels.size(); ++i) {
        const double shown = (after[i].shown - before[i].shown) / wall;
        const double painted = (after[i].painted - before[i].painted) / wall;
        const std::uint64_t underruns = after[i].underruns - before[i].underruns;
        const std::uint64_t overflows = after[i].overflows - before[i].overflows;
        std::printf("  %4d  %3d  %7.2f  %9.2f  %9llu  %9llu\n", panels[i].roomId, panels[i].mic + 1,
                    shown, painted, static_cast<unsigned long long>(underruns),
                    static_cast<unsigned long long>(overflows));
        shownSum += shown;
        shownMin = std::min(shownMin, shown);
        underrunSum += underruns;
        overflowSum += overflows;
    }
    std::printf(
        "  all: pictures shown %.2f/s per panel on average, lowest %.2f/s; "
        "%llu underruns, %llu overflows in %.0f s\n",
        shownSum / static_cast<double>(panels.size()), shownMin,
        static_cast<unsigned long long>(underrunSum), static_cast<unsigned long long>(overflowSum),
        wall);

    // Stopped first, because `quit` now reads the bots' output itself to find the farewell.
    chores.stop();
    hall.hide();
    for (const auto& publisher : publishers) publisher->quit();
    return 0;
}

}  // namespace
}  // namespace kiv::bench

// Gives 2 for bad options or a failed pinning of the helpers, otherwise the result of `measure`.
int main(int argc, char** argv) {
    const auto options = kiv::bench::parseOptions(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: bench_room_mics [--seconds N] [--warmup N] [--client-cpus LIST] "
                     "[--helper-cpus LIST] [--hall-on-show]\n");
        return 2;
    }
    // Pins this process itself; the server and the bots inherit the cores when they are started.
    // With no client cores given, the client stays on these too.
    if (!options->helperCpus.empty() && !kiv::bench::pinTo(options->helperCpus)) {
        std::fprintf(stderr, "cannot pin the server and bots to %s\n", options->helperCpus.c_str());
        return 2;
    }
    // Line buffering shows the progress at once even when the output goes to a pipe or a file.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The environment and the attribute below must be set before the application is made, as Qt
    // and its web engine read them while starting. Without a display the run draws offscreen.
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // Flags given by the caller win; by default the engine runs without the GPU.
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    kiv::RoomLinkScheme::registerScheme();
    // The process id keeps runs at the same time apart; what an earlier run with the same id left
    // behind is removed first.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kiv_mic_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    int result = 1;
    {
        // The application is made after the server and the bots have started: its threads
        // take the client's cores.
        std::unique_ptr<QApplication> app;
        // The application is owned out here, so it outlives the widgets that `measure` creates and
        // is gone before the folder is removed.
        result = kiv::bench::measure(*options, folder, [&] {
            app = std::make_unique<QApplication>(argc, argv);
            kiv::setUpApplication(*app);
        });
    }
    // The folder goes only after a good run; otherwise it stays, so that the helpers' log can be
    // read.
    if (result == 0) {
        std::filesystem::remove_all(folder);
    } else {
        std::fprintf(stderr, "the server's and the bots' log: %s\n",
                     (folder / "helpers.log").c_str());
    }
    return result;
}
