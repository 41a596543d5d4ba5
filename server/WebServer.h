#pragma once

#include <string>

#include "server/HttpListener.h"
#include "server/WebPages.h"

namespace httplib {
class Server;
}

namespace kiv {

// The web side over HTTP: the pages of WebPages and the IP-location lookup. It serves on a
// thread of its own (and httplib's worker threads) between start() and stop().
class WebServer {
public:
    explicit WebServer(WebPages& pages);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Binds and starts serving; port 0 picks a free port. False when the address cannot be bound.
    bool start(const std::string& address, int port);
    void stop();
    // The bound port while serving, else 0.
    int port() const { return listener_.port(); }

private:
    void addRoutes(httplib::Server& server);

    WebPages& pages_;
    HttpListener listener_;
};

}  // namespace kiv
