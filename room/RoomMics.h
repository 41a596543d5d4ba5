#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/MicMessages.h"
#include "protocol/OwnUserRecord.h"
#include "protocol/RoomDescriptor.h"
#include "room/MicView.h"
#include "room/RoomLink.h"
#include "room/RoomView.h"
#include "room/RosterViews.h"
#include "room/UserManage.h"
#include "session/EventOverTime.h"

namespace kiv {

// The room's microphones: the own requests and the managers' operations going out, the
// server's mic messages coming back, the mic holders, the own mic state, the three public mic
// receivers with their listen and watch switches, the mic time countdown and the mic queue
// view. The media side is reached through `MicView`; without one the state still follows the
// server.
class RoomMics {
public:
    static constexpr int kPublicMics = 3;
    static constexpr std::uint32_t kCountdownIntervalMs = 150;
    static constexpr std::uint32_t kCountdownStepMs = 200;
    // Own rights the mics use (right n is bit n).
    static constexpr int kKickRight = 10;
    static constexpr int kMicOperationRight = 11;  // put on and force off
    static constexpr int kMuteRight = 12;
    static constexpr int kAddTimeRight = 16;

    // `identity` is read at every use: the session keys change.
    RoomMics(EventLoop& loop, RoomLink& link, RoomView& view, TEventOverTime& tracker,
             const SessionIdentity& identity, TUserManage& store, RosterViews& views,
             std::vector<std::int32_t>& micHolders);
    ~RoomMics();
    RoomMics(const RoomMics&) = delete;
    RoomMics& operator=(const RoomMics&) = delete;

    // The window's media side; null detaches it.
    void setMicView(MicView* micView) { micView_ = micView; }
    // When the room opens; the countdown starts.
    void start(const OwnUserRecord& user, const RoomDescriptor& room);
    // When the own record's rights change.
    void setOwnRights(std::int32_t rights, std::int32_t micRights);

    // ---- What the user asks for ----
    // The control panel's mic menu: kind 0 leaves the mic.
    void requestMic(std::uint8_t kind);
    void leaveMic();
    // The member menu's and the receivers' put on / force off.
    void putOnOrForceOff(std::int32_t memberId);
    // The same, one way only, for callers that name what they want.
    void putOn(std::int32_t memberId);
    void forceOff(std::int32_t memberId);
    void addMicTime(std::int32_t memberId);
    // Captured when the member menu opens on the mic queue view.
    void selectQueueEntry(std::int32_t memberId, std::int32_t index);
    void reorderQueue(QueueMove direction);
    // The receivers' switch buttons, for mics 0..2.
    void setListen(int mic, bool on);
    void setWatch(int mic, bool on);
    // The room's own audio switch, handed to the sender.
    void setOwnAudio(bool on);

    // ---- What the receivers ask ----
    bool showsCountdown(std::int32_t memberId) const;
    bool isMuted(std::int32_t memberId) const;

    // ---- Handlers of the server's messages: the whole received record ----
    void micList(std::span<const std::uint8_t> record);           // 8000
    void queuePositions(std::span<const std::uint8_t> record);    // 8011
    void micTaken(std::span<const std::uint8_t> record);          // 8033
    void timeAdded(std::span<const std::uint8_t> record);         // 8034
    void queueReordered(std::span<const std::uint8_t> record);    // 8035
    void videoClosed(std::span<const std::uint8_t> record);       // 8098
    void micLeft(std::span<const std::uint8_t> record);           // 9014
    void sendingGranted(std::span<const std::uint8_t> record);    // 11107
    void entryMicList(std::span<const std::uint8_t> record);      // 20122
    void micRequestAnswer(std::span<const std::uint8_t> record);  // 30002
    void forceOffAnswer(std::span<const std::uint8_t> record);    // 30012
    void putOnAnswer(std::span<const std::uint8_t> record);       // 30032
    void addTimeAnswer(std::span<const std::uint8_t> record);     // 30034
    void reorderAnswer(std::span<const std::uint8_t> record);     // 30036

    // ---- State ----
    std::uint8_t ownMicState() const { return ownMicState_; }
    std::int32_t ownPublicMic() const { return ownPublicMic_; }
    const std::vector<std::int32_t>& holders() const { return holders_; }
    // The member a public mic's receiver shows, if any.
    std::optional<std::int32_t> shownOn(int mic) const;
    bool listening(int mic) const { return validMic(mic) && listen_[mic]; }
    bool watching(int mic) const { return validMic(mic) && watch_[mic]; }
    bool senderRunning() const { return senderRunning_; }
    bool ownAudio() const { return ownAudio_; }

private:
    static bool validMic(int mic) { return mic >= 0 && mic < kPublicMics; }
    bool hasRight(int right) const { return ((rights_ >> right) & 1) != 0; }
    bool isOwn(std::int32_t memberId) const { return memberId == identity_.userId; }
    std::string nameOf(std::int32_t memberId, std::string_view nickname) const;
    void line(ChatPane pane, std::int32_t kind, std::string_view text);
    void titledLine(ChatPane pane, std::int32_t kind, std::string_view title,
                    std::string_view text);
    ReceiverStart receiverFor(const MemberRecord& member) const;
    void showOnMic(int mic, const MemberRecord& member, bool own);
    void stopMic(int mic);
    void applySwitches(int mic);
    void addHolder(std::int32_t memberId);
    void updateMember(MemberRecord& member);
    void leaveQueueView(std::int32_t memberId);
    void countdownTick();
    void reportQueue();
    void sendMicOperation(std::int32_t memberId, bool forceOff);

    EventLoop& loop_;
    RoomLink& link_;
    RoomView& view_;
    TEventOverTime& tracker_;
    const SessionIdentity& identity_;
    TUserManage& store_;
    RosterViews& views_;
    std::vector<std::int32_t>& holders_;
    MicView* micView_ = nullptr;

    std::string ownNickname_;
    std::int32_t rights_ = 0;
    std::int32_t micRights_ = 0;
    bool barsRegistered_ = false;

    std::uint8_t ownMicState_ = 0;
    std::int32_t ownPublicMic_ = -1;
    std::array<std::optional<std::int32_t>, kPublicMics> shown_{};
    std::array<bool, kPublicMics> listen_{true, true, true};
    std::array<bool, kPublicMics> watch_{true, true, true};
    bool senderRunning_ = false;
    bool ownAudio_ = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> selected_;  // member id, queue index
    Tick lastCountdown_ = 0;
    Timer countdown_;
    std::vector<std::int32_t> reportedQueue_;
    Timer queueReport_;  // at once, after the message that changed the queue
};

}  // namespace kiv
