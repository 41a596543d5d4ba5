#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <vector>

#include "foundation/DeploySettings.h"
#include "foundation/LoopThread.h"
#include "foundation/PollEventLoop.h"

namespace kiv {
class KivServer;
}

namespace kiv::bench {

// A kivserver in this process on free loopback ports, with `accounts` bench accounts and
// `rooms` open rooms that each take all of them; its loop runs on a thread of its own.
//
// The server's headers and the client's share some names, so this one shows neither.
class CrowdServer {
public:
    // `rights` are given to those accounts (by user id) before the server starts.
    explicit CrowdServer(int accounts, int rooms = 1,
                         const std::map<std::int32_t, std::uint32_t>& rights = {});
    ~CrowdServer();
    CrowdServer(const CrowdServer&) = delete;
    CrowdServer& operator=(const CrowdServer&) = delete;

    std::int32_t roomId() const { return roomIds_.front(); }
    const std::vector<std::int32_t>& roomIds() const { return roomIds_; }
    const DeploySettings& deploy() const { return deploy_; }
    std::uint16_t hallPort() const;
    std::array<std::uint16_t, 3> roomPorts() const;
    // CPU time the loop thread has used so far: the thread that runs every handler and sends
    // every answer and relay. The receive threads that open the requests are not in it.
    std::chrono::nanoseconds loopCpu();

private:
    std::filesystem::path folder_;
    DeploySettings deploy_ = DeploySettings::developmentDefaults();
    PollEventLoop loop_;
    std::unique_ptr<KivServer> server_;
    std::vector<std::int32_t> roomIds_;
    std::unique_ptr<LoopThread> thread_;
};

}  // namespace kiv::bench
