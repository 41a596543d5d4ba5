#include "server/AdminServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <future>
#include <optional>

#include "server/WebPages.h"

namespace kiv {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr auto kLoopAnswerLimit = std::chrono::seconds(5);

void reuseAddressOnly(socket_t sock) {
    int yes = 1;
    setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
}

// Runs `work` on the loop thread and waits for its text; nothing when the loop does not
// answer in time (it is stopping).
std::optional<std::string> onLoop(EventLoop& loop, std::function<std::string()> work) {
    auto promise = std::make_shared<std::promise<std::string>>();
    auto result = promise->get_future();
    loop.post([promise, work = std::move(work)] { promise->set_value(work()); });
    if (result.wait_for(kLoopAnswerLimit) != std::future_status::ready) return {};
    try {
        return result.get();
    } catch (const std::future_error&) {
        return {};  // the loop went away with the task unrun
    }
}

std::string sessionLines(HallSessions& sessions) {
    std::string text;
    for (const HallSession& s : sessions.list())
        text += std::to_string(s.userId) + " " + endpointText(s.address, s.port) + "\n";
    return text;
}

}  // namespace

AdminServer::AdminServer(EventLoop& loop, HallServer& hall) : loop_(loop), hall_(hall) {}

AdminServer::~AdminServer() { stop(); }

bool AdminServer::start(int port) {
    stop();
    server_ = std::make_unique<httplib::Server>();
    server_->set_socket_options(reuseAddressOnly);
    addRoutes();
    const int bound = port == 0 ? server_->bind_to_any_port(kAddress)
                                : (server_->bind_to_port(kAddress, port) ? port : -1);
    if (bound <= 0) {
        server_.reset();
        return false;
    }
    port_ = bound;
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
    return true;
}

void AdminServer::stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
    port_ = 0;
}

void AdminServer::addRoutes() {
    server_->Get("/sessions", [this](const httplib::Request&, httplib::Response& response) {
        const auto text = onLoop(loop_, [this] { return sessionLines(hall_.sessions()); });
        response.status = text ? 200 : 503;
        response.set_content(text.value_or(""), kPlainText);
    });
    server_->Post("/restart", [this](const httplib::Request& request, httplib::Response& response) {
        const auto userId =
            parseWebNumber(request.has_param("user") ? request.get_param_value("user") : "");
        if (!userId || *userId == 0) {
            response.status = 400;
            response.set_content("user=N needed\n", kPlainText);
            return;
        }
        const auto text = onLoop(loop_, [this, id = *userId] {
            return std::string(hall_.orderRestart(id) ? "sent\n" : "no session\n");
        });
        response.status = !text ? 503 : (*text == "sent\n" ? 200 : 404);
        response.set_content(text.value_or(""), kPlainText);
    });
}

}  // namespace kiv
