#include "server/AdminServer.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <optional>

#include "server/WebPages.h"

namespace kiv {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr auto kLoopAnswerLimit = std::chrono::seconds(5);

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

AdminServer::~AdminServer() = default;

bool AdminServer::start(int port) {
    return listener_.start(kAddress, port, [this](httplib::Server& server) { addRoutes(server); });
}

void AdminServer::stop() { listener_.stop(); }

void AdminServer::addRoutes(httplib::Server& server) {
    server.Get("/sessions", [this](const httplib::Request&, httplib::Response& response) {
        const auto text = onLoop(loop_, [this] { return sessionLines(hall_.sessions()); });
        response.status = text ? 200 : 503;
        response.set_content(text.value_or(""), kPlainText);
    });
    server.Post("/restart", [this](const httplib::Request& request, httplib::Response& response) {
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
