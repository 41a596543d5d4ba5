/*
 * Builds the parts of the service, joins them, and starts and stops them in a fixed order. The
 * constructor prepares the database, may add demo data and ties the parts together by callbacks: a
 * session that ends in the hall takes its user out of the rooms, and a member who loses his mic is
 * cut off at the relay. start binds the web side, hall, rooms, media and admin in turn, handing on
 * port numbers that are known only once bound. stop closes them again, and the destructor calls it
 * too.
 */
#include "server/KivServer.h"

#include <arpa/inet.h>

#include <array>
#include <random>
#include <stdexcept>

#include "foundation/ProgramFolder.h"
#include "server/DemoData.h"
#include "server/DemoLines.h"
#include "server/ServerLog.h"
#include "server/ServerSchema.h"
#include "server/WebRoutes.h"
#include "transport/qzUdpException.h"

namespace kiv {
namespace {

// The host that pages and pictures are addressed by: the bound address, or loopback when the
// server listens on every interface.
std::string publicHost(const std::string& bind) {
    return bind == "0.0.0.0" ? "127.0.0.1" : bind;
}

// The result stays in network byte order, as in_addr holds it. inet_pton reads dotted numbers
// only, so a host name is not resolved.
std::uint32_t socketAddress(const std::string& text) {
    in_addr address{};
    ::inet_pton(AF_INET, text.c_str(), &address);
    return address.s_addr;
}

// The demo rooms that get company, and the demo accounts that keep it.
constexpr std::size_t kDemoChatRooms = 2;
constexpr std::array kDemoChatterIds = {kDemoRoomOwnerId, kDemoSiteManagerId};

// Fills a room member from a stored account, with the numbers cast to the widths that MemberRecord
// uses.
MemberRecord demoMember(const User& user) {
    MemberRecord member;
    member.userId = user.id;
    member.nickname = user.profile.nickname;
    member.userType = static_cast<std::int16_t>(user.standing.userType);
    member.managerLevel = static_cast<std::int16_t>(user.standing.memberLevel);
    member.rights = static_cast<std::int32_t>(user.standing.rights);
    member.micRights = static_cast<std::int32_t>(user.standing.micRights);
    return member;
}

}  // namespace

// Members are built in the order the header declares them, whatever the order here: options_ and
// db_ come first because the stores are built from them, and roomServer_ comes before
// mediaAccess_, which is given it. The media cap turns from kilobits into bytes: 800 gives 100000.
KivServer::KivServer(EventLoop& loop, const ServerOptions& options, const DeploySettings& deploy)
    : options_(options),
      db_(options.databasePath().string()),
      cipher_(deploy.messageKey),
      workers_(loop, PasswordWorkers::defaultThreads()),
      hall_(loop, cipher_, budget_, accounts_, rooms_, workers_, loginThrottle_),
      roomGate_(loop, cipher_, budget_, accounts_, rooms_, hall_.sessions(), occupancy_, workers_),
      roomServer_(loop, roomGate_, accounts_, rooms_, bookmarks_, occupancy_),
      mediaAccess_(hall_.sessions(), roomServer_, deploy.scrambleKey, options.anyonePublishes()),
      media_(loop, mediaAccess_, options.mediaCapKbits * 1000 / 8),
      admin_(loop, hall_, roomServer_) {
    admin_.setMedia(&media_, &mediaAccess_);
    // A member taken off his mic is cut off at the relay at once.
    mediaAccess_.setRevokedHandler([this](std::int32_t userId) { media_.dropPublisher(userId); });
    // The stores already hold db_, but their tables are sure to exist only from here on, so the
    // seeding has to stay below this.
    db_.migrate(serverSchemaSteps());
    pages_.setGuard({&loginThrottle_, &loop, options.freeCoins()});
    if (options.demo && seedDemoData(accounts_, rooms_)) logEvent("demo data seeded");
    // A replaced session is reported to the room server alone; an ended one, below, takes the user
    // out of both the room server and the room gate.
    hall_.OnSessionReplaced = [this](std::int32_t userId) {
        roomServer_.loggedInElsewhere(userId);
    };
    hall_.OnSessionEnded = [this](std::int32_t userId) {
        roomServer_.leaveAll(userId);
        roomGate_.leaveAll(userId);
    };
    if (options.demo) makeDemoChatter(loop);
    roomServer_.setGrace(options.memberGraceMs);
}

void KivServer::makeDemoChatter(EventLoop& loop) {
    std::vector<std::filesystem::path> folders{options_.home};
    try {
        folders.push_back(executableFolder());
    } catch (const std::filesystem::filesystem_error&) {
        // Without its own folder the server still has the home folder and the built-in lines.
    }
    // These lambdas reach roomServer_ through this. demoChatter_ is declared after roomServer_, so
    // it is destroyed first and cannot outlive what it calls.
    DemoChatter::Actions actions{
        .enter =
            [this](std::int32_t roomId, const MemberRecord& member) {
                return roomServer_.addVirtualMember(roomId, member);
            },
        .say = [this](std::int32_t roomId, std::int32_t userId,
                      std::string_view text) { roomServer_.sayAs(roomId, userId, text); },
        .dice = [this](std::int32_t roomId,
                       std::int32_t userId) { roomServer_.throwDiceAs(roomId, userId); },
        .phrase =
            [this](std::int32_t roomId, std::int32_t userId, std::int32_t targetId,
                   std::int32_t phraseNo) {
                roomServer_.sendPhraseAs(roomId, userId, targetId, phraseNo);
            },
    };
    demoChatter_ = std::make_unique<DemoChatter>(loop, std::move(actions), DemoLines::load(folders),
                                                 std::random_device{}());
}

KivServer::~KivServer() {
    // When start has thrown halfway, this closes the parts that were already running. After an
    // explicit stop every part is stopped a second time and has to bear it.
    stop();
}

void KivServer::start() {
    const std::uint32_t local = socketAddress(options_.bind);
    startWeb();
    // The hall's pointers contain the web port, so the web side has to be bound before this line,
    // and the pointers set before the hall starts to answer.
    hall_.setPointers(pointersFor(options_.bind, web_.port(), options_.wordFilter));
    // Another process on the same ports would take the datagrams meant for this one.
    try {
        hall_.start(local, options_.hallPort);
    } catch (const TUDPException& failure) {
        throw std::runtime_error("hall port " + std::to_string(options_.hallPort) +
                                 " cannot be bound: " + failure.what());
    }
    try {
        roomGate_.start(local, options_.roomPorts);
    } catch (const TUDPException& failure) {
        const auto& ports = options_.roomPorts;
        throw std::runtime_error("room ports " + std::to_string(ports[0]) + "," +
                                 std::to_string(ports[1]) + "," + std::to_string(ports[2]) +
                                 " cannot be bound: " + failure.what());
    }
    try {
        // Receivers are sent to this socket: a server on every interface names loopback.
        media_.start(local, options_.mediaPort, socketAddress(publicHost(options_.bind)));
    } catch (const TUDPException& failure) {
        throw std::runtime_error("media port " + std::to_string(options_.mediaPort) +
                                 " cannot be bound: " + failure.what());
    }
    // A member granted a mic publishes to this server's media port.
    roomServer_.setDefaultMedia({socketAddress(publicHost(options_.bind)), media_.boundPort()});
    // Publishing and watching follow the mics.
    mediaAccess_.setEndpoint({socketAddress(publicHost(options_.bind)), media_.boundPort()});
    // The room server gets a plain pointer and does not own the object; stop takes it back before
    // mediaAccess_ is destroyed.
    roomServer_.setMediaGrants(&mediaAccess_);
    startDemoChatter();
    if (!admin_.start(options_.adminPort))
        throw std::runtime_error("admin port " + std::to_string(options_.adminPort) +
                                 " cannot be bound");
    // Logged last, so the line appears only once all ports are bound.
    logEvent("serving " + readyLine());
}

void KivServer::stop() {
    // The hall and the room gate share these workers, which are stopped before either of them.
    workers_.stop();
    admin_.stop();
    web_.stop();
    roomGate_.stop();
    hall_.stop();
    media_.stop();
    // The room server outlives the media access it would tell of the mics freed as it goes.
    roomServer_.setMediaGrants(nullptr);
}

// The ports are asked of the parts, not read from the options, so the line shows what was really
// bound. Scripts read it, so a changed label or order breaks them.
std::string KivServer::readyLine() const {
    return "kivserver ready hall=" + std::to_string(hallPort()) +
           " rooms=" + std::to_string(roomPort(0)) + "," + std::to_string(roomPort(1)) + "," +
           std::to_string(roomPort(2)) + " http=" + std::to_string(httpPort()) +
           " admin=" + std::to_string(adminPort()) + " media=" + std::to_string(mediaPort());
}

void KivServer::startDemoChatter() {
    // Without the demo option the constructor built no chatter.
    if (!demoChatter_) return;
    std::vector<std::int32_t> roomIds;
    for (const Room& room : rooms_.listOpen()) {
        // Takes the first two rooms that listOpen returns; with fewer open rooms the list is
        // shorter or empty.
        if (roomIds.size() < kDemoChatRooms) roomIds.push_back(room.id);
    }
    std::vector<MemberRecord> members;
    for (const std::int32_t id : kDemoChatterIds) {
        // A demo account that no longer exists is left out, and the other one is still passed on.
        if (const auto user = accounts_.find(id)) members.push_back(demoMember(*user));
    }
    demoChatter_->start(roomIds, members);
}

HallPointers KivServer::pointersFor(const std::string& bind, int httpPort,
                                    const std::string& wordFilter) {
    const std::string site = "http://" + publicHost(bind) + ":" + std::to_string(httpPort);
    return HallPointers{site + std::string(kHallPath), site + "/roompic/", wordFilter};
}

void KivServer::startWeb() {
    // web_.start reports failure by its result, not by an exception, so it is turned here into the
    // same error type that the other ports give.
    if (!web_.start(options_.bind, options_.httpPort))
        throw std::runtime_error("http port " + std::to_string(options_.httpPort) +
                                 " cannot be bound");
}

}  // namespace kiv
