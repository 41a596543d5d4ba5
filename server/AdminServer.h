#pragma once

#include "foundation/EventLoop.h"
#include "server/HallServer.h"
#include "server/HttpListener.h"
#include "server/MediaAccess.h"
#include "server/MediaServer.h"
#include "server/RoomServer.h"

namespace httplib {
class Server;
struct Request;
}  // namespace httplib

namespace kiv {

// The operator's endpoint, HTTP on loopback only: GET /sessions lists the hall sessions, one
// line each; POST /restart?user=N sends the restart order to that user; POST /announce with
// text=T and POST /restart-notice with reason=T announce to the members of room=N, or of every
// room without it. GET /media shows the media server's figures; POST /open-publishing with
// on=1 or on=0 lets any logged-in member publish, or nobody. Requests arrive on httplib's threads
// and are carried out on the loop thread.
class AdminServer {
public:
    static constexpr const char* kAddress = "127.0.0.1";

    AdminServer(EventLoop& loop, HallServer& hall, RoomServer& rooms);
    ~AdminServer();
    AdminServer(const AdminServer&) = delete;
    AdminServer& operator=(const AdminServer&) = delete;

    // Before start: the media server whose figures and switch the operator reaches.
    void setMedia(MediaServer* media, MediaAccess* access) {
        media_ = media;
        mediaAccess_ = access;
    }
    // Port 0 picks a free port. False when it cannot be bound.
    bool start(int port);
    void stop();
    int port() const { return listener_.port(); }

private:
    bool fromOperator(const httplib::Request& request) const;
    void addRoutes(httplib::Server& server);
    void addRoomRoutes(httplib::Server& server);
    void addMediaRoutes(httplib::Server& server);

    EventLoop& loop_;
    HallServer& hall_;
    RoomServer& rooms_;
    MediaServer* media_ = nullptr;
    MediaAccess* mediaAccess_ = nullptr;
    HttpListener listener_;
};

}  // namespace kiv
