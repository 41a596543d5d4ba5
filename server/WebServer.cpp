/*
 * Connects HTTP requests to the page builders. start() hands the listener a setup step that limits
 * body size, puts the origin check before routing and the security headers after it, and registers
 * the routes. A request that passes the check reaches a handler that pulls the raw parameters, and
 * where needed the peer's address, out of it and passes them on; the returned text becomes the
 * body. Parameters are not validated here, which is left to the code that receives them. The
 * WebPages object is held by reference and must outlive the server.
 */
#include "server/WebServer.h"

#include <arpa/inet.h>
#include <httplib.h>

#include "server/IpLocation.h"
#include "server/RoomPage.h"
#include "server/WebRoutes.h"

namespace kiv {
namespace {

// The charset is stated because the texts are UTF-8 Chinese and a browser left to guess could
// garble them.
constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr const char* kPlainText = "text/plain; charset=utf-8";
// Pages are small forms; a larger body is refused before it is parsed.
constexpr std::size_t kMaxBodyBytes = 16 * 1024;

// A missing parameter and an empty one look the same to the pages: both arrive as an empty string.
std::string param(const httplib::Request& request, const char* name) {
    return request.has_param(name) ? request.get_param_value(name) : std::string();
}

// The address comes from the connection and not from a header, so a visitor cannot choose the one
// that throttling counts.
std::uint32_t sourceOf(const httplib::Request& request) {
    // Zeroed first because inet_pton writes nothing when the text is no dotted IPv4 address; such
    // a peer yields 0.
    in_addr address{};
    ::inet_pton(AF_INET, request.remote_addr.c_str(), &address);
    return address.s_addr;
}

// Pages load nothing from elsewhere, run no script, post only to this site and are shown in
// no other site's frame.
void addSecurityHeaders(httplib::Response& response) {
    response.set_header("Content-Security-Policy",
                        "default-src 'none'; style-src 'unsafe-inline'; img-src 'self' data:; "
                        "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
    // Says the same as frame-ancestors above, for browsers that know just the older header.
    response.set_header("X-Frame-Options", "DENY");
    // Keeps a browser from treating an answer as another type than the one declared.
    response.set_header("X-Content-Type-Options", "nosniff");
    // The hall page's address carries the member's digest; other sites must not see it.
    response.set_header("Referrer-Policy", "same-origin");
}

using PageBuilder = std::function<std::string(const httplib::Request&)>;

// The builder is moved into the returned handler because the server keeps that handler long after
// this call has ended.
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
        server.set_pre_routing_handler(
            [](const httplib::Request& request, httplib::Response& response) {
                // GET is exempt so that links from elsewhere still open pages; a route that
                // changes something must therefore not be a GET.
                if (request.method != "GET" && !sameOrigin(request)) {
                    response.status = 403;
                    addSecurityHeaders(response);
                    // Handled ends the request here, so the route's handler does not run and
                    // nothing is changed.
                    return httplib::Server::HandlerResponse::Handled;
                }
                return httplib::Server::HandlerResponse::Unhandled;
            });
        server.set_post_routing_handler([](const httplib::Request&, httplib::Response& response) {
            addSecurityHeaders(response);
        });
        addRoutes(server);
    });
}

bool WebServer::sameOrigin(const httplib::Request& request) {
    // A browser names the page a form was posted from; a page of another site must not move
    // coins or file anything in a member's name. Programs that are no browser send neither.
    if (request.get_header_value("Sec-Fetch-Site") == "cross-site") return false;
    // Requests without an Origin pass, which lets in the programs that are no browser.
    if (!request.has_header("Origin")) return true;
    return request.get_header_value("Origin") == "http://" + request.get_header_value("Host");
}

void WebServer::stop() {
    listener_.stop();
}

void WebServer::addRoutes(httplib::Server& server) {
    // The handlers capture this reference, which binds them to the WebPages object itself, so they
    // stay valid after addRoutes() returns.
    WebPages& pages = pages_;
    // UserID and password are the names HallSession::hallPageAddress() puts into the address; the
    // lookup is case-sensitive, so both sides must agree.
    auto hall = htmlHandler([&pages](const httplib::Request& request) {
        return pages.hall(sourceOf(request), param(request, "UserID"), param(request, "password"));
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
    // The password field is passed on as the password itself here, while the recharge and exchange
    // routes pass a field of the same name as a digest.
    server.Post(std::string(kComplaintsPath), htmlHandler([&pages](const auto& request) {
                    return pages.fileComplaint(sourceOf(request), param(request, "UserID"),
                                               param(request, "password"), param(request, "text"));
                }));
    server.Get(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                   return pages.rechargeForm(sourceOf(request), param(request, "pay"));
               }));
    server.Post(std::string(kRechargePath), htmlHandler([&pages](const auto& request) {
                    return pages.recharge(sourceOf(request), param(request, "UserID"),
                                          param(request, "password"), param(request, "amount"));
                }));
    server.Get(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                   return pages.exchangeForm(sourceOf(request), param(request, "UserID"),
                                             param(request, "password"));
               }));
    server.Post(std::string(kExchangePath), htmlHandler([&pages](const auto& request) {
                    return pages.exchange(sourceOf(request), param(request, "UserID"),
                                          param(request, "password"), param(request, "score"));
                }));
    // Bypasses htmlHandler because the answer is plain text and needs nothing from WebPages.
    server.Get(std::string(kIpLocationPath),
               [](const httplib::Request& request, httplib::Response& response) {
                   response.set_content(ipLocation(param(request, "ip")), kPlainText);
               });
    addRoomPageRoute(server, pages.rooms());
}

}  // namespace kiv
