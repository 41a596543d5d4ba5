#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/HallMessages.h"
#include "protocol/OwnUserRecord.h"
#include "session/HallLink.h"
#include "session/HallView.h"
#include "session/LinkWatch.h"
#include "session/ReconnectBackoff.h"

namespace kiv {

// What the hall takes from the configuration.
struct HallSettings {
    std::vector<std::uint32_t> hallServers;
    std::uint16_t portHall = 0;
    std::array<std::uint16_t, 3> roomPorts{};  // by network line 1..3
    std::int32_t hallUrlId = 0;
    std::string applicationTitle;
    bool hasVideoDevice = false;
    // How long the hall server may stay silent before the hall reconnects; 0: never.
    std::uint32_t silenceMs = 0;
};

// The hall's dialogue with the hall server and its open rooms: probe rounds, login, keep-alive,
// room query and entry, the open-room list and room closing. Everything runs on the loop's
// thread; the window is reached through `HallView`.
class HallSession {
public:
    static constexpr std::size_t kMaxOpenRooms = 5;
    // Each queue tick handles what has arrived until this much of the loop's time is spent
    // (and at least one record): half a 60 Hz frame, as in a room.
    static constexpr std::uint32_t kDispatchBudgetMs = 8;
    // The hall's records are a handful of answers to its own requests; a queue this long holds
    // nothing but records the hall ignores, the only ones it sheds.
    static constexpr std::size_t kInboundLimit = 256;

    // Whether a record may be shed from the hall's queue: one the hall does not act on.
    static bool mayShed(std::span<const std::uint8_t> record);

    // `user` is the process-wide own-user record; its id and password digest are the
    // credentials of the login.
    HallSession(EventLoop& loop, HallLink& link, HallView& view, HallSettings settings,
                OwnUserRecord& user);
    // Logs out when a hall server was found.
    ~HallSession();
    HallSession(const HallSession&) = delete;
    HallSession& operator=(const HallSession&) = delete;

    // The window is shown: probing starts.
    void start();

    // A navigation of the hall page; true when it was a room link, which is never followed.
    bool navigate(std::string_view address);
    // Opens a room, subject to the click and room-count rules.
    void enterRoom(std::int32_t roomId);
    // The room password window was confirmed for a room that refused us.
    void sendRoomPassword(std::int32_t roomId, std::string_view password);
    void sendProfileChange(const ProfileRequest& request);

    // An open room lost its server: it is entered again once the hall can, with back-off.
    void roomInterrupted(std::int32_t roomId);
    // It heard from its server again, by itself or after its re-entry.
    void roomBack(std::int32_t roomId);
    bool reconnecting() const { return reconnecting_; }

    // A room asks to be closed (its OnRoomClose).
    void roomClosing(std::int32_t roomId);
    // Text shown once the next room closing is done.
    void setClosingNotice(std::string text) { closingNotice_ = std::move(text); }
    // Tab click, and the rooms' "show hall" request.
    void selectRoom(std::int32_t roomId);
    void showHall();
    // The window's close request; true when it may close.
    bool requestClose();

    bool connected() const { return connected_; }
    std::uint32_t hallServer() const { return hallServer_; }
    std::int32_t instanceKey() const { return instanceKey_; }
    std::vector<std::int32_t> openRooms() const;

private:
    struct OpenRoom {
        std::int32_t roomId;
        std::string name;
        std::string password;  // the room password it was entered with, for a re-entry
    };

    void probeTick();
    void queueTick();
    void keepAliveTick();
    void closingTick();
    void dispatch(HallLink::Inbound inbound);

    void onProbeAnswer(HallLink::Inbound& inbound);
    void login();
    // The login did not come about: the session falls silent and the window may go.
    void stopForLogin();
    void onLoginAnswer(std::span<const std::uint8_t> record);
    void onKeepAliveAnswer(std::span<const std::uint8_t> record);
    void onRestartOrder(std::span<const std::uint8_t> record);
    void onRoomQueryAnswer(std::span<const std::uint8_t> record);
    void onEnterRoomAnswer(std::span<const std::uint8_t> record);
    void onRoomAccepted(const EnterRoomAnswer& answer, bool passwordTried);

    void linkInterrupted();
    void scheduleReconnect();
    void reconnectTick();
    void probeHallServers();
    void reconnectDone();
    void rejoinNext();
    bool onRejoinQueryAnswer(const RoomQueryAnswer& answer);
    bool onRejoinEnterAnswer(const EnterRoomAnswer& answer);
    void rejoinRefused(std::int32_t roomId, std::string_view why);
    void forgetInterrupted(std::int32_t roomId);
    OpenRoom* findOpen(std::int32_t roomId);

    bool clickTooSoon(std::uint32_t ms) const;
    void sendEnterRoom(std::int32_t roomId, std::string_view roomPassword);
    void closeRoomAt(std::size_t index);
    void showOpenRoom(std::int32_t roomId);
    void publishTabs();
    void setHallCaption();
    void setRoomCaption(std::int32_t roomId);
    SessionIdentity identity() const;
    std::string hallPageAddress(std::string_view page) const;
    void sendToHall(std::span<const std::uint8_t> record);

    EventLoop& loop_;
    HallLink& link_;
    HallView& view_;
    HallSettings settings_;
    OwnUserRecord& user_;

    // Connection.
    std::uint32_t hallServer_ = 0;
    bool connected_ = false;
    std::int32_t instanceKey_ = 0;
    Tick lastKeepAliveAnswer_;
    int probeRounds_ = 0;

    // Room entry.
    std::optional<Tick> lastClick_;
    std::uint8_t hideFlag_ = 0;
    std::uint32_t roomServer_ = 0;
    std::uint16_t roomPort_ = 0;
    bool preparedRoomStarted_ = true;  // no room is being prepared
    bool closeFirstOnEntry_ = false;   // the user agreed to give up the first open room
    std::optional<std::int32_t> passwordTriedRoom_;  // the entry carried a typed password
    std::string triedPassword_;

    // Reconnection.
    bool reconnecting_ = false;                   // the hall's own login is being restored
    std::vector<std::int32_t> interruptedRooms_;  // open rooms to enter again, in that order
    std::optional<std::int32_t> rejoining_;       // the one whose re-entry is under way
    ReconnectBackoff backoff_;

    // Open rooms and the window.
    std::vector<OpenRoom> openRooms_;
    std::optional<std::int32_t> roomOnShow_;
    std::optional<std::size_t> closingIndex_;
    std::string closingNotice_;
    bool ready_ = true;
    bool forcedClose_ = false;

    Timer queueTimer_;
    Timer probeTimer_;
    Timer keepAliveTimer_;
    Timer closingTimer_;
    Timer reconnectTimer_;
    LinkWatch watch_;
};

}  // namespace kiv
