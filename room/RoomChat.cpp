/*
 * Passes the user's chat lines, fun phrases and dice throws through the room's rules to the
 * server, and turns the server's records into lines in the window. `start` sets `rules_`; before
 * that, the three requests return without sending. While the link is held, chat lines wait in
 * `held_` as functions that build their record at the moment of sending. `setHolding(false)` then
 * drains them through `sendNextHeld`, with `flushTimer_` keeping the pause between them. A fun
 * phrase stays in `tracker_` from its request until the server's answer.
 */
#include "room/RoomChat.h"

#include "chat/ChatRelays.h"
#include "chat/texts.h"
#include "protocol/Commands.h"
#include "room/RoomSession.h"
#include "room/texts.h"

namespace kiv {
namespace {

// System line kinds as the chat view knows them.
constexpr std::int32_t kRefusalKind = 1;
constexpr std::int32_t kNoticeKind = 2;

}  // namespace

RoomChat::RoomChat(EventLoop& loop, RoomLink& link, RoomView& view, TEventOverTime& tracker,
                   const SessionIdentity& identity, const AccountFigures& figures)
    : link_(link),
      view_(view),
      tracker_(tracker),
      loop_(loop),
      identity_(identity),
      figures_(figures),
      flushTimer_(loop, [this] { sendNextHeld(); }) {
    // One shot at a time: `sendNextHeld` arms the timer again itself while lines remain, so the
    // drain ends on its own.
    flushTimer_.setSingleShot(true);
}

void RoomChat::start(const OwnUserRecord& user, const RoomDescriptor& room) {
    nickname_ = user.nickname;
    // `emplace` replaces earlier rules, so opening another room begins with fresh limits and
    // clocks.
    rules_.emplace(loop_,
                   ChatRoomRules{.publicMinType = room.publicChatMinType,
                                 .privateMinType = room.privateChatMinType,
                                 .intervalSeconds = room.chatIntervalSeconds,
                                 .roomKind = room.kind},
                   ChatIdentity{.userType = user.userType, .managerLevel = user.memberLevel});
}

std::optional<std::string> RoomChat::delayNotice() const {
    return rules_ ? rules_->delayNotice() : std::nullopt;
}

std::optional<std::string> RoomChat::sendChat(const SendChatArgs& line) {
    if (!rules_) return std::nullopt;
    if (const std::optional<std::string> refusal = rules_->checkChat(line.isStealthily)) {
        view_.systemLine(ChatPane::Private, kRefusalKind, kSystemTitleShort, *refusal, {});
        return std::nullopt;
    }
    // A held line is built again with the keys it goes out with.
    const auto requestWith = [line, time = timeText()](const SessionIdentity& identity) {
        // The line and its time text are copies, since a held maker outlives this call. A held
        // line therefore keeps the time it was typed, and only the identity is taken fresh.
        return buildChatRequest(identity, {.userIdTo = line.userIdTo,
                                           .nickNameTo = line.nickNameTo,
                                           .imageFrom = line.imageFrom,
                                           .imageTo = line.imageTo,
                                           .timeText = time,
                                           .whisper = line.isStealthily,
                                           .autoReply = line.isAutoRe,
                                           .totalPrice = line.totalPrice,
                                           .fontName = line.font.name,
                                           .fontSizePt = line.font.sizePt,
                                           .fontColour = line.font.colour,
                                           .fontStyles = line.font.styles,
                                           .html = line.html});
    };
    // Built at once even while holding, so that the user hears about a cut line when he types it
    // and not when it finally goes out.
    const ChatRequest request = requestWith(identity_);
    if (request.cut) view_.messageBox(chat_text::kLineTooLongCaption, chat_text::kLineTooLong);
    if (!holding_) {
        link_.send(request.record);
        return request.html;
    }
    // Held, the line is not shown as said.
    sendLine(
        [requestWith](const SessionIdentity& identity) { return requestWith(identity).record; });
    return std::nullopt;
}

// A fun phrase or a throw of the dice means something only now: it is not held.
bool RoomChat::refusedWhileHolding() {
    if (!holding_) return false;
    view_.systemLine(ChatPane::Private, kNoticeKind, kSystemTitleShort, kNotWhileInterrupted, {});
    return true;
}

RoomChat::LineFate RoomChat::sendLine(RecordMaker make) {
    // An empty hold is required as well as an open link: during a paced drain a new line joins the
    // end of the queue instead of overtaking the lines typed before it.
    if (!holding_ && held_.empty()) {
        link_.send(make(identity_));
        return LineFate::Sent;
    }
    // With five lines waiting the sixth is refused and its maker dropped; the lines already
    // waiting are kept.
    if (held_.size() >= kMaxHeldLines) {
        view_.systemLine(ChatPane::Private, kNoticeKind, kSystemTitleShort, kLineNotSent, {});
        return LineFate::Refused;
    }
    held_.push_back(std::move(make));
    view_.systemLine(ChatPane::Private, kNoticeKind, kSystemTitleShort, kLineHeld, {});
    return LineFate::Held;
}

void RoomChat::setHolding(bool holding) {
    holding_ = holding;
    if (holding_) {
        // A drain cut short leaves its unsent lines in `held_`, in order, for the next time
        // holding ends.
        flushTimer_.stop();
        return;
    }
    if (held_.empty()) return;
    heldSent_ = 0;
    // The server counts the pause from the join as well.
    const std::uint32_t pauseMs = rules_ ? rules_->chatPauseMs() : 0;
    // Without a pause the whole queue goes out here in one pass. With one, even the first line
    // waits for the timer. `holding_` is tested on each turn because sending may lead back into
    // `setHolding`.
    if (pauseMs == 0) {
        while (!held_.empty() && !holding_) sendNextHeld();
    } else {
        flushTimer_.start(pauseMs);
    }
}

void RoomChat::sendNextHeld() {
    if (holding_ || held_.empty()) return;
    const RecordMaker make = std::move(held_.front());
    // Taken off the queue before the send, so nothing that runs during the send can find the same
    // line still waiting.
    held_.pop_front();
    link_.send(make(identity_));
    ++heldSent_;
    if (!held_.empty()) {
        // The pause is asked for again after each line instead of being remembered from the start
        // of the drain.
        const std::uint32_t pauseMs = rules_ ? rules_->chatPauseMs() : 0;
        if (pauseMs != 0) flushTimer_.start(pauseMs);
        return;
    }
    // Reached only when the queue has run empty. Three held lines take `heldSent_` through 1, 2
    // and 3, and the single notice reports 3; a line that joined during the drain is counted too.
    view_.systemLine(ChatPane::Private, kNoticeKind, kSystemTitleShort,
                     std::string(kHeldLinesSentOpen) + std::to_string(heldSent_) +
                         std::string(kHeldLinesSentClose),
                     {});
}

void RoomChat::sendFunPhrase(std::int32_t userIdTo, std::int32_t phraseNo) {
    if (!rules_ || refusedWhileHolding()) return;
    if (const std::optional<std::string> wait = rules_->checkFunPhrase()) {
        view_.systemLine(ChatPane::Public, kNoticeKind, kSystemTitle, *wait, {});
        return;
    }
    link_.send(buildFunPhraseRequest(identity_, UserId{userIdTo}, phraseNo));
    // Keyed by the target's id, the same key `funPhraseAnswer` uses to remove the entry.
    tracker_.add(cmd::kFunPhrase, userIdTo);
}

void RoomChat::throwDice() {
    if (!rules_ || refusedWhileHolding()) return;
    if (const std::optional<std::string> wait = rules_->checkDice()) {
        view_.systemLine(ChatPane::Public, kNoticeKind, kSystemTitleShort, *wait, {});
        return;
    }
    link_.send(buildDiceRequest(identity_, nickname_));
}

bool RoomChat::allowPricedEmotion(std::int32_t totalPrice, bool panelFlag) const {
    // Before the room opens there are no rules to ask, so the panel's own flag is the answer.
    if (!rules_) return panelFlag;
    return rules_->allowPricedEmotion(figures_.coins, totalPrice, panelFlag);
}

void RoomChat::chatRefused(std::span<const std::uint8_t> record) {
    const std::optional<ChatRefusal> refusal = describeChatRefusal(readChatRefused(record));
    // A result without a description shows nothing and leaves the chat target in place.
    if (!refusal) return;
    view_.refusalLine(RefusedRequest::ChatLine, refusal->userIdTo, kNoticeKind, kSystemTitleShort,
                      refusal->text);
    if (refusal->removeTarget) view_.removeChatTarget(refusal->userIdTo);
}

void RoomChat::funPhraseAnswer(std::span<const std::uint8_t> record) {
    const FunPhraseAnswer answer = readFunPhraseAnswer(record);
    const std::int32_t userIdTo = idValue(answer.userIdTo);
    // Removed before the result is looked at, so an answer that has no text still ends the wait.
    tracker_.remove(cmd::kFunPhrase, userIdTo);
    const std::optional<std::string> text = describeFunPhraseResult(answer.result);
    if (!text) return;
    view_.refusalLine(RefusedRequest::FunPhrase, userIdTo, kNoticeKind, kSystemTitle, *text);
}

void RoomChat::funPhraseDelivered(std::span<const std::uint8_t> record) {
    const FunPhraseDelivery phrase = readFunPhraseDelivery(record);
    // A phrase aimed at us goes to the private pane and flashes the window; one between other
    // members only appears in the public pane.
    const bool toUs = phrase.targetId == identity_.userId;
    const ChatPane pane = toUs ? ChatPane::Private : ChatPane::Public;
    if (phrase.isActionWord()) {
        if (toUs) view_.markRoomTab();
        view_.actionWordLine(pane, phrase);
    } else {
        const std::string text =
            services_.phraseText ? services_.phraseText(phrase.phraseNo) : std::string();
        view_.funPhraseLine(pane, phrase, text, timeText());
    }
    if (toUs) view_.flashWindow();
}

void RoomChat::diceThrown(std::span<const std::uint8_t> record) {
    const DiceThrow thrown = describeDiceThrow(readDiceThrown(record));
    view_.diceLine(thrown.prefix, thrown.first, thrown.second);
}

std::string RoomChat::timeText() const {
    return services_.timeText ? services_.timeText() : std::string();
}

}  // namespace kiv
