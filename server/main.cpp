// kivserver: the reference hall, room-entry and web service.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <exception>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/PollEventLoop.h"
#include "server/KivServer.h"
#include "server/ServerLog.h"

namespace {

// Used both for blocking and for sigwait(), so the two sets cannot drift apart; a signal waited
// for but not blocked could still kill the process.
sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

int serve(const kiv::ServerOptions& options) {
    const auto deploy = kiv::loadDeploySettings(options.home);
    // Problems in the settings are logged and do not stop the start; the server runs with the
    // settings that were loaded.
    for (const std::string& problem : deploy.problems) kiv::logEvent("Deploy.ini: " + problem);
    kiv::PollEventLoop loop;
    kiv::KivServer server(loop, options, deploy.settings);
    server.start();
    std::printf("%s\n", server.readyLine().c_str());
    // Into a pipe or file stdout is fully buffered, so without the flush a program waiting for the
    // ready line would not see it yet.
    std::fflush(stdout);
    // The stop signals are blocked in every thread and taken here, away from signal context.
    std::thread signals([&loop] {
        const sigset_t set = stopSignals();
        int signal = 0;
        sigwait(&set, &signal);
        kiv::logEvent(signal == SIGINT ? "SIGINT received, stopping"
                                       : "SIGTERM received, stopping");
        // Ends loop.run() below, so that the shutdown runs on the main thread.
        loop.quit();
    });
    loop.run();
    // Joined while the loop still exists, because the thread holds a reference to it.
    signals.join();
    server.stop();
    kiv::logEvent("stopped");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread exists, so that every thread inherits the mask.
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    const auto parsed = kiv::parseServerOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "kivserver: %s\n", parsed.error.c_str());
        // Exit codes tell the cases apart: 2 for bad arguments, 1 for a failure to serve, 0 after
        // a requested stop.
        return 2;
    }
    try {
        return serve(*parsed.options);
    } catch (const std::exception& failure) {
        kiv::logEvent(std::string("cannot serve: ") + failure.what());
        return 1;
    }
}
