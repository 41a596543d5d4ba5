#include "bench/CrowdServer.h"

#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <future>

#include "bench/BenchAccounts.h"

namespace kiv::bench {

CrowdServer::CrowdServer(int accounts) {
    folder_ = std::filesystem::temp_directory_path() /
              ("kiv_crowd_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    seedAccounts(folder_ / "kivserver.db", accounts);
    ServerOptions options;
    options.home = folder_;
    options.hallPort = 0;
    options.roomPorts = {0, 0, 0};
    options.httpPort = 0;
    options.adminPort = 0;
    server_ = std::make_unique<KivServer>(loop_, options, deploy_);
    Room room;
    room.name = "bench";
    room.maxMembers = accounts + 1;
    roomId_ = server_->rooms().create(room, "");
    server_->start();
    thread_ = std::make_unique<LoopThread>(loop_);
}

CrowdServer::~CrowdServer() {
    thread_.reset();
    server_.reset();
    std::filesystem::remove_all(folder_);
}

HallSettings CrowdServer::hallSettings() const {
    HallSettings settings;
    settings.hallServers = {htonl(INADDR_LOOPBACK)};
    settings.portHall = server_->hallPort();
    for (int line = 0; line < 3; ++line)
        settings.roomPorts.at(static_cast<std::size_t>(line)) = server_->roomPort(line);
    return settings;
}

std::chrono::nanoseconds CrowdServer::loopCpu() {
    std::promise<std::chrono::nanoseconds> used;
    loop_.post([&used] {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        used.set_value(std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec));
    });
    return used.get_future().get();
}

}  // namespace kiv::bench
