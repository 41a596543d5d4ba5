#include "room/RoomSession.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "foundation/Gbk.h"
#include "foundation/TextUtils.h"
#include "foundation/WireRecord.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/MemberInfo.h"
#include "protocol/RoomMessages.h"
#include "room/texts.h"
#include "session/texts.h"

namespace kiv {
namespace {

constexpr std::int32_t kSeesWhispersRight = 17;

// System line kinds as the chat view knows them.
constexpr std::int32_t kNoticeKind = 2;
constexpr std::int32_t kSuccessKind = 1;
constexpr std::int32_t kPayLinkKind = 4;

std::string trimmed(std::string_view text) {
    return std::string(trimBlanks(text));
}

}  // namespace

RoomSession::RoomSession(EventLoop& loop, RoomLink& link, RoomView& view, RoomSettings settings,
                         AccountFigures& figures, Roster::Setup rosterSetup)
    : loop_(loop),
      link_(link),
      view_(view),
      settings_(std::move(settings)),
      figures_(figures),
      views_(viewer_),
      roster_(store_, views_, viewer_, view, std::move(rosterSetup)),
      tracker_(loop),
      chat_(loop, link, view, tracker_, identity_, figures),
      mics_(loop, link, view, tracker_, identity_, store_, views_, roster_.micHolders()),
      timer_(loop, [this] { timerTick(); }),
      watch_(loop, settings_.silenceMs,
             {.read = [this] { return link_.linkSignals(); },
              .probe = [this] { link_.send(buildRoomKeepAliveRequest(identity_)); },
              .interrupted = [this] { linkLost(); }}) {
    timer_.setInterval(kTimerIntervalMs);
    views_.attachTo(store_);
    tracker_.setHandler([this](const std::string& text) { systemLine(kNoticeKind, text); });
}

RoomSession::~RoomSession() {
    timer_.stop();
    watch_.stop();
    if (!started_) return;
    link_.send(buildLeaveRequest(identity_));
    link_.close();
}

void RoomSession::start(const OwnUserRecord& user, const RoomDescriptor& room,
                        std::uint32_t serverAddress) {
    if (started_) return;
    started_ = true;
    room_ = room;
    identity_ = {.userId = user.userId, .roomId = room.roomId, .entryKey = user.entryKey};
    viewer_.userId = user.userId;
    viewer_.rights = user.rights;
    lastServerMessage_ = loop_.tick();
    chat_.start(user, room);
    mics_.start(user, room);
    const std::int16_t line = room.networkLine;
    serverPort_ = line >= 1 && line <= 3 ? settings_.roomPorts.at(line - 1) : 0;

    view_.setCaption("(" + std::to_string(room.roomId) + ")" + room.name);
    showFigures();
    view_.setNewsLine(stripTagsKeepFirstLine(room.note));

    serverAddress_ = serverAddress;
    link_.open(serverAddress, serverPort_);
    timer_.start();
    link_.send(buildJoinRequest(identity_, {settings_.clientId, settings_.adapterAddress}));
    watch_.rearm();
}

void RoomSession::rejoin(const OwnUserRecord& user, const RoomDescriptor& room,
                         std::uint32_t serverAddress) {
    if (!started_ || closed_ || !interrupted_) return;
    room_ = room;
    identity_ = {.userId = user.userId, .roomId = room.roomId, .entryKey = user.entryKey};
    viewer_.rights = user.rights;
    const std::int16_t line = room.networkLine;
    const std::uint16_t port = line >= 1 && line <= 3 ? settings_.roomPorts.at(line - 1) : 0;
    // The same socket when the server is where it was: a server that still holds our place
    // then sees the member it knows come back.
    if (serverAddress != serverAddress_ || port != serverPort_) {
        link_.close();
        serverAddress_ = serverAddress;
        serverPort_ = port;
        link_.open(serverAddress_, serverPort_);
    }
    rejoining_ = true;
    relistQuietly_ = true;
    watch_.rearm();
    link_.send(buildJoinRequest(identity_, {settings_.clientId, settings_.adapterAddress}));
}

void RoomSession::linkLost() {
    if (closed_) return;
    if (!interrupted_) {
        interrupted_ = true;
        systemLine(kNoticeKind, kLinkInterrupted);
        view_.markRoomTab();
        view_.connectionState(true);
        chat_.setHolding(true);
    }
    rejoining_ = false;
    if (onLinkState_) onLinkState_(identity_.roomId, true);
}

void RoomSession::linkBack() {
    interrupted_ = false;
    rejoining_ = false;
    // A join answer or a keep-alive answer: either way the server speaks to us again.
    lastServerMessage_ = loop_.tick();
    watch_.rearm();
    view_.systemLine(ChatPane::Private, kSuccessKind, kSystemTitle, kLinkBack, {});
    view_.connectionState(false);
    chat_.setHolding(false);
    if (onLinkState_) onLinkState_(identity_.roomId, false);
}

void RoomSession::memberListAfterRejoin(std::span<const std::uint8_t> record) {
    relistQuietly_ = false;
    roster_.memberListAgain(record);
}

std::span<const RoomSession::Route> RoomSession::routes() {
    // Sorted by code. Rows without a handler belong to features built later; each comment
    // says what that handler will do.
    static constexpr std::array kRoutes = {
        Route{cmd::kMicStateList, &RoomSession::micList},
        Route{cmd::kSystemAnnouncement, &RoomSession::systemAnnouncement},
        Route{cmd::kLuxuryGiftList, nullptr},      // replace the recent luxury gifts
        Route{cmd::kLoudspeakerMessage, nullptr},  // show a loudspeaker message
        Route{cmd::kGiftBroadcast, nullptr},       // show a gift or brick given in any room
        Route{cmd::kRoomRestartNotice, &RoomSession::restartNotice},
        Route{cmd::kDiceThrown, &RoomSession::diceThrown},
        Route{cmd::kMemberMuted, nullptr},      // mark a member muted or unmuted
        Route{cmd::kGiftStripRecord, nullptr},  // put a gift into the gift strip
        Route{cmd::kGameWin, nullptr},          // show a game win
        Route{cmd::kMicQueuePositions, &RoomSession::micQueuePositions},
        Route{cmd::kRoomInfoChanged, nullptr},  // replace the room descriptor
        Route{cmd::kManagerChanged, nullptr},   // change a member's manager level
        Route{cmd::kMemberLeft, &RoomSession::memberLeft},
        Route{cmd::kTempManagerRemoved, nullptr},  // drop a temporary manager
        Route{cmd::kMemberTookMic, &RoomSession::micTaken},
        Route{cmd::kMicTimeAdded, &RoomSession::micTimeAdded},
        Route{cmd::kMicQueueReordered, &RoomSession::micQueueReordered},
        Route{cmd::kMemberEntered, &RoomSession::memberEntered},
        Route{cmd::kMemberClosedVideo, &RoomSession::videoClosed},
        Route{cmd::kRoomNoticePublished, nullptr},  // show the published room notice
        Route{cmd::kMemberKicked, &RoomSession::memberKicked},
        Route{cmd::kPublicChatLine, &RoomSession::publicChatLine},
        Route{cmd::kMemberLeftMic, &RoomSession::micLeft},
        Route{cmd::kTempManagerAdded, nullptr},  // add a temporary manager
        Route{cmd::kManagerAdded, nullptr},      // add a manager
        Route{cmd::kGiftGiven, nullptr},         // show a gift and queue its display
        Route{cmd::kFunPhraseDelivered, &RoomSession::funPhraseDelivered},
        Route{cmd::kKeepAliveAnswer, &RoomSession::keepAliveAnswer},
        Route{cmd::kCoinBalance, &RoomSession::coinBalance},
        Route{cmd::kMediaSendingGranted, &RoomSession::sendingGranted},
        Route{cmd::kMemberInfoAnswer, &RoomSession::memberInfoAnswer},
        Route{cmd::kForcedExit, &RoomSession::forcedExit},
        Route{cmd::kMemberIpAnswer, nullptr},  // show a member's address
        Route{cmd::kFeeMicEnded, nullptr},     // close a fee private mic out of coins
        Route{cmd::kPrivateChatLine, &RoomSession::privateChatLine},
        Route{cmd::kChatRefused, &RoomSession::chatRefused},
        Route{cmd::kBookmarkAnswer, &RoomSession::bookmarkAnswer},
        Route{cmd::kMuteAnswer, nullptr},  // report the mute request's outcome
        Route{cmd::kMemberEnteredNotice, &RoomSession::memberEnteredPlain},
        Route{cmd::kMemberLeftNotice, &RoomSession::memberLeftPlain},
        Route{cmd::kGiveGiftAnswer, nullptr},  // report the gift request's outcome
        Route{cmd::kFunPhraseAnswer, &RoomSession::funPhraseAnswer},
        Route{cmd::kGiftExchangeAnswer, nullptr},   // report the gift exchange's outcome
        Route{cmd::kPrivateVideoFailed, nullptr},   // report a failed private video request
        Route{cmd::kPrivateVideoRequest, nullptr},  // ask the user about a private video
        Route{cmd::kPrivateVideoAnswer, nullptr},   // act on a private video answer
        Route{cmd::kPrivateVideoGranted, nullptr},  // open the granted private video
        Route{cmd::kJoinAnswer, &RoomSession::joinAnswer},
        Route{cmd::kMemberList, &RoomSession::memberList},
        Route{cmd::kPublicMicList, &RoomSession::entryMicList},
        Route{cmd::kMemberListQuiet, &RoomSession::memberListQuiet},
        Route{cmd::kScoreIncrement, &RoomSession::scoreIncrement},
        Route{cmd::kStopWatching, nullptr},       // drop a watcher of the own private mic
        Route{cmd::kForbidWatching, nullptr},     // report a private mic closed to us
        Route{cmd::kWatcherJoined, nullptr},      // add a watcher of the own private mic
        Route{cmd::kFeeMicRequirement, nullptr},  // ask for the fee mic's gift
        Route{cmd::kFeeMicGiftAnswer, nullptr},   // act on the fee mic gift's outcome
        Route{cmd::kMicRequestAnswer, &RoomSession::micRequestAnswer},
        Route{cmd::kForceOffMicAnswer, &RoomSession::forceOffMicAnswer},
        Route{cmd::kPutOnMicAnswer, &RoomSession::putOnMicAnswer},
        Route{cmd::kAddMicTimeAnswer, &RoomSession::addMicTimeAnswer},
        Route{cmd::kReorderMicQueueAnswer, &RoomSession::reorderMicQueueAnswer},
        Route{cmd::kRoomSettings, nullptr},         // open the room settings window
        Route{cmd::kBlackUserList, nullptr},        // fill the black-user list
        Route{cmd::kBlackIpList, nullptr},          // fill the black-IP list
        Route{cmd::kManagerList, nullptr},          // fill the manager list
        Route{cmd::kBlackUserAddAnswer, nullptr},   // report the black-user outcome
        Route{cmd::kTempManagerList, nullptr},      // fill the temporary manager list
        Route{cmd::kManagerChangeAnswer, nullptr},  // report the manager change outcome
        Route{cmd::kCoinBalanceChange, &RoomSession::coinBalanceChange},
        Route{cmd::kAccountFigures, &RoomSession::accountFigures},
    };
    return kRoutes;
}

bool RoomSession::dispatch(std::span<const std::uint8_t> record) {
    const RecordReader reader(record);
    if (record.size() < 8 || reader.getI32(kMagicOffset) != kMessageMagic) return false;
    const std::int32_t code = reader.getI32(kCommandOffset);
    const auto table = routes();
    const auto found = std::ranges::lower_bound(table, code, {}, &Route::code);
    if (found == table.end() || found->code != code || found->handler == nullptr) return false;
    (this->*(found->handler))(record);
    return true;
}

void RoomSession::timerTick() {
    // Stopped while it runs, so that a modal box inside a handler holds the queue back.
    timer_.stop();
    tracker_.tick();
    if (keepAliveDue() && ticksSince(loop_.tick(), lastServerMessage_) > kServerSilenceMs) {
        closeByTimeout();
        return;
    }
    dispatchArrived();
    if (closed_) return;
    noticeShedLines();
    timer_.start();
}

void RoomSession::dispatchArrived() {
    // A modal box in a handler spends the budget too, so the tick ends when it closes.
    const Tick began = loop_.tick();
    do {
        auto record = link_.takeRecord();
        if (!record) return;
        dispatch(*record);
    } while (!closed_ && ticksSince(loop_.tick(), began) < kDispatchBudgetMs);
}

void RoomSession::noticeShedLines() {
    // Once: in a room that stays too busy, a notice for every loss would be one more flood.
    if (toldShed_ || link_.shedRecords() == 0) return;
    toldShed_ = true;
    systemLine(kNoticeKind, kLinesShed);
}

bool RoomSession::keepAliveDue() {
    if (++timerTicks_ <= kKeepAliveTicks) return false;
    timerTicks_ = 0;
    link_.send(buildRoomKeepAliveRequest(identity_));
    return true;
}

void RoomSession::closeByTimeout() {
    closed_ = true;
    watch_.stop();
    view_.messageBox(kCaptionNote, kTimeoutExit);
    if (onRoomClose_) onRoomClose_(identity_.roomId);
}

void RoomSession::systemLine(std::int32_t kind, std::string_view text) {
    view_.systemLine(ChatPane::Private, kind, kSystemTitle, text, {});
}

void RoomSession::showFigures() {
    view_.setAccountFigures(figures_.coins, figures_.score);
}

void RoomSession::requestMemberInfo(std::int32_t userId) {
    link_.send(buildMemberInfoRequest(identity_, UserId{userId}));
    tracker_.add(cmd::kMemberInfo, userId);
}

void RoomSession::bookmarkRoom() {
    link_.send(buildBookmarkRequest(identity_));
}

void RoomSession::queryAccount() {
    link_.send(buildAccountQuery(identity_));
}

void RoomSession::joinAnswer(std::span<const std::uint8_t> record) {
    const JoinAnswer answer = readJoinAnswer(record);
    identity_.sessionKey = idValue(answer.sessionKey);
    identity_.sessionWord = answer.sessionWord;
    // Back after a re-entry: the views hold the welcome already.
    if (interrupted_) {
        linkBack();
        return;
    }
    for (const std::string& welcome : room_.welcome) {
        if (trimBlanks(welcome).empty()) continue;
        view_.rawLine(ChatPane::Private,
                      std::string(kWelcomeOpen) + room_.welcomeStyle + std::string(kWelcomeMiddle) +
                          stripTagsKeepFirstLine(welcome) + std::string(kWelcomeClose));
    }
    if (const std::optional<std::string> notice = chat_.delayNotice()) {
        view_.systemLine(ChatPane::Private, kNoticeKind, kSystemTitleShort, *notice, {});
    }
}

void RoomSession::keepAliveAnswer(std::span<const std::uint8_t> record) {
    const KeepAliveAnswer answer = readKeepAliveAnswer(record);
    identity_.sessionKey = answer.sessionKey;
    identity_.sessionWord = answer.sessionWord;
    lastServerMessage_ = loop_.tick();
    // The server kept our place through the silence: the room is back as it was.
    if (interrupted_ && !rejoining_) linkBack();
}

void RoomSession::systemAnnouncement(std::span<const std::uint8_t> record) {
    const std::optional<std::string> text = readSystemAnnouncement(record);
    if (!text) return;
    view_.rawLine(ChatPane::Private, std::string(kAnnouncementOpen) +
                                         stripTagsKeepFirstLine(*text) +
                                         std::string(kAnnouncementClose));
}

void RoomSession::restartNotice(std::span<const std::uint8_t> record) {
    const std::string reason = trimmed(readRestartNotice(record));
    if (reason.empty()) {
        systemLine(kNoticeKind, kRestartNotice);
        return;
    }
    systemLine(kNoticeKind, std::string(kRestartBecause) + reason + std::string(kRestartComma) +
                                std::string(kRestartNotice));
}

void RoomSession::forcedExit(std::span<const std::uint8_t> record) {
    const ForcedExit exit = readForcedExit(record);
    tracker_.remove(cmd::kKick, exit.requestKey);
    if (exit.reason != forced_exit::kLoggedInElsewhere && exit.reason != forced_exit::kRoomClosed)
        return;
    systemLine(kNoticeKind, exit.reason == forced_exit::kLoggedInElsewhere ? kLoggedInElsewhere
                                                                           : kRoomClosedExit);
    closed_ = true;
    timer_.stop();
    view_.closeWindow();
}

void RoomSession::memberKicked(std::span<const std::uint8_t> record) {
    const MemberKicked kick = readMemberKicked(record);
    // A kick of another member is the administration feature's broadcast.
    if (idValue(kick.kickedId) != identity_.userId) return;
    std::string text;
    if (kick.kickerId == member_kicked::kKickerRoomClosed) {
        text = std::string(kKickedRoomClosed) + room_.name + std::string(kKickedRoomSuffix);
    } else if (kick.kickerId == member_kicked::kKickerSystem) {
        text = std::string(kKickedBySystem) + room_.name + std::string(kKickedRoomSuffix);
    } else {
        text = std::string(kKickedBy) + kick.kickerName + "(" + std::to_string(kick.kickerId) +
               ") " + std::string(kKickedOut) + room_.name + std::string(kKickedRoom);
    }
    if (kick.kickerId != member_kicked::kKickerSilent && onClosingNotice_) onClosingNotice_(text);
    closed_ = true;
    timer_.stop();
    if (onRoomClose_) onRoomClose_(identity_.roomId);
}

void RoomSession::coinBalance(std::span<const std::uint8_t> record) {
    figures_.coins = readCoinBalance(record);
    showFigures();
}

void RoomSession::accountFigures(std::span<const std::uint8_t> record) {
    const AccountFiguresMessage figures = readAccountFigures(record);
    figures_.coins = figures.coins;
    figures_.score = figures.score;
    showFigures();
}

void RoomSession::coinBalanceChange(std::span<const std::uint8_t> record) {
    const CoinBalanceChange change = readCoinBalanceChange(record);
    if (change.result == coin_balance_change::kCoinsTooLow) {
        view_.systemLine(ChatPane::Private, kPayLinkKind, kSystemTitle, {}, kRecharge);
        return;
    }
    if (change.result != 0 || idValue(change.userId) != identity_.userId) return;
    figures_.coins = change.coins;
    showFigures();
}

void RoomSession::scoreIncrement(std::span<const std::uint8_t> record) {
    const ScoreIncrement increment = readScoreIncrement(record);
    const std::int32_t added = increment.added;
    if (idValue(increment.userId) != identity_.userId || added <= 0) return;
    // A score at the top of its range stays there.
    figures_.score = added > std::numeric_limits<std::int32_t>::max() - figures_.score
                         ? std::numeric_limits<std::int32_t>::max()
                         : figures_.score + added;
    showFigures();
}

void RoomSession::publicChatLine(std::span<const std::uint8_t> record) {
    if (const std::optional<RelayedChat> line = readPublicChatRelay(record)) {
        showChatLine(*line, placePublicChatRelay(*line, relayViewer()));
    }
}

void RoomSession::privateChatLine(std::span<const std::uint8_t> record) {
    if (const std::optional<RelayedChat> line = readPrivateChatRelay(record)) {
        showChatLine(*line, placePrivateChatRelay(*line, relayViewer()));
    }
}

RelayViewer RoomSession::relayViewer() const {
    // The block list comes with the administration feature; until then nobody is blocked.
    return {.userId = identity_.userId,
            .speakerBlocked = false,
            .seesWhispers = ((viewer_.rights >> kSeesWhispersRight) & 1) != 0};
}

void RoomSession::showChatLine(const RelayedChat& line, RelayPlace place) {
    switch (place) {
        case RelayPlace::Public:
            view_.chatLine(ChatPane::Public, line);
            break;
        case RelayPlace::Private:
            view_.markRoomTab();
            view_.chatLine(ChatPane::Private, line);
            view_.flashWindow();
            break;
        case RelayPlace::Nowhere:
            break;
    }
}

void RoomSession::bookmarkAnswer(std::span<const std::uint8_t> record) {
    const BookmarkAnswer answer = readBookmarkAnswer(record);
    view_.systemLine(ChatPane::Private, kSuccessKind, kSystemTitle,
                     std::string(kBookmarkPrefix) + std::to_string(idValue(answer.roomId)) +
                         std::string(answer.stored ? kBookmarkDone : kBookmarkFailed),
                     {});
}

void RoomSession::memberInfoAnswer(std::span<const std::uint8_t> record) {
    const MemberInfo info = readMemberInfoAnswer(record);
    tracker_.remove(cmd::kMemberInfo, info.userId);
    view_.showMemberInfo(info);
}

}  // namespace kiv
