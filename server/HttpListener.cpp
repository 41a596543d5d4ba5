#include "server/HttpListener.h"

#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "server/CappedHttpServer.h"

namespace kiv {
namespace {

// A connection that sends nothing is never handed to a worker: idle connections cannot take
// the workers from visitors who ask for pages.
constexpr int kDeferAcceptSeconds = 5;
// A request's headers and body must arrive within this, so slow senders free their worker.
constexpr time_t kReadTimeoutSeconds = 3;
constexpr time_t kWriteTimeoutSeconds = 5;
constexpr time_t kKeepAliveSeconds = 2;
constexpr std::size_t kKeepAliveRequests = 20;
constexpr std::size_t kWorkers = 64;

// httplib's default also sets SO_REUSEPORT, which lets a second server share the port and take
// part of its connections; a busy port has to be a start failure instead.
void listenOptions(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    setsockopt(sock, IPPROTO_TCP, TCP_DEFER_ACCEPT, &kDeferAcceptSeconds,
               sizeof(kDeferAcceptSeconds));
}

}  // namespace

HttpListener::~HttpListener() {
    stop();
}

bool HttpListener::start(const std::string& address, int port, const Routes& routes) {
    stop();
    server_ = std::make_unique<CappedHttpServer>(CappedHttpServer::Limits{});
    socket_t listening = INVALID_SOCKET;
    server_->set_socket_options([&listening](socket_t sock) {
        listenOptions(sock);
        listening = sock;
    });
    server_->set_read_timeout(kReadTimeoutSeconds);
    server_->set_write_timeout(kWriteTimeoutSeconds);
    server_->set_keep_alive_timeout(kKeepAliveSeconds);
    server_->set_keep_alive_max_count(kKeepAliveRequests);
    server_->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
    routes(*server_);
    const int bound = port == 0 ? server_->bind_to_any_port(address.c_str())
                                : (server_->bind_to_port(address.c_str(), port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        return false;
    }
    // httplib listens with a queue of five, which a handful of half-open connections fill.
    if (listening != INVALID_SOCKET) ::listen(listening, SOMAXCONN);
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
