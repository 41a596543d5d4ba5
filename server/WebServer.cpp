#include "server/WebServer.h"

#include <httplib.h>

#include "server/IpLocation.h"
#include "server/RoomPage.h"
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

httplib::Server::Handler htmlHandler(PageBuilder build) {
    return
        [build = std::move(build)](const httplib::Request& request, httplib::Response& response) {
            response.set_content(build(request), kHtml);
        };
}

}  // namespace

WebServer::WebServer(WebPages& pages) : pages_(pages) {}

WebServer::~WebServer() = default;

bool WebServer::start(const std::string& address, int port) {
    return listener_.start(address, port, [this](httplib::Server& server) {
        server.set_payload_max_length(kMaxBodyBytes);
        addRoutes(server);
    });
}

void WebServer::stop() { listener_.stop(); }

void WebServer::addRoutes(httplib::Server& server) {
    WebPages& pages = pages_;
    auto hall = htmlHandler([&pages](const httplib::Request& request) {
        return pages.hall(param(request, "UserID"), param(request, "password"));
    });
    server.Get("/", hall);
    server.Get(std::string(kHallPath), hall);
    server.Get(std::string(kPayPath), htmlHandler([&pages](const auto&) { return pages.pay(); }));
    server.Get(std::string(kLevelPath),
                 htmlHandler([&pages](const auto&) { return pages.level(); }));
    server.Get(std::string(kManagePath),
                 htmlHandler([&pages](const auto&) { return pages.manage(); }));
    server.Get(std::string(kComplaintsPath),
                 htmlHandler([&pages](const auto&) { return pages.complaintsForm(); }));
    server.Post(std::string(kComplaintsPath), htmlHandler([&pages](const auto& request) {
                      return pages.fileComplaint(param(request, "UserID"), param(request, "text"));
                  }));
    server.Get(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                     return pages.rechargeForm(param(request, "pay"));
                 }));
    server.Post(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                      return pages.recharge(param(request, "UserID"), param(request, "amount"));
                  }));
    server.Get(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                     return pages.exchangeForm(param(request, "UserID"),
                                               param(request, "password"));
                 }));
    server.Post(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                      return pages.exchange(param(request, "UserID"), param(request, "password"),
                                            param(request, "score"));
                  }));
    server.Get(std::string(kIpLocationPath),
                 [](const httplib::Request& request, httplib::Response& response) {
                     response.set_content(ipLocation(param(request, "ip")), kPlainText);
                 });
    addRoomPageRoute(server, pages.rooms());
}

}  // namespace kiv
