/*
 * Turns what a room's logic would show in a window into JSON events for sink_. Each reported call
 * becomes one line: event() starts it with the room id, paneEvent() adds the pane, and the caller
 * chains its own fields on. The view keeps no state between calls, so the events come out in the
 * order the room's logic makes the calls. closeWindow() writes no event and just runs the callback
 * given at construction.
 */
#include "bot/BotRoomView.h"

#include "foundation/TextUtils.h"

namespace kiv::bot {

JsonLine BotRoomView::event(std::string_view name) const {
    JsonLine line(name);
    line.field("room", roomId_);
    return line;
}

JsonLine BotRoomView::paneEvent(std::string_view name, ChatPane pane) const {
    JsonLine line = event(name);
    line.field("pane", pane == ChatPane::Public ? "public" : "private");
    return line;
}

void BotRoomView::systemLine(ChatPane pane, std::int32_t kind, std::string_view title,
                             std::string_view text, std::string_view linkText) {
    // field() returns a reference into the temporary line, which lives until this whole statement
    // ends. The sink may therefore read the line during the call but has to copy it to keep it.
    sink_(paneEvent("systemLine", pane)
              .field("kind", kind)
              .field("title", title)
              .field("text", text)
              .field("link", linkText));
}

void BotRoomView::rawLine(ChatPane pane, std::string_view markup) {
    sink_(paneEvent("rawLine", pane).field("text", stripTagsJoinLines(markup)));
}

void BotRoomView::enterLine(ChatPane pane, std::int32_t userId, std::string_view nickname) {
    sink_(paneEvent("enter", pane).field("id", userId).field("nickname", nickname));
}

void BotRoomView::leaveLine(ChatPane pane, std::int32_t userId, std::string_view nickname) {
    sink_(paneEvent("leave", pane).field("id", userId).field("nickname", nickname));
}

void BotRoomView::chatLine(ChatPane pane, const RelayedChat& line) {
    // The whisper flag goes out as the number 1 or 0, because field() takes only text or a whole
    // number.
    sink_(event("chat")
              .field("pane", pane == ChatPane::Public ? "public" : "private")
              .field("from", line.speakerName)
              .field("fromId", line.speakerId)
              .field("to", line.targetName)
              .field("toId", line.targetId)
              .field("whisper", line.whisper ? 1 : 0)
              .field("text", line.text));
}

void BotRoomView::refusalLine(RefusedRequest request, std::int32_t userIdTo, std::int32_t,
                              std::string_view, std::string_view text) {
    // Any request other than a chat line is reported as a refused phrase. The kind and title
    // arguments are dropped.
    sink_(event(request == RefusedRequest::ChatLine ? "chatRefused" : "phraseRefused")
              .field("to", userIdTo)
              .field("text", text));
}

void BotRoomView::funPhraseLine(ChatPane, const FunPhraseDelivery& phrase, std::string_view,
                                std::string_view) {
    // The pane and the ready-made texts are dropped. An action word gives the same event, so a
    // reader of the output cannot tell the two apart.
    phraseEvent(phrase);
}

void BotRoomView::actionWordLine(ChatPane, const FunPhraseDelivery& phrase) {
    phraseEvent(phrase);
}

void BotRoomView::phraseEvent(const FunPhraseDelivery& phrase) const {
    sink_(event("phrase")
              .field("from", phrase.senderName)
              .field("fromId", phrase.senderId)
              .field("to", phrase.targetName)
              .field("toId", phrase.targetId)
              .field("no", phrase.phraseNo));
}

void BotRoomView::diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) {
    sink_(event("dice")
              .field("text", stripTagsJoinLines(prefix))
              .field("first", first)
              .field("second", second));
}

void BotRoomView::showMemberInfo(const MemberInfo& info) {
    sink_(event("memberInfo")
              .field("id", info.userId)
              .field("nickname", info.nickname)
              .field("sex", info.sex)
              .field("age", info.age)
              .field("level", info.levelText));
}

void BotRoomView::setCaption(std::string_view caption) {
    sink_(event("roomCaption").field("text", caption));
}

void BotRoomView::setNewsLine(std::string_view text) {
    sink_(event("news").field("text", text));
}

void BotRoomView::setAccountFigures(std::int32_t coins, std::int32_t score) {
    sink_(event("account").field("coins", coins).field("score", score));
}

void BotRoomView::messageBox(std::string_view caption, std::string_view text) {
    sink_(event("roomMessage").field("caption", caption).field("text", text));
}

void BotRoomView::closeWindow() {
    // Runs inside the room logic's own call, so the callback must not destroy this view on the
    // spot.
    closed_();
}

void BotRoomView::connectionState(bool interrupted) {
    sink_(event(interrupted ? "interrupted" : "reconnected"));
}

}  // namespace kiv::bot
