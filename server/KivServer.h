#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/DeploySettings.h"
#include "foundation/EventLoop.h"
#include "foundation/kivEncrypt.h"
#include "server/Accounts.h"
#include "server/AdminServer.h"
#include "server/AnswerBudget.h"
#include "server/Bookmarks.h"
#include "server/Complaints.h"
#include "server/Database.h"
#include "server/DemoChatter.h"
#include "server/HallServer.h"
#include "server/LoginThrottle.h"
#include "server/MediaAccess.h"
#include "server/MediaServer.h"
#include "server/PasswordWorkers.h"
#include "server/RoomGate.h"
#include "server/RoomOccupancy.h"
#include "server/RoomServer.h"
#include "server/Rooms.h"
#include "server/ServerOptions.h"
#include "server/WebPages.h"
#include "server/WebServer.h"

namespace kiv {

// The whole service in one object: storage, hall port, room ports, web side and the operator's
// endpoint. Built and started on the thread that will run the loop (or before it runs), and
// destroyed after the loop has stopped.
class KivServer {
public:
    static constexpr std::size_t kAddressTableCapacity = 65536;
    // The hall raises the burst to one login answer; it refills in about two seconds.
    static constexpr AnswerBudget::Rule kAnswerRule{0, 830};

    // Opens and migrates the database and seeds the demo data when asked and it is empty.
    // Throws DatabaseError.
    KivServer(EventLoop& loop, const ServerOptions& options, const DeploySettings& deploy);
    ~KivServer();
    KivServer(const KivServer&) = delete;
    KivServer& operator=(const KivServer&) = delete;

    // Binds every port; throws std::runtime_error naming the port that failed.
    void start();
    void stop();

    std::uint16_t hallPort() const { return hall_.boundPort(); }
    std::uint16_t roomPort(int line) const { return roomGate_.boundPort(line); }
    int httpPort() const { return web_.port(); }
    int adminPort() const { return admin_.port(); }
    std::uint16_t mediaPort() const { return media_.boundPort(); }
    // The line that tells scripts the server is serving, with its ports.
    std::string readyLine() const;

    Accounts& accounts() { return accounts_; }
    Rooms& rooms() { return rooms_; }
    Bookmarks& bookmarks() { return bookmarks_; }
    HallServer& hall() { return hall_; }
    RoomServer& roomServer() { return roomServer_; }
    const RoomOccupancy& occupancy() const { return occupancy_; }
    MediaServer& media() { return media_; }
    MediaAccess& mediaAccess() { return mediaAccess_; }

private:
    static HallPointers pointersFor(const std::string& bind, int httpPort,
                                    const std::string& wordFilter);
    void startWeb();
    void makeDemoChatter(EventLoop& loop);
    void startDemoChatter();

    ServerOptions options_;
    Database db_;
    Accounts accounts_{db_, options_.passwordIterations};
    Rooms rooms_{db_, options_.passwordIterations};
    Complaints complaints_{db_};
    Bookmarks bookmarks_{db_};
    RoomOccupancy occupancy_;
    LoginThrottle loginThrottle_;
    WebPages pages_{accounts_, rooms_, complaints_, bookmarks_, occupancy_};
    WebServer web_{pages_};
    TEncrypt cipher_;
    AnswerBudget budget_{kAnswerRule, kAddressTableCapacity};
    PasswordWorkers workers_;
    HallServer hall_;
    RoomGate roomGate_;
    RoomServer roomServer_;
    std::unique_ptr<DemoChatter> demoChatter_;
    MediaAccess mediaAccess_;
    MediaServer media_;
    AdminServer admin_;
};

}  // namespace kiv
