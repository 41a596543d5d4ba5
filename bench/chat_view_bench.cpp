// The public chat view in a real web engine (MaxRow 200): sustained appends per second, the
// time from an append to its line being laid out at 20 lines per second, the cost per append
// after 50,000 appends against after 500, and the renderer's memory.
//
// A plain program rather than a Google Benchmark: every figure waits on replies of the
// renderer process, which arrive through the Qt event loop, not inside a timed loop.
//
// "Laid out" means: a probe script, queued in the program's own script world right behind
// the append (which is itself a script in that world, followed by the view's scroll script),
// finds the stamped line as the body's last element and reads its offsetTop and
// offsetHeight, which makes the engine compute the layout synchronously; the time runs from
// just before the line's markup is built until the probe's answer reaches the Qt event loop.
// Painting is not included; the IPC round trip is, and is reported on its own for scale. The
// probe also returns the renderer's wall clock once the line is laid out, which gives the same
// time without the answer's way back (the renderer's clock reads in steps of 0.1 ms).
//
// Lines go to the renderer in batches (whatever comes while the previous batch is in the
// renderer goes in the next one, which scrolls once). The paced figures at 20 lines/s and in
// bursts of 200 lines/s take a line as laid out when the batch that carried it has run: its
// scroll reads the body's height, which makes the engine lay the document out. The CPU per
// line counts this program (the browser side of the web engine and Qt Quick's drawing) and
// the web engine's processes over the lines at 20 lines/s, each line with its painted frame.
//
// Run under a private X server, without the sandbox (no user namespaces in a container) and
// without a GPU:
//   QTWEBENGINE_DISABLE_SANDBOX=1 QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
//   xvfb-run -a build/release/bench/bench_chat_view
#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/views/JsString.h"
#include "app/views/WebViewGraphics.h"
#include "app/views/ukivWebView.h"
#include "bench/ProcFiles.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::int32_t kMaxRow = 200;
constexpr int kWindowAppends = 1'000;
constexpr int kEarlyWindowStart = 500;
constexpr int kLateWindowStart = 50'000;
constexpr int kLatencySamples = 600;
constexpr int kRoundTripSamples = 200;
constexpr int kLinePeriodMs = 50;
constexpr int kIdleMs = 10'000;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::string fiftyWords() {
    std::string expression;
    for (int i = 0; i < 50; ++i) {
        if (i > 0) expression += '|';
        expression += (i % 2 == 0) ? "坏词" + std::to_string(i) : "badword" + std::to_string(i);
    }
    return expression;
}

// A typical public line; the stamp in brackets lets the probe recognise this very line.
void appendStamped(kiv::TkivWebChat& view, int stamp) {
    const std::string message = "大家好，今天的歌真好听 badword17 我们一起来唱吧 [" +
                                std::to_string(stamp) + "] see you later, everybody!";
    kiv::ChatLineArgs line;
    line.speakerId = 123456;
    line.speakerName = "快乐的小鱼";
    line.targetName = "大家";
    line.font = {"宋体", 10, 0x00FF0000, kiv::ChatFont::kBold};
    line.message = message;
    line.timeText = "21:05:33";
    view.addChatLine(line);
}

// The renderer's wall clock in milliseconds once the last line, if it carries the stamp, is
// laid out (reading its box forces that); else -1.
QString probeScript(int stamp) {
    return QStringLiteral(
               "(function(){var e=document.body.lastElementChild;"
               "if(!e||e.textContent.indexOf('[%1]')<0)return -1;"
               "return e.offsetTop+e.offsetHeight>=0?performance.timeOrigin+performance.now():-1;"
               "})()")
        .arg(stamp);
}

// The same clock as the renderer's performance.timeOrigin + performance.now().
double wallClockMs() {
    return std::chrono::duration<double, std::milli>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

QVariant evaluate(kiv::TkivWebChat& view, const QString& script) {
    QVariant result;
    QEventLoop loop;
    view.flushScripts();  // the probe must come behind every line appended so far
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [&](const QVariant& value) {
                                   result = value;
                                   loop.quit();
                               });
    loop.exec();
    return result;
}

