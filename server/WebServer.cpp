#include "server/WebServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include "server/IpLocation.h"
#include "server/WebRoutes.h"

namespace kiv {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
// Pages are small forms; a larger body is refused before it is parsed.
constexpr std::size_t kMaxBodyBytes = 16 * 1024;

std::string param(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

using PageBuilder = std::function<std::string(const httplib::Request&)>;

// httplib's default also sets SO_REUSEPORT, which lets a second server share the port and take
// part of its connections; a busy port has to be a start failure instead.
void reuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

httplib::Server::Handler htmlHandler(PageBuilder build) {
    return
        [build = std::move(build)](const httplib::Request& request, httplib::Response& response) {
            response.set_content(build(request), kHtml);
        };
}

}  // namespace

WebServer::WebServer(WebPages& pages) : pages_(pages) {}

WebServer::~WebServer() {
    stop();
}

bool WebServer::start(const std::string& address, int port) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    server_->set_payload_max_length(kMaxBodyBytes);
    server_->set_socket_options(reuseAddressOnly);
    addRoutes();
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

void WebServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    port_ = 0;
}

void WebServer::addRoutes() {
    WebPages& pages = pages_;
    auto hall = htmlHandler([&pages](const httplib::Request& request) {
        return pages.hall(param(request, "UserID"), param(request, "password"));
    });
    server_->Get("/", hall);
    server_->Get(std::string(kHallPath), hall);
    server_->Get(std::string(kPayPath), htmlHandler([&pages](const auto&) { return pages.pay(); }));
    server_->Get(std::string(kLevelPath),
                 htmlHandler([&pages](const auto&) { return pages.level(); }));
    server_->Get(std::string(kManagePath),
                 htmlHandler([&pages](const auto&) { return pages.manage(); }));
    server_->Get(std::string(kComplaintsPath),
                 htmlHandler([&pages](const auto&) { return pages.complaintsForm(); }));
    server_->Post(std::string(kComplaintsPath), htmlHandler([&pages](const auto& request) {
                      return pages.fileComplaint(param(request, "UserID"), param(request, "text"));
                  }));
    server_->Get(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                     return pages.rechargeForm(param(request, "pay"));
                 }));
    server_->Post(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                      return pages.recharge(param(request, "UserID"), param(request, "amount"));
                  }));
    server_->Get(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                     return pages.exchangeForm(param(request, "UserID"),
                                               param(request, "password"));
                 }));
    server_->Post(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                      return pages.exchange(param(request, "UserID"), param(request, "password"),
                                            param(request, "score"));
                  }));
    server_->Get(std::string(kIpLocationPath),
                 [](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(ipLocation(param(request, "ip")), kPlainText);
                 });
}

}  // namespace kiv
