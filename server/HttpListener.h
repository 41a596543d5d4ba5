#pragma once

#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace kiv {

// One HTTP server of httplib serving on a thread of its own (and httplib's workers) between
// start() and stop(). A busy port is a start failure, never a shared port.
class HttpListener {
public:
    using Routes = std::function<void(httplib::Server&)>;

    HttpListener() = default;
    ~HttpListener();
    HttpListener(const HttpListener&) = delete;
    HttpListener& operator=(const HttpListener&) = delete;

    // Sets up a fresh server with `routes`, binds and starts serving; port 0 picks a free
    // port. False when the address cannot be bound.
    bool start(const std::string& address, int port, const Routes& routes);
    void stop();
    // The bound port while serving, else 0.
    int port() const { return port_; }

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
};

}  // namespace kiv