void waitForDocument(kiv::TkivWebChat& view) {
    if (view.isReady()) return;
    QEventLoop loop;
    QObject::connect(&view, &kiv::TwqjWebBrowser::documentReady, &loop, &QEventLoop::quit);
    loop.exec();
}

// Appends as fast as the view takes them, then waits until the last one is laid out.
double appendBatchMs(kiv::TkivWebChat& view, int firstStamp, int count) {
    const Clock::time_point start = Clock::now();
    for (int stamp = firstStamp; stamp < firstStamp + count; ++stamp) appendStamped(view, stamp);
    if (evaluate(view, probeScript(firstStamp + count - 1)).toDouble() < 0) {
        std::fprintf(stderr, "line %d did not arrive last\n", firstStamp + count - 1);
        std::exit(1);
    }
    return msSince(start);
}

std::string commandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

pid_t parentOf(pid_t pid) {
    return kiv::bench::procStat("/proc/" + std::to_string(pid)).parent;
}

bool descendsFromUs(pid_t pid) {
    for (pid_t at = parentOf(pid); at > 1; at = parentOf(at)) {
        if (at == getpid()) return true;
    }
    return false;
}

bool isWebEngineProcess(pid_t pid) {
    return commandLine(pid).find("QtWebEngineProcess") != std::string::npos;
}

// Calls `visit` with every process our web engine started.
template <typename Visit>
void forEachWebEngineProcess(Visit visit) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const auto pid = static_cast<pid_t>(std::stol(name));
        if (isWebEngineProcess(pid) && descendsFromUs(pid)) visit(pid);
    }
}

