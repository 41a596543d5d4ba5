/*
 * Runs a whole server inside the benchmark process, on a temporary home folder that is made for it
 * and removed afterwards. The order matters: accounts are in the database before the server is
 * built, rooms and rights are set before it starts, and the loop thread comes last, so the setup
 * has the server to itself. Destruction goes the other way, thread first.
 */
#include "bench/CrowdServer.h"

#include <time.h>
#include <unistd.h>

#include <future>

#include "bench/BenchAccounts.h"
#include "server/KivServer.h"

namespace kiv::bench {

CrowdServer::CrowdServer(int accounts, int rooms,
                         const std::map<std::int32_t, std::uint32_t>& rights) {
    folder_ =
        std::filesystem::temp_directory_path() / ("kiv_crowd_bench_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    seedAccounts(folder_ / "kivserver.db", accounts);
    ServerOptions options;
    options.home = folder_;
    options.hallPort = 0;
    options.roomPorts = {0, 0, 0};
    options.httpPort = 0;
    options.adminPort = 0;
    options.mediaPort = 0;
    server_ = std::make_unique<KivServer>(loop_, options, deploy_);
    for (int i = 0; i < rooms; ++i) {
        Room room;
        room.name = "bench" + std::to_string(i + 1);
        room.maxMembers = accounts + 1;
        roomIds_.push_back(server_->rooms().create(room, ""));
    }
    for (const auto& [userId, granted] : rights)
        server_->accounts().setStanding(userId, UserStanding{.rights = granted});
    server_->start();
    thread_ = std::make_unique<LoopThread>(loop_);
}

CrowdServer::~CrowdServer() {
    thread_.reset();
    server_.reset();
    std::filesystem::remove_all(folder_);
}

std::uint16_t CrowdServer::hallPort() const {
    return server_->hallPort();
}

std::array<std::uint16_t, 3> CrowdServer::roomPorts() const {
    return {server_->roomPort(0), server_->roomPort(1), server_->roomPort(2)};
}

// The clock reads the CPU time of the thread that calls it, so the reading is posted to the loop.
// The caller blocks until the loop gets there, so calling this from the loop thread would
// deadlock.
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
