#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/OwnUserRecord.h"
#include "protocol/RoomDescriptor.h"
#include "protocol/RoomMessages.h"
#include "room/RoomChat.h"
#include "room/RoomLink.h"
#include "room/RoomMics.h"
#include "room/RoomView.h"
#include "room/Roster.h"
#include "room/RosterViews.h"
#include "room/UserManage.h"
#include "session/EventOverTime.h"
#include "session/LinkWatch.h"

namespace kiv {

// What a room takes from the configuration.
struct RoomSettings {
    std::array<std::uint16_t, 3> roomPorts{};  // by network line 1..3
    std::int32_t clientId = 0;
    std::string adapterAddress;  // 12 upper-case hexadecimal digits
    // How long the room server may stay silent before the room counts as cut off; 0: never.
    std::uint32_t silenceMs = 0;
};

// Coins and score of the logged-in user, shared by every open room.
struct AccountFigures {
    std::int32_t coins = 0;
    std::int32_t score = 0;
};

// One open room: the dialogue with the room server, its periodic timer and the dispatch of
// every message the server sends. Runs on the loop's thread; the window is reached through
// `RoomView`.
class RoomSession {
public:
    static constexpr std::uint32_t kTimerIntervalMs = 30;
    // Each tick handles what has arrived until this much of the loop's time is spent, and at
    // least one record. Half a 60 Hz frame: input and painting never wait a whole frame for
    // the room, and at about a millisecond a chat line it still keeps up with a few hundred
    // lines a second.
    static constexpr std::uint32_t kDispatchBudgetMs = 8;
    static constexpr std::uint32_t kKeepAliveTicks = 1000;  // sent on the tick after these
    static constexpr std::uint32_t kServerSilenceMs = 300000;

    using RoomClose = std::function<void(std::int32_t roomId)>;
    using ClosingNotice = std::function<void(std::string text)>;
    using LinkState = std::function<void(std::int32_t roomId, bool interrupted)>;

    RoomSession(EventLoop& loop, RoomLink& link, RoomView& view, RoomSettings settings,
                AccountFigures& figures, Roster::Setup rosterSetup);
    // Sends the leave request when the room was joined.
    ~RoomSession();
    RoomSession(const RoomSession&) = delete;
    RoomSession& operator=(const RoomSession&) = delete;

    void setOnRoomClose(RoomClose handler) { onRoomClose_ = std::move(handler); }
    // The text the hall shows once the room is gone.
    void setOnClosingNotice(ClosingNotice handler) { onClosingNotice_ = std::move(handler); }
    // The room lost its server, or has it back; the hall re-enters lost rooms.
    void setOnLinkState(LinkState handler) { onLinkState_ = std::move(handler); }

    // Once per session; a second call does nothing.
    void start(const OwnUserRecord& user, const RoomDescriptor& room, std::uint32_t serverAddress);
    // The hall let a room that lost its server in again: the same views join again with the
    // answer's keys. Nothing happens unless the room is cut off.
    void rejoin(const OwnUserRecord& user, const RoomDescriptor& room, std::uint32_t serverAddress);
    bool interrupted() const { return interrupted_; }
    // One received record; false when it is not a room message with a handler here.
    bool dispatch(std::span<const std::uint8_t> record);

    void requestMemberInfo(std::int32_t userId);
    void bookmarkRoom();
    // After the gift exchange window closed with OK.
    void queryAccount();
    void search(std::string_view text) { views_.search(store_, text); }

    const SessionIdentity& identity() const { return identity_; }
    std::uint16_t serverPort() const { return serverPort_; }
    const RoomDescriptor& room() const { return room_; }
    TUserManage& store() { return store_; }
    RosterViews& views() { return views_; }
    const Roster& roster() const { return roster_; }
    TEventOverTime& tracker() { return tracker_; }
    RoomChat& chat() { return chat_; }
    RoomMics& mics() { return mics_; }
    // Display-only records the link shed because the room fell behind.
    std::uint64_t shedRecords() const { return link_.shedRecords(); }

private:
    using Handler = void (RoomSession::*)(std::span<const std::uint8_t>);
    struct Route {
        std::int32_t code;
        Handler handler;  // null: a message whose handling belongs to a later feature
    };
    static std::span<const Route> routes();

    void timerTick();
    void dispatchArrived();
    void noticeShedLines();
    bool keepAliveDue();
    void systemLine(std::int32_t kind, std::string_view text);
    void showFigures();
    void closeByTimeout();
    void linkLost();
    void linkBack();
    void memberListAfterRejoin(std::span<const std::uint8_t> record);