// Resident memory of our web engine's renderers, in KiB. A renderer is forked by a zygote and
// keeps the zygote's command line, so it is told apart by its parent being a web engine
// process as well.
std::int64_t rendererRssKb() {
    std::int64_t total = 0;
    forEachWebEngineProcess([&](pid_t pid) {
        if (!isWebEngineProcess(parentOf(pid))) return;
        total += kiv::bench::procFieldKb("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
    });
    return total;
}

// CPU time so far of this program (its threads hold the web engine's browser side and
// Qt Quick's drawing) and of the web engine's own processes.
struct CpuSeconds {
    double program = 0;
    double webEngine = 0;
};

CpuSeconds cpuSeconds() {
    CpuSeconds cpu;
    cpu.program = kiv::bench::procStat("/proc/self").cpuSeconds;
    forEachWebEngineProcess([&](pid_t pid) {
        cpu.webEngine += kiv::bench::procStat("/proc/" + std::to_string(pid)).cpuSeconds;
    });
    return cpu;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

void printDistribution(const char* what, const std::vector<double>& ms) {
    std::printf("%-34s p50 %.2f ms  p90 %.2f ms  p99 %.2f ms  max %.2f ms  (%zu samples)\n", what,
                percentile(ms, 0.5), percentile(ms, 0.9), percentile(ms, 0.99), percentile(ms, 1.0),
                ms.size());
}

// Lets the renderer run its idle-time garbage collection.
void idle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void prepare(kiv::TkivWebChat& view) {
    view.setMaxRow(kMaxRow);
    view.setFilter(fiftyWords());
    view.resize(700, 500);
    view.show();
    waitForDocument(view);
}

void measureGrowth() {
    kiv::TkivWebChat view(nullptr);
    prepare(view);
    const Clock::time_point start = Clock::now();
    appendBatchMs(view, 0, kEarlyWindowStart);
    const std::int64_t earlyRssKb = rendererRssKb();
    const double earlyMs = appendBatchMs(view, kEarlyWindowStart, kWindowAppends);
    const int filler = kLateWindowStart - kEarlyWindowStart - kWindowAppends;
    appendBatchMs(view, kEarlyWindowStart + kWindowAppends, filler);
    const std::int64_t lateRssKb = rendererRssKb();
    const double lateMs = appendBatchMs(view, kLateWindowStart, kWindowAppends);
    const double totalMs = msSince(start);
    idle(kIdleMs);
    const std::int64_t idleRssKb = rendererRssKb();
    const int total = kLateWindowStart + kWindowAppends;

    std::printf("sustained: %d appends in %.0f ms = %.0f appends/s\n", total, totalMs,
                total * 1000.0 / totalMs);
    const double early = earlyMs * 1000.0 / kWindowAppends;
    const double late = lateMs * 1000.0 / kWindowAppends;
    std::printf("cost per append (%d appends): %.1f us after %d, %.1f us after %d (ratio %.2f)\n",
                kWindowAppends, early, kEarlyWindowStart, late, kLateWindowStart, late / early);
    std::printf(
        "renderer RSS: %.1f MiB after %d appends, %.1f MiB after %d, %.1f MiB %d ms later\n",
        static_cast<double>(earlyRssKb) / 1024.0, kEarlyWindowStart,
        static_cast<double>(lateRssKb) / 1024.0, kLateWindowStart,
        static_cast<double>(idleRssKb) / 1024.0, kIdleMs);
}

// Calls `tick` every `periodMs` until an answer quits `loop`.
void runEvery(int periodMs, QEventLoop& loop, const std::function<void()>& tick) {
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, tick);
    timer.start(periodMs);
    loop.exec();
}

// Times of one probe every period, from just before its line (if any) is built: until the
// answer reaches the program, and until the renderer had the line laid out.
struct PacedTimes {
    std::vector<double> answeredMs;
    std::vector<double> laidOutMs;
    int outOfOrderClocks = 0;  // renderer times outside the interval the program saw
};

PacedTimes pacedSamples(kiv::TkivWebChat& view, int samples, bool append) {
    PacedTimes times;
    times.answeredMs.reserve(static_cast<std::size_t>(samples));
    QEventLoop loop;
    int sent = 0;
    runEvery(kLinePeriodMs, loop, [&] {
        if (sent == samples) return;
        const int stamp = sent++;
        const Clock::time_point start = Clock::now();
        const double wallStart = wallClockMs();
        if (append) appendStamped(view, stamp);
        view.flushScripts();
        view.page()->runJavaScript(
            append ? probeScript(stamp) : QStringLiteral("0"), QWebEngineScript::ApplicationWorld,
            [&, start, wallStart, stamp](const QVariant& value) {
                const double answered = msSince(start);
                times.answeredMs.push_back(answered);
                if (append) {
                    const double laidOut = value.toDouble() - wallStart;
                    if (value.toDouble() < 0) {
                        std::fprintf(stderr, "line %d not laid out last\n", stamp);
                    } else if (laidOut < -0.2 || laidOut > answered + 0.2) {
                        ++times.outOfOrderClocks;  // 0.1 ms: the renderer clock's resolution
                    } else {
                        times.laidOutMs.push_back(laidOut);
                    }
                }
                if (times.answeredMs.size() == static_cast<std::size_t>(samples)) loop.quit();
            });
    });
    return times;
}

// Lines every `periodMs`, in bursts of `burst` lines with a pause of `pauseMs` after each;
// each line's time runs from just before it is built until its batch has run.
std::vector<double> batchedSamples(kiv::TkivWebChat& view, int samples, int periodMs, int burst,
                                   int pauseMs) {
    std::vector<double> ms;
    std::vector<Clock::time_point> inFlight;
    std::vector<Clock::time_point> queued;
    QEventLoop loop;
    const auto connection = QObject::connect(&view, &kiv::TwqjWebBrowser::batchDone, [&] {
        for (const Clock::time_point start : inFlight) ms.push_back(msSince(start));
        inFlight.swap(queued);  // the view sends what was queued as its next batch
        queued.clear();
        if (ms.size() >= static_cast<std::size_t>(samples)) loop.quit();
    });
    int stamp = 0;
    int inBurst = 0;
    int pauseLeft = 0;
    runEvery(periodMs, loop, [&] {
        if (stamp == samples) return;
        if (pauseLeft > 0) {
            pauseLeft -= periodMs;
            return;
        }
        const Clock::time_point start = Clock::now();
        const bool busy = view.batchInFlight();
        appendStamped(view, stamp++);
        (busy ? queued : inFlight).push_back(start);
        if (++inBurst == burst) {
            inBurst = 0;
            pauseLeft = pauseMs;
        }
    });
    QObject::disconnect(connection);
    return ms;
}

// The view's own markup for one line, with a stamp of `kMarkupStamp` to replace.
constexpr int kMarkupStamp = 999'999;

QString lineMarkup(kiv::TkivWebChat& view) {
    appendStamped(view, kMarkupStamp);
    return evaluate(view, QStringLiteral("document.body.lastElementChild.outerHTML")).toString();
}

void waitForLoad(QWebEngineView& view) {
    QEventLoop loop;
    QObject::connect(&view, &QWebEngineView::loadFinished, &loop, &QEventLoop::quit);
    loop.exec();
}

// The same lines in a bare web view, through nothing of ours: at 20 lines/s, one script per
// line that inserts it and scrolls to the end, the page emptied every kMaxRow lines as the
// view is; each time runs until the script's answer. What the web engine itself takes.
std::vector<double> bareEngineSamples(const QString& markup) {
    QWebEngineView bare;
    bare.page()->settings()->setAttribute(QWebEngineSettings::JavascriptEnabled, false);
    bare.resize(700, 500);
    bare.show();
    bare.setHtml(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                "<body></body></html>"),
                 QUrl(QStringLiteral("file:///")));
    waitForLoad(bare);
    const QString stamp = QStringLiteral("[%1]").arg(kMarkupStamp);
    std::vector<double> ms;
    QEventLoop loop;
    int sent = 0;
    runEvery(kLinePeriodMs, loop, [&] {
        if (sent == kLatencySamples) return;
        const Clock::time_point start = Clock::now();
        QString line = markup;
        line.replace(stamp, QStringLiteral("[%1]").arg(sent));
        QString script = (sent > 0 && sent % kMaxRow == 0)
                             ? QStringLiteral("document.body.textContent='';")
                             : QString();
        script += QStringLiteral(
                      "document.body.insertAdjacentHTML('beforeend',%1);"
                      "window.scrollTo(0,document.body.scrollHeight);")
                      .arg(kiv::jsStringLiteral(line));
        ++sent;
        bare.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                   [&, start](const QVariant&) {
                                       ms.push_back(msSince(start));
                                       if (ms.size() == static_cast<std::size_t>(kLatencySamples))
                                           loop.quit();
                                   });
    });
    return ms;
}

