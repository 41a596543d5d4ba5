/*
 * Answers a copied room link with a small HTML page naming the room and the steps to open it. The
 * route takes the query values and hands them to roomPage(), which looks up the room and builds
 * the body that page() wraps. Text from the room record is escaped on its way into the markup.
 */
#include "server/RoomPage.h"

#include <httplib.h>

#include <optional>

#include "foundation/HtmlEscape.h"
#include "server/Rooms.h"
#include "server/WebPages.h"
#include "server/texts.h"

namespace kiv {
namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
// The page is plain text in markup: no script, no frame, nothing fetched from elsewhere.
constexpr const char* kPolicy =
    "default-src 'none'; style-src 'unsafe-inline'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'";

// Only the title is escaped here. The body goes in as markup, so callers must escape the values
// they put into it.
std::string page(std::string_view title, std::string_view body) {
    return "<!DOCTYPE html>\n<html lang=\"zh-CN\"><head><meta charset=\"utf-8\"><title>" +
           escapeHtml(title) +
           "</title><style>body{font-family:sans-serif;margin:2em;color:#223}"
           "code{background:#EEF2F8;padding:2px 4px}</style></head><body>" +
           std::string(body) + "</body></html>\n";
}

// The label is inserted as it stands and must be fixed text; the value may hold anything.
std::string line(std::string_view label, std::string_view value) {
    return "<p>" + std::string(label) + escapeHtml(value) + "</p>";
}

}  // namespace

RoomPageAnswer roomPage(Rooms& rooms, std::string_view roomId, std::string_view port) {
    const std::optional<std::int32_t> id = parseWebNumber(roomId);
    // An id that does not parse ends like an unknown room, with the 404 page.
    const std::optional<Room> room = id ? rooms.find(*id) : std::nullopt;
    if (!room)
        return {404, page(kRoomPageMissing, "<h1>" + std::string(kRoomPageMissing) + "</h1>")};
    const std::string number = std::to_string(room->id);
    std::string body = "<h1>" + escapeHtml(room->name) + "</h1>" + line(kRoomPageId, number);
    // The port is only shown. A missing or impossible one, such as 0 or 70000, drops the line and
    // the page still answers 200.
    if (const std::optional<std::int32_t> roomPort = parseWebNumber(port);
        roomPort && *roomPort > 0 && *roomPort <= 65535) {
        body += line(kRoomPagePort, std::to_string(*roomPort));
    }
    if (!room->note.empty()) body += line(kRoomPageNote, room->note);
    body += "<h2>" + std::string(kRoomPageHowTo) + "</h2><ol><li>" +
            std::string(kRoomPageStepHall) + "<b>" + escapeHtml(room->name) + "</b>" +
            std::string(kRoomPageStepHallEnd) + "</li><li>" + std::string(kRoomPageStepCommand) +
            "<code>kivRoom --enter-room=" + number + "</code></li></ol>";
    return {200, page(room->name, body)};
}

void addRoomPageRoute(httplib::Server& server, Rooms& rooms) {
    // The handler keeps a reference to rooms, so rooms must outlive the server's use of this
    // route.
    server.Get(std::string(kRoomPagePath), [&rooms](const httplib::Request& request,
                                                    httplib::Response& response) {
        const auto value = [&request](const char* name) {
            return request.has_param(name) ? request.get_param_value(name) : std::string();
        };
        const RoomPageAnswer answer = roomPage(rooms, value("RoomID"), value("vpport"));
        response.status = answer.status;
        // The headers go on the 404 page too. The policy's inline style permission is what lets
        // the style block in page() work.
        response.set_header("Content-Security-Policy", kPolicy);
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_header("Cache-Control", "no-store");
        response.set_content(answer.html, kHtml);
    });
}

}  // namespace kiv
