/*
 * Simulates many clients against one server and counts how far they get. Each member belongs to
 * one loop thread, and its sessions are built, started and used there by posted calls; the
 * benchmark's own thread only posts work and polls the atomic counters. A login raises loggedIn_,
 * the hall's acceptance of a room request builds the room side in openRoom(), and the join answer
 * seen by the observed link raises joined_. loginAll() comes first, then enter(), and then lines
 * can be said.
 */
#include "bench/RoomCrowd.h"

#include <arpa/inet.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "bench/BenchAccounts.h"
#include "bench/ObservedRoomLink.h"
#include "bench/Percentile.h"
#include "chat/texts.h"
#include "protocol/ChatMessages.h"
#include "protocol/Commands.h"
#include "session/LoginInput.h"

namespace kiv::bench {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kPumpMs = 1;
constexpr std::size_t kEntryWindow = 50;
constexpr auto kQuiet = std::chrono::milliseconds(300);
constexpr auto kSettleLimit = std::chrono::seconds(60);
// The hall probes 3 s after it starts; on loopback the answers are there well within 3 s more.
constexpr auto kLoginWait = std::chrono::seconds(6);
constexpr auto kEntryWait = std::chrono::seconds(5);
constexpr int kAttempts = 4;

void ignore(const bot::JsonLine&) {}

}  // namespace

// Compares the start of the JSON text only, so the event key has to come first.
bool isLoggedIn(const bot::JsonLine& event) {
    return event.str().starts_with(R"({"event":"loggedIn")");
}

namespace {}  // namespace

// Fields are destroyed from the bottom up, so each session goes before the view and links it
// refers to. The two flags are atomic because the benchmark's thread reads them while the loop
// thread sets them.
struct RoomCrowd::Member {
    std::size_t index = 0;
    PollEventLoop* loop = nullptr;
    OwnUserRecord user;
    AccountFigures figures;
    std::atomic<bool> loggedIn{false};
    std::atomic<bool> joined{false};
    std::unique_ptr<UdpHallLink> hallLink;
    std::unique_ptr<bot::BotHallView> hallView;
    std::unique_ptr<HallSession> hall;
    // Built when the hall lets the member in; the session goes first, sending its leave.
    std::unique_ptr<ServerRoomLink> roomLink;
    std::unique_ptr<ObservedRoomLink> observedLink;
    std::unique_ptr<bot::BotRoomView> roomView;
    std::unique_ptr<RoomSession> session;
};

// Needs at least one thread, as members are dealt out by i % threads. The loops start running only
// at the end, so until then this thread may build timers and hall sessions without posting.
RoomCrowd::RoomCrowd(const CrowdServer& server, std::size_t members, std::size_t threads,
                     Hooks hooks)
    : roomId_(server.roomId()),
      hallSettings_(hallSettingsOf(server)),
      cipher_(server.deploy().messageKey),
      hooks_(std::move(hooks)) {
    for (std::size_t t = 0; t < threads; ++t) {
        loops_.push_back(std::make_unique<PollEventLoop>());
        pumps_.push_back(std::make_unique<Timer>(*loops_.back(), [this, t] {
            if (!pumping_) return;
            // Takes the same members that i % threads gives this loop: with 3 threads, loop 1
            // pumps members 1, 4, 7 and so on. A session is therefore dispatched on its own loop
            // thread only.
            for (std::size_t i = t; i < members_.size(); i += loops_.size()) {
                Member& m = *members_[i];
                if (!m.session) continue;
                while (auto record = m.observedLink->takeRecord()) m.session->dispatch(*record);
            }
        }));
        pumps_.back()->setInterval(kPumpMs);
        pumps_.back()->start();
    }
    for (std::size_t i = 0; i < members; ++i) {
        // Allocated on its own, so the references to it in the callbacks stay valid while members_
        // grows.
        auto member = std::make_unique<Member>();
        Member& m = *member;
        m.index = i;
        m.loop = loops_[i % threads].get();
        // Member 3 logs in as user 100003, so the server must have been seeded with at least as
        // many accounts as there are members.
        const LoginInput login = checkLogin(
            std::to_string(kFirstBenchUser + static_cast<std::int32_t>(i)), kBenchPassword);
        m.user.userId = login.userId;
        m.user.passwordDigest = login.passwordDigest;
        startHall(m);
        members_.push_back(std::move(member));
    }
    for (auto& loop : loops_) threads_.push_back(std::make_unique<LoopThread>(*loop));
}

RoomCrowd::~RoomCrowd() {
    // With the loop threads gone, no timer or posted call can reach a member while it is
    // destroyed.
    threads_.clear();
}

HallSettings RoomCrowd::hallSettingsOf(const CrowdServer& server) {
    HallSettings settings;
    settings.hallServers = {htonl(INADDR_LOOPBACK)};
    settings.portHall = server.hallPort();
    settings.roomPorts = server.roomPorts();
    return settings;
}

// The old session and view go before the link they use is replaced. The new session is not started
// here; login() posts that.
void RoomCrowd::startHall(Member& m) {
    m.hall.reset();
    m.hallView.reset();
    m.hallLink = std::make_unique<UdpHallLink>(*m.loop, cipher_);
    m.hallLink->open();
    m.hallView = std::make_unique<bot::BotHallView>(
        [this, &m](const bot::JsonLine& event) {
            // Counted once per member, even if a retried hall window logs in again, so that
            // loggedIn_ stays a number of members.
            if (!isLoggedIn(event) || m.loggedIn) return;
            m.loggedIn = true;
            ++loggedIn_;
        },
        bot::BotHallView::Hooks{
            .roomOpened = [this, &m](const AcceptedRoom& room) { openRoom(m, room); },
            .roomClosed = [](std::int32_t) {},
            .passwordAsked = [](std::int32_t) {},
            .closed = [] {},
            .roomRejoined = {},
            .loggedIn = {},
        });
    m.hall =
        std::make_unique<HallSession>(*m.loop, *m.hallLink, *m.hallView, hallSettings_, m.user);
}

