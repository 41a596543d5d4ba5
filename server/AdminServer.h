#pragma once

#include <memory>
#include <thread>

#include "foundation/EventLoop.h"
#include "server/HallServer.h"

namespace httplib {
class Server;
}

namespace kiv {

// The operator's endpoint, HTTP on loopback only: GET /sessions lists the hall sessions, one
// line each; POST /restart?user=N sends the restart order to that user. Requests arrive on
// httplib's threads and are carried out on the loop thread.
class AdminServer {
public:
    static constexpr const char* kAddress = "127.0.0.1";

    AdminServer(EventLoop& loop, HallServer& hall);
    ~AdminServer();
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    // Port 0 picks a free port. False when it cannot be bound.
    bool start(int port);
    void stop();
    int port() const { return port_; }

private:
    void addRoutes();

    EventLoop& loop_;
    HallServer& hall_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kiv
