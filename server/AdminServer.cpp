/*
 * Answers an operator's HTTP requests about the running hall and rooms: sessions, restarts,
 * announcements and, when media is set up, its statistics and publishing switch. A request first
 * passes fromOperator, then its route checks the parameters and hands the work to the event loop
 * through onLoop. The hall, room and media objects are used only inside such tasks, which keeps
 * the HTTP threads out of them. The task's text comes back as the body and in some routes decides
 * the status too; 503 means that no answer came in time.
 */
#include "server/AdminServer.h"

#include <httplib.h>

#include <chrono>
#include <future>
#include <optional>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "protocol/RoomMessages.h"
#include "server/WebPages.h"

namespace kiv {
namespace {

constexpr const char* kPlainText = "text/plain; charset=utf-8";
constexpr auto kLoopAnswerLimit = std::chrono::seconds(5);

// Runs `work` on the loop thread and waits for its text; nothing when the loop does not
// answer in time (it is stopping).
std::optional<std::string> onLoop(EventLoop& loop, std::function<std::string()> work) {
    // Shared with the posted task, because the wait can end first and the task must then still
    // have a promise to set. A task that misses the limit is not withdrawn and may yet run, so a
    // 503 does not prove that an order was not carried out.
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
    for (const HallSessionRecord& s : sessions.list())
        text += std::to_string(s.userId) + " " + endpointText(s.address, s.port) + "\n";
    return text;
}

// What an operator's room order names: a room, 0 for every room, and its text; or why it
// cannot be carried out.
struct RoomOrder {
    std::int32_t roomId = 0;
    std::string text;
    // Empty for a good order. Otherwise answerRoomOrder sends it as the body of a 400 and looks at
    // nothing else.
    std::string refusal;
};

RoomOrder readRoomOrder(const httplib::Request& request, const std::string& field,
                        std::size_t maxGbkBytes, bool textNeeded) {
    RoomOrder order;
    if (request.has_param("room")) {
        const auto roomId = parseWebNumber(request.get_param_value("room"));
        // Leaving room out is the one way to address every room: an explicit room=0 is refused,
        // like text that is no number.
        if (!roomId || *roomId == 0) {
            order.refusal = "room=N must be a room id\n";
            return order;
        }
        order.roomId = *roomId;
    }
    order.text = request.has_param(field) ? request.get_param_value(field) : "";
    // Trimming serves this test alone; the text is sent with its blanks. The limit is counted in
    // GBK, not in the UTF-8 it arrives in: ten common Chinese characters take 30 bytes here but
    // count as 20.
    if (textNeeded && trimBlanks(order.text).empty()) {
        order.refusal = field + "=T needed\n";
    } else if (utf8ToGbk(order.text).size() > maxGbkBytes) {
        order.refusal = field + " longer than " + std::to_string(maxGbkBytes) + " bytes\n";
    }
    return order;
}

// Carries the order out on the loop thread: 200 with the number of members reached, 404 when
// nobody was there, 400 for an order that cannot be carried out.
void answerRoomOrder(EventLoop& loop, RoomOrder order, httplib::Response& response,
                     std::function<std::size_t(const RoomOrder&)> send) {
    if (!order.refusal.empty()) {
        response.status = 400;
        response.set_content(order.refusal, kPlainText);
        return;
    }
    // Both are moved into the task, since it may run after this handler has returned.
    const auto text = onLoop(loop, [order = std::move(order), send = std::move(send)] {
        const std::size_t reached = send(order);
        return reached == 0 ? std::string("no members\n")
                            : "sent to " + std::to_string(reached) + "\n";
    });
    // The text itself carries the outcome, so the literal here must match the one in the task to
    // the last character, or an order that reached nobody would be answered with 200.
    response.status = !text ? 503 : (*text == "no members\n" ? 404 : 200);
    response.set_content(text.value_or(""), kPlainText);
}

}  // namespace

AdminServer::AdminServer(EventLoop& loop, HallServer& hall, RoomServer& rooms)
    : loop_(loop), hall_(hall), rooms_(rooms) {}

AdminServer::~AdminServer() = default;

bool AdminServer::start(int port) {
    return listener_.start(kAddress, port, [this](httplib::Server& server) {
        server.set_pre_routing_handler(
            [this](const httplib::Request& request, httplib::Response& response) {
                if (fromOperator(request)) return httplib::Server::HandlerResponse::Unhandled;
                response.status = 403;
                return httplib::Server::HandlerResponse::Handled;
            });
        addRoutes(server);
    });
}

// A web page in the operator's browser can reach loopback too, under a name of its own site
// that resolves here: only requests that name this endpoint itself, and come from no page of
// another origin, are orders.
bool AdminServer::fromOperator(const httplib::Request& request) const {
    const std::string port = std::to_string(listener_.port());
    const std::string host = request.get_header_value("Host");
    // With port 8080, Host must be exactly kAddress:8080 or localhost:8080; a missing header reads
    // as empty and fails.
    if (host != std::string(kAddress) + ":" + port && host != "localhost:" + port) return false;
    // Browsers set this header themselves: same-origin for a page of this endpoint, none for an
    // address the user typed. A client that leaves it out goes on to the next test.
    if (request.has_header("Sec-Fetch-Site") &&
        request.get_header_value("Sec-Fetch-Site") != "same-origin" &&
        request.get_header_value("Sec-Fetch-Site") != "none")
        return false;
    // The origin must use the same name as Host, so a page opened as localhost cannot post to
    // kAddress.
    return !request.has_header("Origin") || request.get_header_value("Origin") == "http://" + host;
}

void AdminServer::stop() {
    listener_.stop();
}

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
    addRoomRoutes(server);
    addMediaRoutes(server);
}