void RoomCrowd::openRoom(Member& m, const AcceptedRoom& room) {
    m.roomLink = std::make_unique<ServerRoomLink>(*m.loop, cipher_);
    m.observedLink = std::make_unique<ObservedRoomLink>(
        *m.roomLink, [this, &m](std::span<const std::uint8_t> record) {
            lastTakeNs_ = steadyNs();
            if (recordCommand(record) == cmd::kJoinAnswer && !m.joined) {
                m.joined = true;
                ++joined_;
            }
            if (hooks_.taken) hooks_.taken(m.index, record);
        });
    m.roomView = std::make_unique<bot::BotRoomView>(room.answer.roomId, ignore, [] {});
    RoomSettings settings{
        .roomPorts = hallSettings_.roomPorts, .clientId = 0, .adapterAddress = "0000000000AA"};
    Roster::Setup roster{
        .levelFormat = [](std::string_view) { return std::optional<std::string>(); },
        .fileExists = [](const std::filesystem::path&) { return false; },
        .programFolder = {}};
    m.session = std::make_unique<RoomSession>(*m.loop, *m.observedLink, *m.roomView,
                                              std::move(settings), m.figures, std::move(roster));
    if (hooks_.joining) hooks_.joining(m.index);
    m.session->start(room.answer.user, room.answer.room, room.serverAddress);
}

bool RoomCrowd::loginAll() {
    // The server answers an address that has not yet quoted a session key out of a small
    // budget, and every member shares 127.0.0.1: the first one logs in and enters the room
    // (its room query quotes the key) before the rest log in.
    return login(0, 1) && enter(0, 1) == 1 && login(1, members_.size());
}

bool RoomCrowd::login(std::size_t first, std::size_t end) {
    for (std::size_t i = first; i < end; ++i) {
        Member& m = *members_[i];
        m.loop->post([&m] { m.hall->start(); });
    }
    const std::size_t expected = loggedIn_ + (end - first);
    // Up to four waits of 6 s with three rounds of retries between them, so a login that never
    // comes is given up after about 24 s.
    for (int attempt = 1;; ++attempt) {
        if (waitFor(
                expected, [this] { return loggedIn_.load(); }, kLoginWait))
            return true;
        if (attempt == kAttempts) return false;
        // As a user would: give up on that hall window and log in again.
        for (std::size_t i = first; i < end; ++i) {
            Member& m = *members_[i];
            if (m.loggedIn) continue;
            ++loginRetries_;
            m.loop->post([this, &m] {
                startHall(m);
                m.hall->start();
            });
        }
    }
}

std::size_t RoomCrowd::enter(std::size_t first, std::size_t end) {
    const std::size_t before = joined_;
    // Members 0 to 119 go in as windows of 50, 50 and 20. A window that falls short costs the full
    // 5 s, and then the next one is sent in anyway.
    for (std::size_t from = first; from < end; from += kEntryWindow) {
        const std::size_t to = std::min(end, from + kEntryWindow);
        const std::size_t expected = joined_ + (to - from);
        for (std::size_t i = from; i < to; ++i) {
            Member& m = *members_[i];
            m.loop->post([this, &m] { m.hall->enterRoom(roomId_); });
        }
        waitFor(
            expected, [this] { return joined_.load(); }, kEntryWait);
    }
    return joined_ - before;
}

bool RoomCrowd::isJoined(std::size_t member) const {
    return members_[member]->joined;
}

// The room link exists only once the hall has let the member in, so isJoined() must be true first.
std::size_t RoomCrowd::inboundLength(std::size_t member) const {
    return members_[member]->roomLink->inboundLength();
}

std::uint64_t RoomCrowd::shedRecords(std::size_t member) const {
    return members_[member]->roomLink->shedRecords();
}

// The member needs a room session, and sending must hold a function, since it is called without a
// check. It runs before the request is built, so a time taken there includes the building.
void RoomCrowd::say(std::size_t member, std::string text, std::function<void()> sending) {
    Member& m = *members_[member];
    m.loop->post([&m, text = std::move(text), sending = std::move(sending)] {
        ChatRequestArgs line;
        line.nickNameTo = chat_text::kEveryone;
        line.timeText = "00:00:00";
        line.html = text;
        sending();
        m.observedLink->send(buildChatRequest(m.session->identity(), line).record);
    });
}

// Returns some 300 to 350 ms after the last record any member took, or after 60 s if the traffic
// does not stop.
void RoomCrowd::settle() {
    const auto deadline = Clock::now() + kSettleLimit;
    while (Clock::now() < deadline &&
           steadyNs() - lastTakeNs_ < std::chrono::nanoseconds(kQuiet).count())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Polls by sleeping, so it belongs on the benchmark's thread: on a loop thread it would hold up
// the very members it waits for. A count already reached succeeds without a sleep.
bool RoomCrowd::waitFor(std::size_t expected, const std::function<std::size_t()>& count,
                        std::chrono::milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    while (count() < expected) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

}  // namespace kiv::bench
