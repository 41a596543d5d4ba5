/*
 * Carries out text commands against one hall session and the rooms entered through it, and reports
 * errors and results as JSON lines through the sink. A line is parsed in handle and dispatched in
 * run, which passes it to the hall or to one BotRoom. Events come back through the hooks set up in
 * startHall, which create, rejoin and remove rooms. A non-null hall_ is what marks the client as
 * logged in. The session is built on the link and the view, so these are made before it and
 * destroyed after it.
 */
#include "bot/BotClient.h"

#include <filesystem>

#include "foundation/TextUtils.h"
#include "session/LoginInput.h"

namespace kiv::bot {

// The loop and the configuration are kept by reference and must outlive the client. The one cipher
// made here serves both the hall link and the rooms.
BotClient::BotClient(EventLoop& loop, const TkivChatCFG& config, HallSettings hall, JsonSink sink,
                     std::function<void()> quit)
    : loop_(loop),
      config_(config),
      hallSettings_(std::move(hall)),
      sink_(std::move(sink)),
      quit_(std::move(quit)),
      cipher_(config.deploySettings().messageKey) {}

BotClient::~BotClient() {
    endHall();
}

void BotClient::handle(const std::string& line) {
    if (stopped_ || line.empty()) return;
    ParsedCommand parsed = parseBotCommand(line);
    if (!parsed.command) {
        sink_(JsonLine("error").field("message", parsed.error).field("command", line));
        return;
    }
    run(*parsed.command);
}

// The order of the checks sets what each verb needs: quit, login and guest work without a hall,
// enter and rooms need a hall, and the verbs in the switch also need a room that is already open.
void BotClient::run(const BotCommand& command) {
    if (command.verb == BotVerb::Quit) return quit();
    if (command.verb == BotVerb::Login) return login(command);
    if (command.verb == BotVerb::Guest) return startHall(0, {});
    if (!hall_) return error("not logged in");
    if (command.verb == BotVerb::Enter) return enter(command);
    if (command.verb == BotVerb::Rooms) return listRooms();
    BotRoom* target = room(command.roomId);
    if (target == nullptr) return error("not in room " + std::to_string(command.roomId));
    switch (command.verb) {
        case BotVerb::Leave:
            // Leaving goes through the hall, as the room's own closing hook does; the BotRoom
            // stays in rooms_ until the roomClosed hook or endHall removes it.
            hall_->roomClosing(command.roomId);
            break;
        case BotVerb::Say:
            target->say(command.text);
            break;
        case BotVerb::Whisper:
            if (!target->whisper(command.memberId, command.text)) {
                error("no member " + std::to_string(command.memberId) + " in room " +
                      std::to_string(command.roomId));
            }
            break;
        case BotVerb::Phrase:
            target->phrase(command.memberId, command.phraseNo);
            break;
        case BotVerb::Members:
            target->members();
            break;
        case BotVerb::Info:
            target->memberInfo(command.memberId);
            break;
        case BotVerb::Bookmark:
            target->bookmark();
            break;
        case BotVerb::Mic:
            // The cast loses nothing, as the parser refuses kinds above 255.
            target->mic(static_cast<std::uint8_t>(command.micKind));
            break;
        case BotVerb::Unmic:
            target->unmic();
            break;
        case BotVerb::Turns:
            // Seconds become milliseconds; the parser's limit of 3600 gives at most 3,600,000,
            // well within 32 bits.
            target->takeTurns(static_cast<std::uint32_t>(command.delaySeconds) * 1000);
            break;
        case BotVerb::PutOn:
            target->putOn(command.memberId);
            break;
        case BotVerb::ForceOff:
            target->forceOff(command.memberId);
            break;
        case BotVerb::Publish:
            target->publish(
                PublishSource{.audioFile = command.audioFile, .videoFile = command.videoFile});
            break;
        case BotVerb::Watch:
        case BotVerb::Unwatch: {
            const bool known = command.verb == BotVerb::Watch
                                   ? target->watch(command.memberId, command.audioFile)
                                   : target->unwatch(command.memberId);
            if (!known) {
                error("member " + std::to_string(command.memberId) +
                      (command.verb == BotVerb::Watch ? " holds no public mic in room "
                                                      : " is not watched in room ") +
                      std::to_string(command.roomId));
            }
            break;
        }
        default:
            // Among the verbs in the grammar, only dice gets here. A new room verb needs its own
            // case, or it would throw the dice.
            target->dice();
            break;
    }
}

void BotClient::login(const BotCommand& command) {
    // The parsed number is turned back into text for checkLogin. An error returns before any hall
    // exists, so another login can follow at once.
    const LoginInput input = checkLogin(std::to_string(command.userId), command.text);
    if (input.error) return error(*input.error);
    startHall(input.userId, input.passwordDigest);
}

void BotClient::startHall(std::int32_t userId, std::string passwordDigest) {
    if (hall_) return error("already logged in");
    // Starts from a fresh record, so that no field of an earlier login carries over.
    user_ = OwnUserRecord{};
    user_.userId = userId;
    user_.passwordDigest = std::move(passwordDigest);
    hallLink_ = std::make_unique<UdpHallLink>(loop_, cipher_);
    hallLink_->open();
    // The roomClosed and closed hooks only post their work to the loop: erasing the room or ending
    // the hall directly could destroy an object whose method is still running, including the view
    // that holds these hooks.
    hallView_ = std::make_unique<BotHallView>(
        sink_,
        BotHallView::Hooks{
            .roomOpened = [this](const AcceptedRoom& room) { roomOpened(room); },
            .roomClosed = [this](std::int32_t id) { loop_.post([this, id] { rooms_.erase(id); }); },
            .passwordAsked = [this](std::int32_t id) { passwordAsked(id); },
            .closed = [this] { loop_.post([this] { endHall(); }); },
            .roomRejoined =
                [this](const AcceptedRoom& room) {
                    // The existing BotRoom is kept and given the new answer; an unknown room is
                    // ignored. The parameter hides the method of the same name, hence this->.
                    if (BotRoom* open = this->room(room.answer.roomId)) open->rejoin(room);
                },
            .loggedIn = [this](std::int32_t loginKey) { loginKey_ = loginKey; },
        });
    hall_ = std::make_unique<HallSession>(loop_, *hallLink_, *hallView_, hallSettings_, user_);
    hall_->start();
}

void BotClient::enter(const BotCommand& command) {
    if (command.text.empty()) {
        // Entering without a password drops one left from an earlier attempt, which would
        // otherwise be sent when the hall asks.
        roomPasswords_.erase(command.roomId);
    } else {
        roomPasswords_[command.roomId] = command.text;
    }
    hall_->enterRoom(command.roomId);
}

void BotClient::passwordAsked(std::int32_t roomId) {
    const auto it = roomPasswords_.find(roomId);
    if (it == roomPasswords_.end()) return;
    const std::string password = std::move(it->second);
    // Sent once: a wrong password asks again, and the script decides what next.
    roomPasswords_.erase(it);
    hall_->sendRoomPassword(roomId, password);
}

void BotClient::roomOpened(const AcceptedRoom& room) {
    const std::int32_t id = room.answer.roomId;
    // The old BotRoom for this number goes before the new one is built; the assignment below alone
    // would have both alive for a moment.
    rooms_.erase(id);
    // The login key is passed as a function, so the room gets the value current at the time of the
    // call rather than a copy made now.
    BotRoom::Setup setup{
        .settings = {.roomPorts = hallSettings_.roomPorts,
                     .clientId = config_.clientId(),
                     .adapterAddress = adapterAddress(),
                     .silenceMs = config_.silenceMs()},
        .roster = {.levelFormat = [](std::string_view) { return std::optional<std::string>(); },
                   .fileExists =
                       [](const std::filesystem::path& path) {
                           return std::filesystem::exists(path);
                       },
                   .programFolder = config_.programFolder()},
        .closing =
            [this](std::int32_t roomId) {
                if (hall_) hall_->roomClosing(roomId);
            },
        .linkState =
            [this](std::int32_t roomId, bool interrupted) {
                if (!hall_) return;
                if (interrupted) {
                    hall_->roomInterrupted(roomId);
                } else {
                    hall_->roomBack(roomId);
                }
            },
        .scrambleKey = config_.deploySettings().scrambleKey,
        .loginKey = [this] { return loginKey_; },
    };
    rooms_[id] = std::make_unique<BotRoom>(loop_, cipher_, room, figures_, std::move(setup), sink_);
}

void BotClient::listRooms() {
    std::string json = "[";
    for (const std::int32_t id : hall_->openRooms()) {
        const BotRoom* open = room(id);
        // A length above 1 means an entry already follows the opening bracket. No rooms give [],
        // two give [{...},{...}]; a room the hall lists without a BotRoom here gets an empty name.
        if (json.size() > 1) json += ',';
        json += "{\"room\":" + std::to_string(id) +
                ",\"name\":" + JsonLine::quoted(open ? open->name() : std::string()) + "}";
    }
    sink_(JsonLine("rooms").rawField("rooms", json + "]"));
}

void BotClient::quit() {
    // Ending the hall first puts anything the rooms report while closing ahead of "bye". stopped_
    // is set before quit_ runs, so that lines still arriving are dropped.
    endHall();
    sink_(JsonLine("bye"));
    stopped_ = true;
    quit_();
}

void BotClient::endHall() {
    // With no hall open these calls do nothing, so quitting before a login and destruction after a
    // quit both work.
    rooms_.clear();
    roomPasswords_.clear();
    hall_.reset();
    hallView_.reset();
    hallLink_.reset();
}

// The pointer is borrowed and valid only until the room leaves rooms_; null means the room is not
// open.
BotRoom* BotClient::room(std::int32_t roomId) {
    const auto it = rooms_.find(roomId);
    return it == rooms_.end() ? nullptr : it->second.get();
}

void BotClient::error(std::string_view message) {
    sink_(JsonLine("error").field("message", message));
}

}  // namespace kiv::bot