void AdminServer::addRoomRoutes(httplib::Server& server) {
    server.Post("/announce", [this](const httplib::Request& request, httplib::Response& response) {
        answerRoomOrder(
            loop_, readRoomOrder(request, "text", announcement::kMaxBytes, true), response,
            [this](const RoomOrder& order) { return rooms_.announce(order.roomId, order.text); });
    });
    server.Post("/restart-notice", [this](const httplib::Request& request,
                                          httplib::Response& response) {
        // The reason may be missing or blank, as textNeeded is false here; an announcement without
        // text is refused.
        answerRoomOrder(loop_, readRoomOrder(request, "reason", restart_notice::kReasonMax, false),
                        response, [this](const RoomOrder& order) {
                            return rooms_.noticeRestart(order.roomId, order.text);
                        });
    });
}

void AdminServer::addMediaRoutes(httplib::Server& server) {
    // Tested once, while the routes are being added: pointers set later add no routes, and both
    // are needed for either route.
    if (media_ == nullptr || mediaAccess_ == nullptr) return;
    server.Get("/media", [this](const httplib::Request&, httplib::Response& response) {
        // One task gathers both parts, so the statistics and the switch are read in the same turn
        // of the loop.
        const auto text = onLoop(loop_, [this] {
            return media_->statisticsText() + "media-open-publishing " +
                   (mediaAccess_->anyonePublishes() ? "1" : "0") + "\n";
        });
        response.status = text ? 200 : 503;
        response.set_content(text.value_or(""), kPlainText);
    });
    server.Post(
        "/open-publishing", [this](const httplib::Request& request, httplib::Response& response) {
            const std::string on = request.has_param("on") ? request.get_param_value("on") : "";
            // Only the exact digits count, so a missing or misspelt value leaves the switch as it
            // was.
            if (on != "0" && on != "1") {
                response.status = 400;
                response.set_content("on=1 or on=0 needed\n", kPlainText);
                return;
            }
            const auto text = onLoop(loop_, [this, open = on == "1"] {
                mediaAccess_->setAnyonePublishes(open);
                return std::string(open ? "any member may publish\n" : "nobody may publish\n");
            });
            response.status = text ? 200 : 503;
            response.set_content(text.value_or(""), kPlainText);
        });
}

}  // namespace kiv