void printCpuPerLine(const CpuSeconds& before, int lines) {
    const CpuSeconds after = cpuSeconds();
    const double program = (after.program - before.program) * 1000.0 / lines;
    const double webEngine = (after.webEngine - before.webEngine) * 1000.0 / lines;
    std::printf("CPU per line at 20 lines/s:         %.2f ms (program %.2f, web engine %.2f)\n",
                program + webEngine, program, webEngine);
}

void measureLatency() {
    kiv::TkivWebChat view(nullptr);
    prepare(view);
    printDistribution("probe round trip alone:",
                      pacedSamples(view, kRoundTripSamples, false).answeredMs);
    const PacedTimes appends = pacedSamples(view, kLatencySamples, true);
    printDistribution("append to layout at 20 lines/s:", appends.answeredMs);
    printDistribution(" laid out, by the renderer's clock:", appends.laidOutMs);
    if (appends.outOfOrderClocks > 0)
        std::printf("  (%d renderer times outside their probe's round trip left out)\n",
                    appends.outOfOrderClocks);
    const CpuSeconds before = cpuSeconds();
    printDistribution("batch laid out at 20 lines/s:",
                      batchedSamples(view, kLatencySamples, kLinePeriodMs, 1, 0));
    printCpuPerLine(before, kLatencySamples);
    printDistribution("bare page, same lines at 20/s:", bareEngineSamples(lineMarkup(view)));
    // Bursts of 40 lines at 200 lines/s, one second apart.
    printDistribution("batch laid out, 200 lines/s bursts:",
                      batchedSamples(view, kLatencySamples, 5, 40, 1000));
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    kiv::chooseWebViewGraphics();
    std::printf("nproc %u, public view with MaxRow %d\n", std::thread::hardware_concurrency(),
                kMaxRow);
    measureGrowth();
    measureLatency();
    return 0;
}
