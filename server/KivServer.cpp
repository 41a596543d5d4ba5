#include "server/KivServer.h"

#include <arpa/inet.h>

#include <stdexcept>

#include "server/DemoData.h"
#include "server/ServerLog.h"
#include "server/ServerSchema.h"
#include "server/WebRoutes.h"

namespace kiv {
namespace {

// The host that pages and pictures are addressed by: the bound address, or loopback when the
// server listens on every interface.
std::string publicHost(const std::string& bind) {
    return bind == "0.0.0.0" ? "127.0.0.1" : bind;
}

std::uint32_t socketAddress(const std::string& text) {
    in_addr address{};
    ::inet_pton(AF_INET, text.c_str(), &address);
    return address.s_addr;
}

}  // namespace

KivServer::KivServer(EventLoop& loop, const ServerOptions& options, const DeploySettings& deploy)
    : options_(options),
      db_(options.databasePath().string()),
      cipher_(deploy.messageKey),
      hall_(loop, cipher_, budget_, accounts_, rooms_),
      roomGate_(loop, cipher_, budget_, accounts_, rooms_, hall_.sessions(), occupancy_),
      admin_(loop, hall_) {
    db_.migrate(serverSchemaSteps());
    if (options.demo && seedDemoData(accounts_, rooms_)) logEvent("demo data seeded");
    hall_.OnSessionEnded = [this](std::int32_t userId) { roomGate_.leaveAll(userId); };
}

KivServer::~KivServer() { stop(); }

void KivServer::start() {
    const std::uint32_t local = socketAddress(options_.bind);
    startWeb();
    hall_.setPointers(pointersFor(options_.bind, web_.port(), options_.wordFilter));
    hall_.start(local, options_.hallPort);
    roomGate_.start(local, options_.roomPorts);
    if (!admin_.start(options_.adminPort))
        throw std::runtime_error("admin port " + std::to_string(options_.adminPort) +
                                 " cannot be bound");
    logEvent("serving " + readyLine());
}

void KivServer::stop() {
    admin_.stop();
    web_.stop();
    roomGate_.stop();
    hall_.stop();
}

std::string KivServer::readyLine() const {
    return "kivserver ready hall=" + std::to_string(hallPort()) + " rooms=" +
           std::to_string(roomPort(0)) + "," + std::to_string(roomPort(1)) + "," +
           std::to_string(roomPort(2)) + " http=" + std::to_string(httpPort()) +
           " admin=" + std::to_string(adminPort());
}

HallPointers KivServer::pointersFor(const std::string& bind, int httpPort,
                                    const std::string& wordFilter) {
    const std::string site = "http://" + publicHost(bind) + ":" + std::to_string(httpPort);
    return HallPointers{site + std::string(kHallPath), site + "/roompic/", wordFilter};
}

void KivServer::startWeb() {
    if (!web_.start(options_.bind, options_.httpPort))
        throw std::runtime_error("http port " + std::to_string(options_.httpPort) +
                                 " cannot be bound");
}

}  // namespace kiv
