#include "server/HttpListener.h"

#include <httplib.h>
#include <sys/socket.h>

namespace kiv {
namespace {

// httplib's default also sets SO_REUSEPORT, which lets a second server share the port and take
// part of its connections; a busy port has to be a start failure instead.
void reuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

}  // namespace

HttpListener::~HttpListener() { stop(); }

bool HttpListener::start(const std::string& address, int port, const Routes& routes) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    server_->set_socket_options(reuseAddressOnly);
    routes(*server_);
    const int bound = port == 0 ? server_->bind_to_any_port(address.c_str())
                                : (server_->bind_to_port(address.c_str(), port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        return false;
    }
    port_ = bound;
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // httplib's stop() does nothing until the listen loop has begun, so a stop() right after
    // start() would otherwise leave the thread serving for ever.
    while (!server_->is_running()) std::this_thread::yield();
    return true;
}

void HttpListener::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    port_ = 0;
}

}  // namespace kiv
