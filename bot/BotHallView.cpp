/*
 * Turns what the hall asks of its window into JSON lines for the sink, and hands rooms, the login
 * key and the close to the bot's hooks. Where a method does both, the event is written before the
 * hook runs, except at login, where the key goes first. The hooks roomOpened, roomClosed,
 * passwordAsked and closed are called unchecked and must be set, while loggedIn and roomRejoined
 * may be left empty.
 */
#include "bot/BotHallView.h"

#include "foundation/TextUtils.h"
#include "session/texts.h"

namespace kiv::bot {

void BotHallView::setCaption(const std::string& caption) {
    sink_(JsonLine("caption").field("text", caption));
}

void BotHallView::showStatus(std::string_view text) {
    sink_(JsonLine("status").field("text", text));
}

void BotHallView::showMessage(std::string_view caption, std::string_view text) {
    sink_(JsonLine("message").field("caption", caption).field("text", text));
}

bool BotHallView::confirm(std::string_view caption, std::string_view text) {
    sink_(JsonLine("confirm").field("caption", caption).field("text", text).field("answer", "ok"));
    return true;
}

void BotHallView::loggedIn(const LoginAnswer& answer) {
    // The login key goes to the hook alone; the event below does not carry it.
    if (hooks_.loggedIn) hooks_.loggedIn(answer.loginKey);
    sink_(JsonLine("loggedIn")
              .field("id", answer.userId)
              .field("nickname", answer.nickname)
              .field("userType", answer.userType)
              .field("memberLevel", answer.memberLevel)
              .field("rights", answer.rights));
}

void BotHallView::openHallPage(const std::string& address) {
    sink_(JsonLine("hallPage").field("address", address));
}

void BotHallView::openRoom(const AcceptedRoom& room) {
    sink_(JsonLine("roomOpened")
              .field("room", room.answer.roomId)
              .field("name", room.answer.room.name)
              .field("server",
                     addressToText(room.serverAddress) + ":" + std::to_string(room.serverPort)));
    // Called after the event, so whatever the hook sends to the same sink follows roomOpened.
    hooks_.roomOpened(room);
}

void BotHallView::closeRoom(std::int32_t roomId) {
    sink_(JsonLine("roomClosed").field("room", roomId));
    hooks_.roomClosed(roomId);
}

void BotHallView::askRoomPassword(std::int32_t roomId) {
    sink_(JsonLine("roomPasswordNeeded").field("room", roomId));
    hooks_.passwordAsked(roomId);
}

void BotHallView::showUpgradeNotice(std::int32_t roomId) {
    sink_(JsonLine("upgradeNeeded").field("room", roomId));
}

void BotHallView::profileAnswered(std::int32_t result) {
    sink_(JsonLine("profileAnswer").field("result", result));
}

void BotHallView::loginFailed(std::string_view text, bool refused) {
    showMessage(kiv::kCaptionNote, text);
    // A refusal thus writes message and then hallClosed, and runs the closed hook.
    if (refused) closeWindow();
}

void BotHallView::closeWindow() {
    sink_(JsonLine("hallClosed"));
    hooks_.closed();
}

void BotHallView::restartProgram() {
    sink_(JsonLine("restartOrdered"));
}

void BotHallView::connectionInterrupted() {
    sink_(JsonLine("interrupted"));
}

void BotHallView::reconnected() {
    sink_(JsonLine("reconnected"));
}

void BotHallView::rejoinRoom(const AcceptedRoom& room) {
    // No event is written here; with the hook unset the call does nothing.
    if (hooks_.roomRejoined) hooks_.roomRejoined(room);
}

}  // namespace kiv::bot
