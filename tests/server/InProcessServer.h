#pragma once

#include <arpa/inet.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <thread>

#include "foundation/DeploySettings.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "tests/foundation/TempFolder.h"
#include "transport/MessageEnvelope.h"
#include "transport/ServerLink.h"

namespace kiv {

inline std::uint32_t loopback() {
    return htonl(INADDR_LOOPBACK);
}

// A server at home in `home`, its database there too, every port a free one.
inline ServerOptions freePortOptions(const std::filesystem::path& home) {
    ServerOptions options;
    options.home = home;
    options.db = home / "kivserver.db";
    options.hallPort = 0;
    options.roomPorts = {0, 0, 0};
    options.httpPort = 0;
    options.adminPort = 0;
    options.mediaPort = 0;
    options.passwordIterations = kMinPbkdf2Iterations;
    return options;
}

// A whole kivserver in this process, on free loopback ports, with the demo data, its loop
// running on a thread of its own while the object lives.
class InProcessServer {
public:
    InProcessServer() {
        server_ = std::make_unique<KivServer>(loop_, freePortOptions(home_.path()), deploy_);
        seedDemoData(server_->accounts(), server_->rooms());
        server_->start();
        thread_ = std::make_unique<LoopThread>(loop_);
    }
    InProcessServer(const InProcessServer&) = delete;
    InProcessServer& operator=(const InProcessServer&) = delete;

    KivServer& server() { return *server_; }
    // Runs `work` on the server's loop thread, where the room side lives, and waits for it.
    template <class Work>
    auto onLoop(Work work) {
        return thread_->call(std::move(work));
    }
    const DeploySettings& deploy() const { return deploy_; }
    Tick tick() const { return loop_.tick(); }

private:
    TempFolder home_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    PollEventLoop loop_;
    std::unique_ptr<KivServer> server_;
    std::unique_ptr<LoopThread> thread_;  // stopped before the server goes
};

// The first record with `code` that reaches `link` within ten seconds; records of other codes
// are passed to `other` (when given) and skipped.
template <class Other>
std::optional<ServerLink::Record> awaitRecord(ServerLink& link, std::int32_t code, Other other) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        auto inbound = link.takeRecord();
        if (!inbound) {
            std::this_thread::yield();
            continue;
        }
        if (recordCommand(inbound->record) == code) return std::move(inbound->record);
        other(recordCommand(inbound->record));
    }
    return std::nullopt;
}

}  // namespace kiv
