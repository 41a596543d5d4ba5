/*
 * Keeps the room's mics in step with the server: who holds one, who queues, and which member shows
 * on which public panel. Requests check rights locally and send a record; the handlers then apply
 * the server's messages to the member store, the roster views and the mic view. `shown_` says
 * which member each panel shows, `holders_` is a list shared with the caller, and `ownMicState_`
 * with `ownPublicMic_` describe the user's own mic. The mic view may be absent, so state is kept
 * here and calls to the view are guarded. `start` must run before the countdown moves.
 */
#include "room/RoomMics.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "protocol/Commands.h"
#include "room/texts.h"

namespace kiv {
namespace {

// System line kinds as the chat view knows them.
constexpr std::int32_t kPlainKind = 0;
constexpr std::int32_t kRefusalKind = 1;
constexpr std::int32_t kNoticeKind = 2;

// A range test: it holds only as long as the private kinds stay numbered together, from
// `kPrivateOpen` to `kGuestFee`.
bool isPrivateKind(std::uint8_t kind) {
    return kind >= mic_kind::kPrivateOpen && kind <= mic_kind::kGuestFee;
}

// Both 0 and -1 stand for unlimited time, so neither may be used as a limit in the countdown.
bool noLimit(std::int32_t allowedMs) {
    return allowedMs == 0 || allowedMs == -1;
}

// A kind without a name gives an empty text.
std::string kindName(std::uint8_t kind) {
    return std::string(micKindName(kind).value_or(std::string_view{}));
}

}  // namespace

RoomMics::RoomMics(EventLoop& loop, RoomLink& link, RoomView& view, TEventOverTime& tracker,
                   const SessionIdentity& identity, TUserManage& store, RosterViews& views,
                   std::vector<std::int32_t>& micHolders)
    : loop_(loop),
      link_(link),
      view_(view),
      tracker_(tracker),
      identity_(identity),
      store_(store),
      views_(views),
      holders_(micHolders),
      countdown_(loop, [this] { countdownTick(); }),
      queueReport_(loop, [this] { reportQueue(); }) {
    countdown_.setInterval(kCountdownIntervalMs);
    queueReport_.setSingleShot(true);
    // A burst of changes gives one report: the first change arms a zero-delay timer, and the
    // others find it active. `reportQueue` then reads the list after the changes have settled.
    views_.list(RosterViews::kMicQueue).setChangedHandler([this] {
        if (!queueReport_.isActive()) queueReport_.start(0);
    });
}

RoomMics::~RoomMics() {
    // The handler captures `this` and the list belongs to `views_`, so it has to be unhooked
    // before this object goes.
    views_.list(RosterViews::kMicQueue).setChangedHandler(nullptr);
    countdown_.stop();
    if (senderRunning_ && micView_ != nullptr) micView_->stopSender();
}

void RoomMics::start(const OwnUserRecord& user, const RoomDescriptor& room) {
    ownNickname_ = user.nickname;
    setOwnRights(user.rights, user.micRights);
    barsRegistered_ = room.publicMicBarsRegistered == 1;
    // Set before the timer starts, so that the first tick measures from the room's opening.
    lastCountdown_ = loop_.tick();
    countdown_.start();
}

void RoomMics::setOwnRights(std::int32_t rights, std::int32_t micRights) {
    rights_ = rights;
    micRights_ = micRights;
}

std::optional<std::int32_t> RoomMics::shownOn(int mic) const {
    return validMic(mic) ? shown_[mic] : std::nullopt;
}

// The user himself is named by `kYou`; anyone else appears as nickname and number, for example
// "Anna(123)".
std::string RoomMics::nameOf(std::int32_t memberId, std::string_view nickname) const {
    if (isOwn(memberId)) return std::string(kYou);
    return std::string(nickname) + "(" + std::to_string(memberId) + ")";
}

void RoomMics::line(ChatPane pane, std::int32_t kind, std::string_view text) {
    view_.systemLine(pane, kind, kSystemTitle, text, {});
}

void RoomMics::titledLine(ChatPane pane, std::int32_t kind, std::string_view title,
                          std::string_view text) {
    view_.systemLine(pane, kind, title, text, {});
}

// ---- Requests ----

void RoomMics::requestMic(std::uint8_t kind) {
    // Asking for no mic means leaving the present one.
    if (kind == mic_kind::kNone) {
        if (ownMicState_ != mic_kind::kNone) {
            leaveMic();
        } else {
            line(ChatPane::Private, kNoticeKind, kNotOnMicCannotLeave);
        }
        return;
    }
    // This bar concerns the public mic alone; the other kinds go straight on to the rights test.
    if (kind == mic_kind::kPublic && barsRegistered_ &&
        store_.isRegisteredNonManager(identity_.userId)) {
        line(ChatPane::Private, kRefusalKind, kRegisteredBarred);
        return;
    }
    // Each kind has its own bit in `micRights_`, kind 1 the lowest. A value of 5 (binary 101)
    // allows kinds 1 and 3 and refuses kind 2. The upper bound is tested first, so the shift never
    // uses a kind beyond the last.
    if (kind > mic_kind::kLast || ((micRights_ >> (kind - 1)) & 1) == 0) {
        line(ChatPane::Private, kRefusalKind, kNoRights);
        return;
    }
    // The guest fee mic needs its condition window, which private mic watching brings.
    if (kind == mic_kind::kGuestFee) return;
    link_.send(buildMicRequest(identity_, {kind, 0, 0}));
    // Either `sendingGranted` or `micRequestAnswer` ends this wait. The own mic state is not
    // changed here; it waits for `micTaken`.
    tracker_.add(cmd::kMicRequest, identity_.userId);
}

void RoomMics::leaveMic() {
    if (ownMicState_ == mic_kind::kNone && ownPublicMic_ < 0) {
        line(ChatPane::Private, kNoticeKind, kNotOnMic);
        return;
    }
    // Cleared without waiting for the server, so a second call reports that there is no mic
    // instead of sending again. The panel itself stops when `micLeft` arrives.
    ownMicState_ = mic_kind::kNone;
    ownPublicMic_ = -1;
    link_.send(buildLeaveMicRequest(identity_));
}

void RoomMics::putOnOrForceOff(std::int32_t memberId) {
    // A toggle: a member in the holder list or on a private mic is taken off, and anyone else is
    // put on the public mic.
    const bool holds = std::ranges::find(holders_, memberId) != holders_.end() ||
                       isPrivateKind(store_.micState(memberId));
    sendMicOperation(memberId, holds);
}

void RoomMics::putOn(std::int32_t memberId) {
    sendMicOperation(memberId, false);
}

void RoomMics::forceOff(std::int32_t memberId) {
    sendMicOperation(memberId, true);
}

void RoomMics::sendMicOperation(std::int32_t memberId, bool forceOff) {
    if (!hasRight(kMicOperationRight)) {
        line(ChatPane::Private, kRefusalKind, kNoRights);
        return;
    }
    // The operation is for other members only; aimed at the user himself it ends silently.
    if (isOwn(memberId)) return;
    const MicOperation operation{ownNickname_, UserId{memberId}};
    link_.send(forceOff ? buildForceOffMicRequest(identity_, operation)
                        : buildPutOnMicRequest(identity_, operation));
}

void RoomMics::addMicTime(std::int32_t memberId) {
    if (!hasRight(kAddTimeRight)) {
        line(ChatPane::Private, kRefusalKind, kNoRights);
        return;
    }
    link_.send(buildAddMicTimeRequest(identity_, {ownNickname_, UserId{memberId}}));
}

void RoomMics::selectQueueEntry(std::int32_t memberId, std::int32_t index) {
    // Replaces the previous selection. The index goes to the server with the id, so it must be the
    // member's row in the queue view.
    selected_.emplace(memberId, index);
}

void RoomMics::reorderQueue(QueueMove direction) {
    const auto queued = static_cast<std::int32_t>(views_.list(RosterViews::kMicQueue).count());
    // Nothing can move without a selection or with fewer than two in the queue.
    if (!selected_ || queued < 2) return;
    const auto [memberId, index] = *selected_;
    const bool upwards = direction == QueueMove::ToTop || direction == QueueMove::Up;
    // Moves that would change nothing are not sent: in a queue of four, index 0 does not go up and
    // index 3 does not go down.
    if (upwards && index == 0) return;
    if (!upwards && index == queued - 1) return;
    QueueReorder reorder{identity_, UserId{memberId}, index, static_cast<std::uint8_t>(direction)};
    // Only the request's own copy of the identity is changed; `identity_` keeps its entry key.
    reorder.identity.entryKey = 0;
    link_.send(buildReorderMicQueueRequest(reorder));
}

void RoomMics::setListen(int mic, bool on) {
    if (!validMic(mic)) return;
    // Remembered per panel and not per member, so `showOnMic` can apply the choice to whoever
    // takes the panel next.
    listen_[mic] = on;
    if (micView_ != nullptr) micView_->setReceiverMuted(mic, !on);
}

void RoomMics::setWatch(int mic, bool on) {
    if (!validMic(mic)) return;
    watch_[mic] = on;
    if (micView_ != nullptr) micView_->setReceiverAllPaused(mic, !on);
}

void RoomMics::setOwnAudio(bool on) {
    // Kept even when nothing is being sent: `sendingGranted` starts the next sender with it.
    ownAudio_ = on;
    if (senderRunning_ && micView_ != nullptr) micView_->setSenderAudio(on);
}

bool RoomMics::showsCountdown(std::int32_t memberId) const {
    const MemberRecord* member = store_.find(memberId);
    if (member == nullptr) return false;
    // Two separate grounds: an ordinary member on the public mic has a countdown whatever his
    // allowance, and anyone else has one only with a real limit. A manager on the public mic with
    // 0 shows none; with 60000 he does.
    return (member->micState == mic_kind::kPublic &&
            member->userType <= MemberRecord::kRegistered && member->managerLevel <= 0) ||
           !noLimit(member->micTimeAllowedMs);
}

bool RoomMics::isMuted(std::int32_t memberId) const {
    const MemberRecord* member = store_.find(memberId);
    return member != nullptr && member->muted;
}

// ---- Receivers ----

ReceiverStart RoomMics::receiverFor(const MemberRecord& member) const {
    // The rights are those of this moment. `setOwnRights` only stores new ones, so a receiver that
    // is already running keeps the flags it was started with.
    return {.memberId = member.userId,
            .nickname = member.nickname,
            .mediaAddress = member.mediaAddress,
            .mediaPort = member.mediaPort,
            .mayKick = hasRight(kKickRight),
            .mayMute = hasRight(kMuteRight),
            .mayAddTime = hasRight(kAddTimeRight),
            .mayTakeOff = hasRight(kMicOperationRight),
            .local = false};
}

void RoomMics::stopMic(int mic) {
    // Indexes `shown_` directly, so callers must pass a valid mic. An empty panel needs no work,
    // which lets `showOnMic` call this without asking first.
    if (!shown_[mic]) return;
    const std::int32_t shown = *shown_[mic];
    // The id was copied out above because the panel is marked empty before the view is called.
    shown_[mic].reset();
    if (micView_ == nullptr) return;
    if (isOwn(shown)) {
        // The local picture is detached while the sender still exists; only then is the sender
        // stopped.
        micView_->detachFromSender(mic);
        if (senderRunning_) {
            micView_->stopSender();
            senderRunning_ = false;
        }
    }
    micView_->stopReceiver(mic);
}

void RoomMics::showOnMic(int mic, const MemberRecord& member, bool own) {
    // A member shows on one panel only, whatever order the messages came in.
    for (int other = 0; other < kPublicMics; ++other) {
        if (other != mic && shown_[other] == member.userId) stopMic(other);
    }
    // Clears whoever was on the panel, even the same member, so his receiver starts afresh with
    // the media address now in his record.
    stopMic(mic);
    shown_[mic] = member.userId;
    if (micView_ == nullptr) return;
    // A member who comes onto a public panel is no longer shown in a private receiver as well.
    micView_->closePrivateReceiver(member.userId);
    // The user's own panel shows the local sender, so it gets no media address and no rights for
    // the action buttons.
    if (own) {
        ReceiverStart start;
        start.memberId = member.userId;
        start.nickname = member.nickname;
        start.local = true;
        micView_->startReceiver(mic, start);
        micView_->attachToSender(mic);
    } else {
        micView_->startReceiver(mic, receiverFor(member));
    }
    // The user's choices for this panel are applied after the start because they outlast the
    // member who was shown before.
    micView_->setReceiverMuted(mic, !listen_[mic]);
    micView_->setReceiverPanelPaused(mic, !watch_[mic]);
}

void RoomMics::addHolder(std::int32_t memberId) {
    // Keeps each id in the list once, though `micTaken` may name a member who is already there.
    if (std::ranges::find(holders_, memberId) == holders_.end()) holders_.push_back(memberId);
}

void RoomMics::updateMember(MemberRecord& member) {
    // Reads the new state, so callers must write `micState` before calling. Every state but queued
    // takes the member out of the queue view.
    if (member.micState != mic_kind::kQueued) leaveQueueView(member.userId);
    for (std::size_t tab = 0; tab < RosterViews::kTabs; ++tab)
        views_.list(static_cast<RosterViews::Tab>(tab)).updateInView(member);
    store_.refreshViews();
}

void RoomMics::reportQueue() {
    const MemberList& list = views_.list(RosterViews::kMicQueue);
    std::vector<std::int32_t> queue;
    for (std::size_t i = 0; i < list.count(); ++i) queue.push_back(list.at(i).userId);
    // A change that leaves the ids and their order alike, such as new member data, is not
    // reported.
    if (queue == reportedQueue_) return;
    reportedQueue_ = std::move(queue);
    if (micView_ != nullptr) micView_->queueChanged(reportedQueue_);
}

void RoomMics::leaveQueueView(std::int32_t memberId) {
    MemberList& queue = views_.list(RosterViews::kMicQueue);
    // Lets callers ask for any member, queued or not.
    if (queue.holds(memberId)) queue.removeFromView(memberId);
}

// ---- Handlers ----

void RoomMics::micTaken(std::span<const std::uint8_t> record) {
    const MicTaken taken = readMicTaken(record);
    const std::int32_t memberId = idValue(taken.memberId);
    const std::int32_t initiatorId = idValue(taken.initiatorId);
    MemberRecord* member = store_.find(memberId);
    // A member the store does not know is ignored altogether, without even a line.
    if (member == nullptr) return;
    const bool own = isOwn(memberId);
    const std::string memberName = nameOf(memberId, taken.memberNickname);
    // When member and initiator are the same, he took the mic himself; otherwise the line names
    // who put him on.
    if (memberId == initiatorId) {
        std::string previous = kindName(taken.previousKind);
        const std::string next = kindName(taken.newKind);
        // Equal names would read as a move from a mic to the same mic, so the old one is given as
        // not on a mic.
        if (previous == next) previous = kNotOnMicName;
        line(ChatPane::Public, kPlainKind,
             memberName + std::string(kTookFrom) + previous + std::string(kTookTo) + next);
        if (taken.previousKind == mic_kind::kQueued) {
            leaveQueueView(memberId);
            view_.markRoomTab();
            views_.list(RosterViews::kMicQueue).repaint();
            view_.flashWindow();
        }
    } else {
        line(ChatPane::Public, kPlainKind,
             memberName + std::string(kBy) + nameOf(initiatorId, taken.initiatorNickname) +
                 std::string(kPutOnPublic));
        view_.markRoomTab();
        if (own) view_.flashWindow();
    }

    const std::uint8_t kind = taken.newKind;
    if (kind == mic_kind::kPublic) {
        const int mic = taken.publicMicIndex;
        // A public mic with an unusable number ends here, before the member's state, the holders
        // or the panels are touched. Only the lines have been shown by then.
        if (!validMic(mic)) {
            titledLine(ChatPane::Public, kNoticeKind, kMicTitle, kMicNumberFailed);
            return;
        }
        // Stored before `showOnMic`, which builds the receiver from the member's record.
        member->mediaAddress = taken.mediaAddress;
        member->mediaPort = taken.mediaPort;
        member->publicMicIndex = mic;
        showOnMic(mic, *member, own);
        if (own) ownPublicMic_ = mic;
    }
    if (own && kind >= mic_kind::kPublic && kind <= mic_kind::kLast) ownMicState_ = kind;
    if (kind == mic_kind::kPublic) addHolder(memberId);

    // Written last and followed by `updateMember`, which decides by this state whether the member
    // stays in the queue view.
    member->micState = kind;
    member->micTimeUsedMs = taken.timeUsedMs;
    member->micTimeAllowedMs = taken.timeAllowedMs;
    member->queuePosition = taken.queuePosition;
    updateMember(*member);
}

void RoomMics::micLeft(std::span<const std::uint8_t> record) {
    const MicLeft left = readMicLeft(record);
    const std::int32_t memberId = idValue(left.memberId);
    MemberRecord* member = store_.find(memberId);
    if (member == nullptr) return;
    const bool own = isOwn(memberId);
    // Two initiator ids stand for the system. They have no nickname, so `kSystemName` takes its
    // place.
    const bool bySystem =
        left.initiatorId == mic_left::kSystemRelogin || left.initiatorId == mic_left::kSystem;
    std::string memberName = nameOf(memberId, left.memberNickname);
    std::string initiatorName =
        bySystem ? std::string(kSystemName) : nameOf(left.initiatorId, left.initiatorNickname);
    // When he left by himself, both names in the line are the same.
    if (left.initiatorId == memberId) initiatorName = memberName;
    if (left.initiatorId == mic_left::kSystemRelogin && !own) memberName += kRelogin;

    std::string text = memberName;
    // Reasons count from 1 and the table from 0: reason 1 takes entry 0. A value outside the table
    // falls back to the plain text. The initiator is named only when the entry has a second part.
    if (left.reason >= 1 && left.reason <= static_cast<std::int16_t>(kMicLeftTexts.size())) {
        const MicLeftText& parts = kMicLeftTexts[static_cast<std::size_t>(left.reason - 1)];
        text += parts.before;
        if (!parts.after.empty()) text += initiatorName + std::string(parts.after);
    } else {
        text += kLeftMic;
    }
    line(ChatPane::Public, kPlainKind, text);

    using namespace mic_left_reason;
    const std::int16_t r = left.reason;
    // The window calls for attention only when the user's own mic ended for one of these reasons;
    // other exits just leave the line.
    if (own && (r == kTimeUp || r == kForcedOff || r == kForcedOffPrivateForPublic ||
                r == kQueuePutOnPublic || r == kReleased)) {
        view_.markRoomTab();
        view_.flashWindow();
    }

    // Must be read before the state is overwritten below, since it decides which clean-up follows.
    const bool wasQueued = member->micState == mic_kind::kQueued;
    member->micState = mic_kind::kNone;
    member->micTimeUsedMs = 0;
    member->micTimeAllowedMs = 0;
    member->queuePosition = -1;
    // The own state follows the server: after a forced exit "下麦" says there is no mic.
    if (own) ownMicState_ = mic_kind::kNone;
    // Someone who was only waiting has no receiver to close, so the queue view is all that needs
    // tidying.
    if (wasQueued) {
        leaveQueueView(memberId);
        updateMember(*member);
        return;
    }
    updateMember(*member);
    // A negative number means that no public panel is involved, so only a private receiver can be
    // open.
    if (left.publicMicIndex < 0) {
        if (micView_ != nullptr) micView_->closePrivateReceiver(memberId);
        return;
    }
    if (own) ownPublicMic_ = -1;
    const int mic = left.publicMicIndex;
    // The panel is stopped only if it still shows this member. If another has taken it over in the
    // meantime, his receiver goes on running.
    if (validMic(mic) && shown_[mic] == memberId) stopMic(mic);
    std::erase(holders_, memberId);
}

void RoomMics::micList(std::span<const std::uint8_t> record) {
    // The message carries the full list, so the holders are rebuilt from nothing. Unlike
    // `entryMicList`, this handler updates records and views but starts no receiver.
    holders_.clear();
    for (const MicEntry& entry : readMicList(record)) {
        MemberRecord* member = store_.find(idValue(entry.memberId));
        if (member == nullptr) continue;
        member->micState = entry.kind;
        member->publicMicIndex = entry.publicMicIndex;
        member->mediaAddress = entry.mediaAddress;
        member->mediaPort = entry.mediaPort;
        member->micTimeUsedMs = entry.timeUsedMs;
        member->micTimeAllowedMs = entry.timeAllowedMs;
        addHolder(member->userId);
        updateMember(*member);
    }
}

void RoomMics::entryMicList(std::span<const std::uint8_t> record) {
    holders_.clear();
    for (const MicEntry& entry : readEntryMicList(record)) {
        MemberRecord* member = store_.find(idValue(entry.memberId));
        if (member == nullptr) continue;
        member->micState = entry.kind;
        member->micTimeUsedMs = entry.timeUsedMs;
        member->micTimeAllowedMs = entry.timeAllowedMs;
        member->mediaAddress = entry.mediaAddress;
        member->mediaPort = entry.mediaPort;
        addHolder(member->userId);
        // An entry without a valid panel number still counts as a holder; it just gets no
        // receiver. The address is already in the record, as `showOnMic` needs it.
        if (validMic(entry.publicMicIndex)) {
            member->publicMicIndex = entry.publicMicIndex;
            showOnMic(entry.publicMicIndex, *member, false);
        }
        updateMember(*member);
    }
}

void RoomMics::queuePositions(std::span<const std::uint8_t> record) {
    const std::vector<UserId> queue = readMicQueuePositions(record);
    for (std::size_t i = 0; i < queue.size(); ++i) {
        MemberRecord* member = store_.find(idValue(queue[i]));
        if (member == nullptr) continue;
        member->micState = mic_kind::kQueued;
        // The position is the place in the message, so unknown members leave a gap: for ids 7, 99
        // and 8 with 99 unknown, 7 gets position 0 and 8 gets 2.
        member->queuePosition = static_cast<std::int16_t>(i);
        updateMember(*member);
    }
}

void RoomMics::queueReordered(std::span<const std::uint8_t> record) {
    const MicQueueReordered moved = readMicQueueReordered(record);
    const std::int32_t managerId = idValue(moved.managerId);
    const MemberRecord* manager = store_.find(managerId);
    if (manager == nullptr || store_.find(idValue(moved.movedId)) == nullptr) return;

    MemberList& queue = views_.list(RosterViews::kMicQueue);
    const auto count = static_cast<std::int64_t>(queue.count());
    // The node at the old index when it is the moved member, else wherever he is.
    std::optional<std::size_t> from;
    if (moved.oldIndex >= 0 && moved.oldIndex < count &&
        queue.at(static_cast<std::size_t>(moved.oldIndex)).userId == idValue(moved.movedId)) {
        from = static_cast<std::size_t>(moved.oldIndex);
    } else {
        from = queue.indexOf(idValue(moved.movedId));
    }
    // If the moved member is not in the view, nothing is moved; the loop below adds him.
    if (from) {
        std::int64_t before = count;  // the end
        if (moved.direction == static_cast<std::uint8_t>(QueueMove::ToTop) ||
            moved.direction == static_cast<std::uint8_t>(QueueMove::Up)) {
            // Upwards, the new index is the place to insert before, held within the list.
            before = std::clamp<std::int64_t>(moved.newIndex, 0, count);
        } else if (moved.direction == static_cast<std::uint8_t>(QueueMove::Down) &&
                   std::int64_t{moved.oldIndex} + 2 < count) {
            // Downwards, `before` counts the moved node still at its old place, hence the added 1.
            // In a queue of four, a move from 1 to 2 passes 1 + 2 < 4 and gives 3, which lands him
            // at 2. From 2 the test fails and the end is used.
            before = std::clamp<std::int64_t>(std::int64_t{moved.newIndex} + 1, 0, count);
        }
        queue.moveNode(*from, static_cast<std::size_t>(before));
    }
    // The positions come from the queue in the message and not from the move above. Members
    // missing from the view are added to it.
    for (std::size_t i = 0; i < moved.queue.size(); ++i) {
        MemberRecord* member = store_.find(idValue(moved.queue[i]));
        if (member == nullptr) continue;
        member->micState = mic_kind::kQueued;
        member->queuePosition = static_cast<std::int16_t>(i);
        if (!queue.holds(member->userId)) queue.addToView(*member);
    }
    queue.repaint();
    // The manager reads the confirmation in his private pane; everyone else sees in public who did
    // it.
    if (isOwn(managerId)) {
        line(ChatPane::Private, kNoticeKind, kReorderDone);
    } else {
        line(ChatPane::Public, kNoticeKind,
             std::string(kUserPrefix) + manager->nickname + "(" + std::to_string(managerId) + ")" +
                 std::string(kReorderDone));
    }
}

void RoomMics::timeAdded(std::span<const std::uint8_t> record) {
    const MicTimeAdded added = readMicTimeAdded(record);
    const std::int32_t memberId = idValue(added.memberId);
    // Only announces the extra time; the allowance in the member's record is not changed here.
    if (store_.find(memberId) == nullptr) return;
    line(ChatPane::Public, kPlainKind,
         nameOf(idValue(added.managerId), added.managerNickname) + std::string(kTimeAddedTo) +
             nameOf(memberId, added.memberNickname) + std::string(kTimeAdded));
}

void RoomMics::videoClosed(std::span<const std::uint8_t> record) {
    const VideoClosed closed = readVideoClosed(record);
    const std::int32_t memberId = idValue(closed.memberId);
    // The user needs no line about his own video. For others the names come from the record, so
    // the member need not be in the store.
    if (isOwn(memberId)) return;
    line(ChatPane::Public, kNoticeKind,
         std::string(kUserPrefix) + closed.memberNickname + "(" + std::to_string(memberId) + ")" +
             std::string(kClosedVideo));
}

void RoomMics::sendingGranted(std::span<const std::uint8_t> record) {
    const SendingGranted granted = readSendingGranted(record);
    // Ends the wait for a queue place as well, which is why it comes before the test for the kind.
    tracker_.remove(cmd::kMicRequest, granted.requestKey);
    // A place in the queue allows no sending yet, so no sender is started.
    if (granted.kind == mic_kind::kQueued) return;
    senderRunning_ = true;
    if (micView_ == nullptr) return;
    SenderStart start;
    start.mediaAddress = granted.mediaAddress;
    start.mediaPort = granted.mediaPort;
    start.audioOn = ownAudio_;
    micView_->startSender(start);
}

void RoomMics::micRequestAnswer(std::span<const std::uint8_t> record) {
    const MicRequestAnswer answer = readMicRequestAnswer(record);
    tracker_.remove(cmd::kMicRequest, answer.requestKey);
    // Results count from 1, so result 1 takes the first text. Any other value shows nothing,
    // though the wait has already ended above.
    if (answer.result < 1 || answer.result > static_cast<std::int32_t>(kMicRequestResults.size()))
        return;
    const std::int32_t kind =
        answer.result == mic_request_result::kNoRight ? kRefusalKind : kNoticeKind;
    titledLine(ChatPane::Private, kind, kSystemTitleShort,
               kMicRequestResults[static_cast<std::size_t>(answer.result - 1)]);
}

void RoomMics::putOnAnswer(std::span<const std::uint8_t> record) {
    using namespace put_on_mic_result;
    // The missing right is shown as a refusal, the other known results as notices, and an unknown
    // one not at all.
    switch (readPutOnMicAnswer(record)) {
        case kNoRight:
            line(ChatPane::Private, kRefusalKind, kPutOnNoRight);
            break;
        case kMicsFull:
            line(ChatPane::Private, kNoticeKind, kPutOnFull);
            break;
        case kNoSuchMember:
            line(ChatPane::Private, kNoticeKind, kPutOnNoMember);
            break;
        case kAlreadyOnPublic:
            line(ChatPane::Private, kNoticeKind, kPutOnAlreadyOn);
            break;
        case kProtected:
            line(ChatPane::Private, kNoticeKind, kPutOnProtected);
            break;
        case kGuest:
            line(ChatPane::Private, kNoticeKind, kPutOnGuest);
            break;
        default:
            break;
    }
}

void RoomMics::forceOffAnswer(std::span<const std::uint8_t> record) {
    switch (readForceOffMicAnswer(record)) {
        // Success is confirmed here too, unlike in `addTimeAnswer`, which speaks only of failures.
        case force_off_mic_result::kDone:
            line(ChatPane::Private, kNoticeKind, kForceOffDone);
            break;
        case force_off_mic_result::kLowerLevelsOnly:
            line(ChatPane::Private, kRefusalKind, kForceOffLowerOnly);
            break;
        default:
            break;
    }
}

void RoomMics::addTimeAnswer(std::span<const std::uint8_t> record) {
    switch (readAddMicTimeAnswer(record)) {
        case add_mic_time_result::kNoSuchMember:
            line(ChatPane::Private, kNoticeKind, kAddTimeNoMember);
            break;
        case add_mic_time_result::kNoRight:
            line(ChatPane::Private, kRefusalKind, kAddTimeNoRight);
            break;
        case add_mic_time_result::kNotOnPublic:
            line(ChatPane::Private, kNoticeKind, kAddTimeNotOnPublic);
            break;
        default:
            break;
    }
}

void RoomMics::reorderAnswer(std::span<const std::uint8_t> record) {
    // Only the missing right is reported; a successful move is announced by `queueReordered`.
    if (readReorderMicQueueAnswer(record) == reorder_mic_queue_result::kNoRight)
        line(ChatPane::Private, kRefusalKind, kReorderNoRight);
}

// ---- Countdown ----

void RoomMics::countdownTick() {
    const Tick now = loop_.tick();
    const std::uint32_t elapsed = ticksSince(now, lastCountdown_);
    // Returns without moving `lastCountdown_`, so short intervals add up until a full step has
    // passed.
    if (elapsed < kCountdownStepMs) return;
    for (int mic = 0; mic < kPublicMics; ++mic) {
        if (!shown_[mic]) continue;
        MemberRecord* member = store_.find(*shown_[mic]);
        if (member == nullptr || noLimit(member->micTimeAllowedMs)) continue;
        // Adds the time really measured, so a late tick loses nothing. With 60000 allowed, 45000
        // used and 1000 elapsed, the use becomes 46000 and the panel shows 14000. The difference
        // is not held at zero and turns negative once the time is over.
        member->micTimeUsedMs += static_cast<std::int32_t>(elapsed);
        if (micView_ != nullptr)
            micView_->showMicTime(mic, member->micTimeAllowedMs - member->micTimeUsedMs);
    }
    // Moved once, after the loop, so that every panel is charged the same interval.
    lastCountdown_ = now;
}

}  // namespace kiv
