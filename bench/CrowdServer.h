#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "bench/LoopThread.h"
#include "foundation/DeploySettings.h"
#include "foundation/PollEventLoop.h"
#include "server/KivServer.h"
#include "session/HallSession.h"

namespace kiv::bench {

// A kivserver in this process on free loopback ports, with `accounts` bench accounts and one
// open room that takes all of them; its loop runs on a thread of its own.
class CrowdServer {
public:
    explicit CrowdServer(int accounts);
    ~CrowdServer();
    CrowdServer(const CrowdServer&) = delete;
    CrowdServer& operator=(const CrowdServer&) = delete;

    std::int32_t roomId() const { return roomId_; }
    const DeploySettings& deploy() const { return deploy_; }
    // Where a client finds this server.
    HallSettings hallSettings() const;
    // CPU time the loop thread has used so far: the thread that runs every handler and sends
    // every answer and relay. The receive threads that open the requests are not in it.
    std::chrono::nanoseconds loopCpu();

private:
    std::filesystem::path folder_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    PollEventLoop loop_;
    std::unique_ptr<KivServer> server_;
    std::int32_t roomId_ = 0;
    std::unique_ptr<LoopThread> thread_;
};

}  // namespace kiv::bench
