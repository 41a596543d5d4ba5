#include "bot/BotRoom.h"

#include <ctime>

#include "chat/texts.h"
#include "foundation/HtmlEscape.h"
#include "protocol/MicMessages.h"

namespace kiv::bot {
namespace {

// The sender's clock as chat lines carry it.
std::string timeText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16] = {};
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

// After a turn, the room has given the freed mic to the first in line before the bot asks.
constexpr std::uint32_t kNextTurnDelayMs = 1000;

}  // namespace

BotRoom::BotRoom(EventLoop& loop, const TEncrypt& cipher, const AcceptedRoom& room,
                 AccountFigures& figures, Setup setup, JsonSink sink)
    : loop_(loop),
      user_(room.answer.user),
      sink_(std::move(sink)),
      closing_(std::move(setup.closing)),
      link_(loop, cipher),
      view_(room.answer.roomId, sink_,
            [this, id = room.answer.roomId] {
                loop_.post([closing = closing_, id] { closing(id); });
            }),
      media_(loop, room.answer.roomId, room.answer.user.userId, std::move(setup.scrambleKey),
             std::move(setup.loginKey), sink_),
      nextTurn_(loop, [this] { askForTurn(); }),
      session_(loop, link_, view_, std::move(setup.settings), figures, std::move(setup.roster)) {
    // Posted with a copy of the hook: the room may be gone when it runs.
    session_.setOnRoomClose([this](std::int32_t roomId) {
        loop_.post([closing = closing_, roomId] { closing(roomId); });
    });
    if (setup.linkState) session_.setOnLinkState(std::move(setup.linkState));
    session_.mics().setMicView(&media_);
    media_.setOnSendEnded([this] { turnEnded(); });
    nextTurn_.setSingleShot(true);
    session_.start(user_, room.answer.room, room.serverAddress);
}

void BotRoom::rejoin(const AcceptedRoom& room) {
    user_ = room.answer.user;
    session_.rejoin(user_, room.answer.room, room.serverAddress);
    // A server that came back knows no mics, and a turn asked for while the room was cut off
    // went nowhere. Holding or queued still, the room just says so.
    if (takingTurns_) nextTurn_.start(kNextTurnDelayMs);
}

void BotRoom::say(std::string_view text) {
    const std::string html = escapeHtml(text);
    ChatRequestArgs line;
    line.nickNameTo = chat_text::kEveryone;
    line.html = html;
    sendChat(line);
}

bool BotRoom::whisper(std::int32_t memberId, std::string_view text) {
    const MemberRecord* member = session_.store().find(memberId);
    if (member == nullptr) return false;
    const std::string html = escapeHtml(text);
    ChatRequestArgs line;
    line.userIdTo = memberId;
    line.nickNameTo = member->nickname;
    line.whisper = true;
    line.html = html;
    sendChat(line);
    return true;
}

void BotRoom::phrase(std::int32_t memberId, std::int32_t phraseNo) {
    link_.send(buildFunPhraseRequest(session_.identity(), UserId{memberId}, phraseNo));
}

void BotRoom::dice() {
    link_.send(buildDiceRequest(session_.identity(), user_.nickname));
}

void BotRoom::members() {
    const TUserManage& store = session_.store();
    std::string json = "[";
    for (std::size_t i = 0; i < store.count(); ++i) {
        const MemberRecord& member = store.at(i);
        if (i > 0) json += ',';
        json += "{\"id\":" + std::to_string(member.userId) +
                ",\"nickname\":" + JsonLine::quoted(member.nickname) +
                ",\"type\":" + std::to_string(member.userType) + "}";
    }
    sink_(view_.event("members").rawField("members", json + "]"));
}

void BotRoom::memberInfo(std::int32_t memberId) {
    session_.requestMemberInfo(memberId);
}

void BotRoom::bookmark() {
    session_.bookmarkRoom();
}

void BotRoom::mic(std::uint8_t kind) {
    session_.mics().requestMic(kind);
}

void BotRoom::unmic() {
    takingTurns_ = false;
    nextTurn_.stop();
    session_.mics().leaveMic();
}

void BotRoom::takeTurns(std::uint32_t delayMs) {
    takingTurns_ = true;
    nextTurn_.start(delayMs);
}

void BotRoom::askForTurn() {
    if (takingTurns_) session_.mics().requestMic(mic_kind::kPublic);
}

// Also reached while the room closes: the timer goes with the room before it fires.
void BotRoom::turnEnded() {
    if (takingTurns_) nextTurn_.start(kNextTurnDelayMs);
}

void BotRoom::putOn(std::int32_t memberId) {
    session_.mics().putOn(memberId);
}

void BotRoom::forceOff(std::int32_t memberId) {
    session_.mics().forceOff(memberId);
}

void BotRoom::sendChat(ChatRequestArgs line) {
    const std::string time = timeText();
    line.timeText = time;
    const ChatRequest request = buildChatRequest(session_.identity(), line);
    if (request.cut) sink_(view_.event("warning").field("message", "chat text cut"));
    // Made again when it goes out: a line held while the room is cut off carries the keys of
    // the session it is sent in.
    session_.chat().sendLine([userIdTo = line.userIdTo, nick = std::string(line.nickNameTo),
                              whisper = line.whisper, html = std::string(line.html),
                              time](const SessionIdentity& identity) {
        ChatRequestArgs again;
        again.userIdTo = userIdTo;
        again.nickNameTo = nick;
        again.timeText = time;
        again.whisper = whisper;
        again.html = html;
        return buildChatRequest(identity, again).record;
    });
}

}  // namespace kiv::bot