    void systemAnnouncement(std::span<const std::uint8_t> record);
    void restartNotice(std::span<const std::uint8_t> record);
    void memberKicked(std::span<const std::uint8_t> record);
    void keepAliveAnswer(std::span<const std::uint8_t> record);
    void coinBalance(std::span<const std::uint8_t> record);
    void memberInfoAnswer(std::span<const std::uint8_t> record);
    void forcedExit(std::span<const std::uint8_t> record);
    void bookmarkAnswer(std::span<const std::uint8_t> record);
    void joinAnswer(std::span<const std::uint8_t> record);
    void scoreIncrement(std::span<const std::uint8_t> record);
    void coinBalanceChange(std::span<const std::uint8_t> record);
    void accountFigures(std::span<const std::uint8_t> record);
    void publicChatLine(std::span<const std::uint8_t> record);
    void privateChatLine(std::span<const std::uint8_t> record);
    RelayViewer relayViewer() const;
    void showChatLine(const RelayedChat& line, RelayPlace place);
    void chatRefused(std::span<const std::uint8_t> r) { chat_.chatRefused(r); }
    void funPhraseAnswer(std::span<const std::uint8_t> r) { chat_.funPhraseAnswer(r); }
    void funPhraseDelivered(std::span<const std::uint8_t> r) { chat_.funPhraseDelivered(r); }
    void diceThrown(std::span<const std::uint8_t> r) { chat_.diceThrown(r); }
    void memberEntered(std::span<const std::uint8_t> r) { roster_.memberEntered(r); }
    void memberEnteredPlain(std::span<const std::uint8_t> r) { roster_.memberEnteredPlain(r); }
    void memberList(std::span<const std::uint8_t> r) {
        if (relistQuietly_) return memberListAfterRejoin(r);
        roster_.memberList(r);
    }
    void memberListQuiet(std::span<const std::uint8_t> r) { roster_.memberListQuiet(r); }
    void memberLeft(std::span<const std::uint8_t> r) { roster_.memberLeft(r); }
    void memberLeftPlain(std::span<const std::uint8_t> r) { roster_.memberLeftPlain(r); }
    void micList(std::span<const std::uint8_t> r) { mics_.micList(r); }
    void micQueuePositions(std::span<const std::uint8_t> r) { mics_.queuePositions(r); }
    void micTaken(std::span<const std::uint8_t> r) { mics_.micTaken(r); }
    void micTimeAdded(std::span<const std::uint8_t> r) { mics_.timeAdded(r); }
    void micQueueReordered(std::span<const std::uint8_t> r) { mics_.queueReordered(r); }
    void videoClosed(std::span<const std::uint8_t> r) { mics_.videoClosed(r); }
    void micLeft(std::span<const std::uint8_t> r) { mics_.micLeft(r); }
    void sendingGranted(std::span<const std::uint8_t> r) { mics_.sendingGranted(r); }
    void entryMicList(std::span<const std::uint8_t> r) { mics_.entryMicList(r); }
    void micRequestAnswer(std::span<const std::uint8_t> r) { mics_.micRequestAnswer(r); }
    void forceOffMicAnswer(std::span<const std::uint8_t> r) { mics_.forceOffAnswer(r); }
    void putOnMicAnswer(std::span<const std::uint8_t> r) { mics_.putOnAnswer(r); }
    void addMicTimeAnswer(std::span<const std::uint8_t> r) { mics_.addTimeAnswer(r); }
    void reorderMicQueueAnswer(std::span<const std::uint8_t> r) { mics_.reorderAnswer(r); }

    EventLoop& loop_;
    RoomLink& link_;
    RoomView& view_;
    RoomSettings settings_;
    AccountFigures& figures_;
    RoomClose onRoomClose_;
    ClosingNotice onClosingNotice_;
    LinkState onLinkState_;

    RoomDescriptor room_;
    SessionIdentity identity_;
    std::uint16_t serverPort_ = 0;
    std::uint32_t serverAddress_ = 0;
    bool started_ = false;
    bool interrupted_ = false;
    bool rejoining_ = false;      // the join after a re-entry is out
    bool relistQuietly_ = false;  // the next member list replaces the roster without lines
    bool closed_ = false;
    bool toldShed_ = false;
    std::uint32_t timerTicks_ = 0;
    Tick lastServerMessage_ = 0;

    Viewer viewer_;
    TUserManage store_;
    RosterViews views_;
    Roster roster_;
    TEventOverTime tracker_;
    RoomChat chat_;
    RoomMics mics_;
    Timer timer_;
    LinkWatch watch_;
};

}  // namespace kiv
