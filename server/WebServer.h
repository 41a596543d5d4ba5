#pragma once

#include <string>

#include "server/HttpListener.h"
#include "server/WebPages.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace kiv {

// The web side over HTTP: the pages of WebPages and the IP-location lookup. It serves on a
// thread of its own (and httplib's worker threads) between start() and stop(). Whatever is
// posted must come from this site's own pages; every answer carries the security headers.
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

    // True for a request that no page of another site has sent through a browser.
    static bool sameOrigin(const httplib::Request& request);

private:
    void addRoutes(httplib::Server& server);

    WebPages& pages_;
    HttpListener listener_;
};

}  // namespace kiv
