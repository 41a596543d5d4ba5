/*
 * Runs the client's side of the hall: it finds a server, logs in, keeps the session alive and
 * enters rooms. Timers drive it all, and queueTick() feeds received records to dispatch(), which
 * calls one handler per command. Login goes from probe to probe answer to login answer; room entry
 * goes from a query to the hall to a request to the room server. After a lost link the same
 * handlers serve the reconnection, told apart by reconnecting_ and rejoining_. View calls may open
 * modal boxes that let other timers run, so state is often set before them.
 */
#include "session/HallSession.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <random>
#include <utility>

#include "foundation/TextUtils.h"
#include "foundation/TimerQueue.h"
#include "protocol/Commands.h"
#include "session/texts.h"
#include "transport/MessageEnvelope.h"

namespace kiv {
namespace {

constexpr std::uint32_t kQueueMs = 100;
// With kProbeRounds, probes go out 3, 6 and 9 seconds after start(), and the attempt is given up
// at 12 seconds.
constexpr std::uint32_t kProbeMs = 3000;
constexpr std::uint32_t kKeepAliveMs = 30000;
constexpr std::uint32_t kClosingMs = 1000;
constexpr int kProbeRounds = 3;
// Five minutes, the length of ten keep-alive periods, so a few lost answers do not end the
// session.
constexpr std::uint32_t kConnectionLostMs = 300000;
// A second click on a link within 500 ms is swallowed silently; one later than that but before
// kClickPauseMs gets a message instead.
constexpr std::uint32_t kDoubleClickMs = 500;
constexpr std::uint32_t kClickPauseMs = 3000;
constexpr std::string_view kRoomScheme = "kivroomid:";
constexpr int kRightManyRooms = 0;
constexpr int kRightHidden = 5;
constexpr std::int32_t kInstanceKeyRange = 10000000;
// The same result that roomQueryRefusal() words as not logged in; a rejoin answers it with a new
// login instead of a message.
constexpr std::int32_t kNotLoggedInResult = 3;

// Sorted; every code dispatch() acts on.
constexpr std::array kHandledCodes = {
    cmd::kHallProbeAnswer,     cmd::kKeepAliveAnswer,   cmd::kLoginAnswer,     cmd::kRestartOrder,
    cmd::kChangeProfileAnswer, cmd::kWhereIsRoomAnswer, cmd::kEnterRoomAnswer,
};
// mayShed() does a binary search, which needs this order. A command added to dispatch() must be
// added here too, or its records count as ones that may be dropped.
static_assert(std::ranges::is_sorted(kHandledCodes));

// A decimal number, 0 for anything else.
std::int32_t numberOr0(std::string_view text) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "12" gives 12, while "12a", " 12" and a number too large for
    // 32 bits give 0. A minus sign is accepted, so callers check the range.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string_view roomQueryRefusal(std::int32_t result) {
    switch (result) {
        case 1:
            return kRoomMissing;
        case 2:
            return kRoomServerClosed;
        case 3:
            return kNotLoggedIn;
        case 4:
            return kPopularRoomsOnly;
        default:
            // Empty for a code without wording; the callers decide whether to stay silent or to
            // use a general text.
            return {};
    }
}

}  // namespace

// hallServer_ is read from settings_ because the parameter has been moved from by then. Until a
// probe is answered it is the first configured server, or 0 when there is none.
HallSession::HallSession(EventLoop& loop, HallLink& link, HallView& view, HallSettings settings,
                         OwnUserRecord& user)
    : loop_(loop),
      link_(link),
      view_(view),
      settings_(std::move(settings)),
      user_(user),
      hallServer_(settings_.hallServers.empty() ? 0 : settings_.hallServers.front()),
      lastKeepAliveAnswer_(loop.tick()),
      backoff_(loop.tick()),
      queueTimer_(loop, [this] { queueTick(); }),
      probeTimer_(loop, [this] { probeTick(); }),
      keepAliveTimer_(loop, [this] { keepAliveTick(); }),
      closingTimer_(loop, [this] { closingTick(); }),
      reconnectTimer_(loop, [this] { reconnectTick(); }),
      watch_(loop, settings_.silenceMs,
             {.read = [this] { return link_.linkSignals(); },
              .probe =
                  [this] {
                      // The watch tests a silent link with an ordinary keep-alive, and not before
                      // a hall server has been found.
                      if (connected_) sendToHall(buildKeepAliveRequest(identity()));
                  },
              .interrupted = [this] { linkInterrupted(); }}) {
    // Receiving starts at once, while probing waits for start().
    queueTimer_.start(kQueueMs);
    keepAliveTimer_.start(kKeepAliveMs);
    closingTimer_.setSingleShot(true);
    reconnectTimer_.setSingleShot(true);
    setHallCaption();
    view_.showStatus(kStatusPreparing);
}

HallSession::~HallSession() {
    // Without a connection there is no session to end; a refused login and a lost link both clear
    // this flag.
    if (!connected_) return;
    sendToHall(buildLogoutRequest(identity(), instanceKey_));
}

void HallSession::start() {
    // The first probe leaves when the timer first fires, not right away.
    probeTimer_.start(kProbeMs);
}

std::vector<std::int32_t> HallSession::openRooms() const {
    std::vector<std::int32_t> ids;
    // The order is that of opening, so the oldest room comes first.
    for (const OpenRoom& room : openRooms_) ids.push_back(room.roomId);
    return ids;
}

// ---- Timers and dispatch ----

void HallSession::probeTick() {
    if (probeRounds_ >= kProbeRounds) {
        probeRounds_ = 0;
        // Stops the timers before the view reports the failure, so no tick starts anything new
        // while a box is open.
        stopForLogin();
        view_.loginFailed(kConnectTimeout, false);
        return;
    }
    if (!connected_) {
        const HallRecord probe = buildProbeRequest(identity());
        // Every configured server is asked, and the first to answer becomes the hall server.
        for (const std::uint32_t server : settings_.hallServers) {
            link_.send(probe, server, settings_.portHall);
        }
        view_.showStatus(kStatusProbing);
    }
    ++probeRounds_;
}

void HallSession::queueTick() {
    // Stopped while it runs, so that a modal box inside a handler holds the queue back; a
    // modal box spends the budget too, so the tick ends when it closes.
    queueTimer_.stop();
    const Tick began = loop_.tick();
    do {
        // At least one record is taken per tick if one is waiting, and more follow until the time
        // budget is spent.
        auto inbound = link_.takeRecord();
        if (!inbound) break;
        dispatch(std::move(*inbound));
    } while (!forcedClose_ && ticksSince(loop_.tick(), began) < kDispatchBudgetMs);
    // A handler may have ended the session, for example on a refused login; restarting the timer
    // would undo its stop.
    if (!forcedClose_) queueTimer_.start();
}

bool HallSession::mayShed(std::span<const std::uint8_t> record) {
    // True for the records that dispatch() would ignore anyway, so losing them costs nothing.
    return !std::ranges::binary_search(kHandledCodes, recordCommand(record));
}

void HallSession::keepAliveTick() {
    // A guest has user id 0 and sends no keep-alives, so he is not judged by missing answers
    // either.
    if (!connected_ || user_.userId == 0) return;
    sendToHall(buildKeepAliveRequest(identity()));
    if (ticksSince(loop_.tick(), lastKeepAliveAnswer_) <= kConnectionLostMs) return;
    // Both timers stop before the message box, because timers can run while it is open and this
    // tick would report the loss again.
    queueTimer_.stop();
    keepAliveTimer_.stop();
    view_.showMessage(kCaptionNote, kConnectionLost);
    // Set before closeWindow() so that requestClose() agrees without asking the user.
    forcedClose_ = true;
    view_.closeWindow();
}

void HallSession::dispatch(HallLink::Inbound inbound) {
    // A view into the record that inbound owns; it is valid as long as this call lasts.
    const std::span<const std::uint8_t> record = inbound.record;
    switch (recordCommand(record)) {
        case cmd::kHallProbeAnswer:
            // Gets the whole Inbound, because the sender's address is needed and not just the
            // record.
            onProbeAnswer(inbound);
            break;
        case cmd::kKeepAliveAnswer:
            onKeepAliveAnswer(record);
            break;
        case cmd::kLoginAnswer:
            onLoginAnswer(record);
            break;
        case cmd::kRestartOrder:
            onRestartOrder(record);
            break;
        case cmd::kChangeProfileAnswer:
            view_.profileAnswered(readProfileAnswer(record));
            break;
        case cmd::kWhereIsRoomAnswer:
            onRoomQueryAnswer(record);
            break;
        case cmd::kEnterRoomAnswer:
            onEnterRoomAnswer(record);
            break;
        default:
            break;
    }
}

// ---- Probe, login, keep-alive ----

void HallSession::onProbeAnswer(HallLink::Inbound& inbound) {
    // Later answers, from slower servers or repeated probes, must not move the session to another
    // server.
    if (connected_) return;
    // Writes the sender's address into the record, where readProbeAnswer() picks it up below; the
    // order matters.
    stampProbeSource(inbound.record, inbound.sourceAddress, inbound.sourcePort);
    view_.showStatus(kStatusProbeAnswered);
    probeTimer_.stop();
    // Means that a hall server has been found, not that the login was accepted.
    connected_ = true;
    hallServer_ = readProbeAnswer(inbound.record).sourceAddress;
    login();
}

void HallSession::login() {
    // The login that restores a lost session keeps its key: the server knows it for the same
    // client and leaves its rooms as they are.
    if (!reconnecting_ || instanceKey_ == 0) {
        std::minstd_rand random(loop_.tick());
        std::uniform_int_distribution<std::int32_t> below(0, kInstanceKeyRange - 1);
        // The clock plus a random number from 0 to 9999999: at tick 5000 a draw of 1234567 gives
        // 1239567. A sum beyond the signed range wraps, so the key can be negative.
        instanceKey_ = static_cast<std::int32_t>(loop_.tick() + static_cast<Tick>(below(random)));
    }
    sendToHall(
        buildLoginRequest({user_.userId, instanceKey_, user_.passwordDigest, settings_.hallUrlId}));
}

void HallSession::onLoginAnswer(std::span<const std::uint8_t> record) {
    view_.showStatus(kStatusLoginAnswered);
    LoginAnswer answer = readLoginAnswer(record);
    answer.nickname = stripAngleBrackets(answer.nickname);
    answer.refusal = stripAngleBrackets(answer.refusal);
    // An empty refusal means that the login was accepted.
    if (!answer.refusal.empty()) {
        // Refused: no session to log out of.
        connected_ = false;
        // Holds for a reconnection as well: a server that refuses the login ends the attempts.
        stopForLogin();
        view_.loginFailed(trimBlanks(answer.refusal), true);
        return;
    }
    answer.roomPicturePrefix = std::string(trimBlanks(answer.roomPicturePrefix));
    // Skipped on a reconnection, where the view hears reconnected() instead. It runs before user_
    // takes over the answer.
    if (!reconnecting_) view_.loggedIn(answer);
    // The server's id replaces the one sent; the caption, the page address and later requests use
    // it.
    user_.userId = answer.userId;
    user_.nickname = answer.nickname;
    user_.value101 = answer.value314;
    user_.value103 = answer.value316;
    user_.value107 = answer.value318;
    user_.value111 = answer.value322;
    user_.userType = answer.userType;
    user_.memberLevel = answer.memberLevel;
    user_.rights = answer.rights;
    user_.sessionKey = answer.sessionKey;
    user_.sessionWord = answer.sessionWord;
    if (reconnecting_) {
        // Returns before the hall page is opened, so a restored session does not reload it or
        // change the caption.
        reconnectDone();
        return;
    }
    setHallCaption();
    view_.openHallPage(hallPageAddress(answer.hallPage));
    // Guests send no keep-alives: their hall link is silent by design.
    if (user_.userId != 0) watch_.rearm();
}

std::string HallSession::hallPageAddress(std::string_view page) const {
    // The names UserID and password are those the web side reads. For user 123 without the hidden
    // right the query begins "?UserID=123" and ends "&IsHide=0".
    return std::string(trimBlanks(page)) + "?UserID=" + std::to_string(user_.userId) +
           "&password=" + user_.passwordDigest +
           "&IsHide=" + (user_.hasRight(kRightHidden) ? "1" : "0");
}

void HallSession::stopForLogin() {
    // Also keeps queueTick() from restarting its timer and lets the window close without a
    // question.
    forcedClose_ = true;
    reconnectTimer_.stop();
    watch_.stop();
    probeTimer_.stop();
    queueTimer_.stop();
    keepAliveTimer_.stop();
}

void HallSession::onKeepAliveAnswer(std::span<const std::uint8_t> record) {
    const KeepAliveAnswer answer = readKeepAliveAnswer(record);
    // identity() puts these into later requests, so a renewed key takes effect from the next one
    // on.
    user_.sessionKey = answer.sessionKey;
    user_.sessionWord = answer.sessionWord;
    lastKeepAliveAnswer_ = loop_.tick();
}

void HallSession::onRestartOrder(std::span<const std::uint8_t> record) {
    // An order that names another user is ignored.
    if (readRestartOrder(record) != user_.userId) return;
    // Has to come before closeWindow(), or requestClose() could ask the user or refuse.
    forcedClose_ = true;
    view_.closeWindow();
    view_.restartProgram();
}

// ---- Entering rooms ----

bool HallSession::navigate(std::string_view address) {
    // False leaves the address to the caller; true means it was a room link, even one too
    // malformed to act on.
    if (!address.starts_with(kRoomScheme)) return false;
    const std::string_view rest = address.substr(kRoomScheme.size());
    const auto comma = rest.find(',');
    if (comma == std::string_view::npos) return true;
    // In "kivroomid:1001,1" the room is 1001 and the flag 1.
    const std::int32_t roomId = numberOr0(rest.substr(0, comma));
    // Kept for later requests: sendEnterRoom() uses the flag of the latest link, for a rejoin as
    // well.
    hideFlag_ = static_cast<std::uint8_t>(numberOr0(rest.substr(comma + 1)));
    if (roomId <= 0) return true;
    if (clickTooSoon(kDoubleClickMs)) {
        // A swallowed click restarts the pause: after clicks at 0 and 400 ms, the next entry is
        // possible from 3400 ms on.
        lastClick_ = loop_.tick();
        return true;
    }
    enterRoom(roomId);
    return true;
}

bool HallSession::clickTooSoon(std::uint32_t ms) const {
    // False before the first click, when there is no time to compare with.
    return lastClick_ && ticksSince(loop_.tick(), *lastClick_) <= ms;
}

void HallSession::enterRoom(std::int32_t roomId) {
    if (lastClick_ && ticksSince(loop_.tick(), *lastClick_) < kClickPauseMs) {
        view_.showMessage(kCaptionEnterRoom, kEnteringTooFast);
        return;
    }
    // Noted before any question is asked, so the pause counts from the click and not from the
    // answer.
    lastClick_ = loop_.tick();
    const auto open = std::find_if(openRooms_.begin(), openRooms_.end(),
                                   [&](const OpenRoom& room) { return room.roomId == roomId; });
    if (open != openRooms_.end()) {
        // A room that is already open is brought to the front without asking the server.
        showOpenRoom(roomId);
        return;
    }
    const bool oneRoomOnly = !user_.hasRight(kRightManyRooms);
    // The open room goes only once the new one has let us in: a refused entry keeps it.
    closeFirstOnEntry_ = false;
    if (!openRooms_.empty() && (oneRoomOnly || openRooms_.size() >= kMaxOpenRooms)) {
        // Declining leaves everything as it was, and no query is sent.
        if (!view_.confirm(kCaptionEnterRoom, kAskCloseOpenRoom)) return;
        closeFirstOnEntry_ = true;
    }
    // Lets the next acceptance through; onRoomAccepted() sets it again, so a repeated answer does
    // not open the room twice.
    preparedRoomStarted_ = false;
    sendToHall(buildRoomQuery(identity(), roomId));
    view_.showStatus(kStatusRoomQuery);
}

void HallSession::onRoomQueryAnswer(std::span<const std::uint8_t> record) {
    view_.showStatus(kStatusRoomQueryAnswered);
    const RoomQueryAnswer answer = readRoomQueryAnswer(record);
    // A rejoin uses the same query, so its answer has to be picked out before the rules for a
    // click apply.
    if (onRejoinQueryAnswer(answer)) return;
    if (answer.result != 0) {
        const std::string_view refusal = roomQueryRefusal(answer.result);
        // A result without wording ends the attempt with no message.
        if (!refusal.empty()) view_.showMessage(kCaptionNote, refusal);
        view_.hideStatus();
        return;
    }
    if (answer.networkLine < 1 || answer.networkLine > 3) return;
    // The room server is reached at the hall server's address; the line decides just the port.
    roomServer_ = hallServer_;
    roomPort_ = settings_.roomPorts[static_cast<std::size_t>(answer.networkLine - 1)];
    // The first try carries no password; if the room needs one, the refusal makes the view ask for
    // it.
    sendEnterRoom(answer.roomId, {});
}

void HallSession::sendEnterRoom(std::int32_t roomId, std::string_view roomPassword) {
    EnterRoomRequest request;
    request.userId = user_.userId;
    request.nickname = user_.nickname;
    request.roomId = roomId;
    request.passwordDigest = user_.passwordDigest;
    request.roomPassword = std::string(roomPassword);
    request.hasVideoDevice = settings_.hasVideoDevice;
    request.hideFlag = hideFlag_;
    view_.showStatus(kStatusEnterRoom);
    // Goes straight to the room server and not through sendToHall().
    link_.send(buildEnterRoomRequest(request), roomServer_, roomPort_);
}

void HallSession::sendRoomPassword(std::int32_t roomId, std::string_view password) {
    // Remembered so that the answer can be read as a verdict on this password, and so that the
    // password can be kept if it was right.
    passwordTriedRoom_ = roomId;
    triedPassword_ = std::string(password);
    sendEnterRoom(roomId, password);
}

void HallSession::onEnterRoomAnswer(std::span<const std::uint8_t> record) {
    const EnterRoomAnswer answer = readEnterRoomAnswer(record);
    if (onRejoinEnterAnswer(answer)) return;
    // Cleared by the first answer outside a rejoin, so a later one is not blamed on this password.
    // With no try pending the comparison is false.
    const bool passwordTried = std::exchange(passwordTriedRoom_, std::nullopt) == answer.roomId;
    if (answer.refusal.empty()) {
        onRoomAccepted(answer, passwordTried);
        return;
    }
    closeFirstOnEntry_ = false;
    if (answer.refusal == kRefusalRoomPassword) {
        // Asked again without a word, the user cannot tell a wrong password from a lost one.
        if (passwordTried) view_.showMessage(kCaptionNote, kRoomPasswordWrong);
        view_.askRoomPassword(answer.roomId);
    } else if (answer.refusal == kRefusalLevel) {
        view_.showUpgradeNotice(answer.roomId);
    } else {
        view_.showMessage(kCaptionNote, answer.refusal);
    }
    view_.hideStatus();
}

void HallSession::onRoomAccepted(const EnterRoomAnswer& answer, bool passwordTried) {
    // Drops a repeated acceptance of an entry already carried out.
    if (preparedRoomStarted_) return;
    preparedRoomStarted_ = true;
    view_.showStatus(kStatusRoomStarting);
    const bool known = std::any_of(openRooms_.begin(), openRooms_.end(), [&](const OpenRoom& room) {
        return room.roomId == answer.roomId;
    });
    // The user agreed to this when he clicked; index 0 is the room that has been open longest. An
    // answer for a room already open closes nothing.
    if (!known && std::exchange(closeFirstOnEntry_, false) && !openRooms_.empty()) closeRoomAt(0);
    if (!known) openRooms_.push_back({answer.roomId, answer.room.name, {}});
    // Kept for a silent rejoin after a lost link. findOpen() cannot return null here, because the
    // room is in the list by now.
    findOpen(answer.roomId)->password = passwordTried ? triedPassword_ : std::string();
    view_.openRoom({answer, roomServer_, roomPort_, openRooms()});
    // The tabs are updated before showRoom(), so the new room has its tab when it comes to the
    // front.
    publishTabs();
    roomOnShow_ = answer.roomId;
    view_.showRoom(answer.roomId);
    setRoomCaption(answer.roomId);
    view_.hideStatus();
}

// ---- Open rooms ----

void HallSession::showOpenRoom(std::int32_t roomId) {
    roomOnShow_ = roomId;
    view_.showRoom(roomId);
    setRoomCaption(roomId);
}

void HallSession::selectRoom(std::int32_t roomId) {
    const bool open = std::any_of(openRooms_.begin(), openRooms_.end(),
                                  [&](const OpenRoom& room) { return room.roomId == roomId; });
    // An id that is not open is ignored.
    if (open) showOpenRoom(roomId);
}

void HallSession::showHall() {
    roomOnShow_.reset();
    setHallCaption();
}

void HallSession::roomClosing(std::int32_t roomId) {
    const auto it = std::find_if(openRooms_.begin(), openRooms_.end(),
                                 [&](const OpenRoom& room) { return room.roomId == roomId; });
    if (it == openRooms_.end()) return;
    closingIndex_ = static_cast<std::size_t>(it - openRooms_.begin());
    // Until closingTick() has run, requestClose() refuses to close the window.
    ready_ = false;
    closingTimer_.start(kClosingMs);
}

void HallSession::closingTick() {
    if (!closingIndex_) return;
    const std::size_t index = *closingIndex_;
    // Cleared before the work, so a closing requested by a view call below is not wiped out
    // afterwards.
    closingIndex_.reset();
    ready_ = true;
    // The list may have become shorter during the delay.
    if (index >= openRooms_.size()) return;
    view_.showStatus(kStatusClosingRoom);
    closeRoomAt(index);
    view_.hideStatus();
    if (closingNotice_.empty()) return;
    // The notice is cleared once the user confirms it; otherwise it comes up again at the next
    // closing.
    if (view_.confirm(kCaptionNote, closingNotice_)) closingNotice_.clear();
}

void HallSession::closeRoomAt(std::size_t index) {
    // Copied first, because the entry is gone after the erase. The index must be within the list.
    const std::int32_t roomId = openRooms_[index].roomId;
    // Otherwise the reconnection would try to enter a room that the user no longer has.
    forgetInterrupted(roomId);
    openRooms_.erase(openRooms_.begin() + static_cast<std::ptrdiff_t>(index));
    publishTabs();
    view_.closeRoom(roomId);
    if (roomOnShow_ == roomId) roomOnShow_.reset();
    if (openRooms_.empty()) {
        setHallCaption();
        return;
    }
    // The room opened last among the remaining ones comes to the front.
    showOpenRoom(openRooms_.back().roomId);
}

void HallSession::publishTabs() {
    std::vector<std::string> names;
    // The view gets the complete list each time, in the order of openRooms_, so the tabs follow
    // it.
    for (const OpenRoom& room : openRooms_) names.push_back(room.name);
    view_.setRoomTabs(names);
}

bool HallSession::requestClose() {
    if (forcedClose_) return true;
    if (!ready_) return false;
    if (roomOnShow_) {
        // With a room on show, closing the window closes that room instead; the question about
        // quitting comes once the hall is on show.
        roomClosing(*roomOnShow_);
        roomOnShow_.reset();
        setHallCaption();
        return false;
    }
    const std::string question =
        std::string(kAskQuitOpen) + settings_.applicationTitle + std::string(kAskQuitClose);
    return view_.confirm(kCaptionQuit, question);
}

// ---- Lost server and reconnection ----

void HallSession::linkInterrupted() {
    // Further reports during a reconnection are ignored, so they do not restart the back-off.
    if (reconnecting_ || forcedClose_) return;
    reconnecting_ = true;
    // Lets onProbeAnswer() accept an answer again.
    connected_ = false;
    // The pending rejoin is dropped, but its room stays in interruptedRooms_ and is tried again
    // after the login.
    rejoining_.reset();
    view_.connectionInterrupted();
    view_.showStatus(kStatusReconnecting);
    backoff_.reset();
    scheduleReconnect();
}

void HallSession::scheduleReconnect() {
    // The delay comes from the back-off, so each unanswered attempt is followed by the next one it
    // sets.
    reconnectTimer_.start(backoff_.next());
}

// Each attempt does the next step that is missing: find a hall server, log in again, or enter
// the next lost room; the following attempt, later by the back-off, repeats a step that got
// no answer.
void HallSession::reconnectTick() {
    if (reconnecting_) {
        // Connected while still reconnecting means that a server answered the probe but the login
        // has had no answer yet.
        if (connected_) {
            login();
        } else {
            probeHallServers();
        }
        scheduleReconnect();
        return;
    }
    // The last rejoin got no answer in time; clearing it lets rejoinNext() send the query again.
    rejoining_.reset();
    if (interruptedRooms_.empty()) {
        backoff_.reset();
        return;
    }
    rejoinNext();
    scheduleReconnect();
}

void HallSession::probeHallServers() {
    const HallRecord probe = buildProbeRequest(identity());
    for (const std::uint32_t server : settings_.hallServers) {
        link_.send(probe, server, settings_.portHall);
    }
    // The server last used may have given an address that is not in the settings; it is asked as
    // well, since it is the one that may still know the session.
    if (std::ranges::find(settings_.hallServers, hallServer_) == settings_.hallServers.end()) {
        link_.send(probe, hallServer_, settings_.portHall);
    }
}

void HallSession::reconnectDone() {
    reconnecting_ = false;
    // Without this the length of the outage would count as missing answers, and keepAliveTick()
    // could close the window right after the recovery.
    lastKeepAliveAnswer_ = loop_.tick();
    watch_.rearm();
    view_.hideStatus();
    view_.reconnected();
    backoff_.reset();
    reconnectTimer_.stop();
    if (interruptedRooms_.empty()) return;
    // The first lost room is asked for at once; the timer set next covers a lost answer.
    rejoinNext();
    scheduleReconnect();
}

void HallSession::roomInterrupted(std::int32_t roomId) {
    // A room that is no longer open has nothing to restore.
    if (findOpen(roomId) == nullptr || forcedClose_) return;
    // A room reported twice is queued once.
    if (std::ranges::find(interruptedRooms_, roomId) == interruptedRooms_.end()) {
        interruptedRooms_.push_back(roomId);
    }
    // While the hall itself reconnects, the rooms follow its login.
    if (reconnecting_ || reconnectTimer_.isActive()) return;
    scheduleReconnect();
}

void HallSession::roomBack(std::int32_t roomId) {
    forgetInterrupted(roomId);
}

void HallSession::forgetInterrupted(std::int32_t roomId) {
    std::erase(interruptedRooms_, roomId);
    // Frees the single rejoin slot if this room held it, so that the next room can be asked for.
    if (rejoining_ == roomId) rejoining_.reset();
}

HallSession::OpenRoom* HallSession::findOpen(std::int32_t roomId) {
    const auto it = std::find_if(openRooms_.begin(), openRooms_.end(),
                                 [&](const OpenRoom& room) { return room.roomId == roomId; });
    // Points into openRooms_, so it is valid until a room is added or removed.
    return it == openRooms_.end() ? nullptr : &*it;
}

// One room at a time, through the same query and entry as a click on its link.
void HallSession::rejoinNext() {
    // One query may be pending at a time, because the answers share roomServer_ and roomPort_.
    if (rejoining_ || !connected_) return;
    if (interruptedRooms_.empty()) {
        backoff_.reset();
        reconnectTimer_.stop();
        return;
    }
    // The room stays in the list until it is entered, refused or closed, so a lost answer does not
    // lose the room.
    rejoining_ = interruptedRooms_.front();
    sendToHall(buildRoomQuery(identity(), *rejoining_));
}

bool HallSession::onRejoinQueryAnswer(const RoomQueryAnswer& answer) {
    // False hands the answer back to the ordinary path for a clicked room.
    if (!rejoining_ || answer.roomId != *rejoining_) return false;
    if (answer.result == kNotLoggedInResult) {
        // The server forgot the hall session too: the login comes first.
        rejoining_.reset();
        linkInterrupted();
        return true;
    }
    // An unusable network line counts as a refusal here, worded as a missing room.
    if (answer.result != 0 || answer.networkLine < 1 || answer.networkLine > 3) {
        const std::string_view refusal = roomQueryRefusal(answer.result);
        rejoinRefused(answer.roomId, refusal.empty() ? kRoomMissing : refusal);
        return true;
    }
    roomServer_ = hallServer_;
    roomPort_ = settings_.roomPorts[static_cast<std::size_t>(answer.networkLine - 1)];
    const OpenRoom* room = findOpen(answer.roomId);
    // Sends the password that worked before, so the user is not asked again; it is empty for a
    // room entered without one.
    sendEnterRoom(answer.roomId, room != nullptr ? room->password : std::string());
    return true;
}

bool HallSession::onRejoinEnterAnswer(const EnterRoomAnswer& answer) {
    if (!rejoining_ || answer.roomId != *rejoining_) return false;
    view_.hideStatus();
    if (!answer.refusal.empty()) {
        rejoinRefused(answer.roomId, answer.refusal);
        return true;
    }
    // Taken off the list first, so that rejoinNext() below moves on to another room.
    forgetInterrupted(answer.roomId);
    view_.rejoinRoom({answer, roomServer_, roomPort_, openRooms()});
    rejoinNext();
    return true;
}

void HallSession::rejoinRefused(std::int32_t roomId, std::string_view why) {
    forgetInterrupted(roomId);
    const OpenRoom* room = findOpen(roomId);
    if (room == nullptr) return;
    // Composed before closeRoomAt(), which erases the entry that room points to.
    const std::string text = std::string(kRejoinRefusedOpen) + room->name +
                             std::string(kRejoinRefusedClose) + std::string(why);
    // Pointer minus start of the array gives the index, since the rooms lie in one vector.
    closeRoomAt(static_cast<std::size_t>(room - openRooms_.data()));
    view_.showMessage(kCaptionNote, text);
    // One refused room does not hold up the others.
    rejoinNext();
}

// ---- Helpers ----

void HallSession::setHallCaption() {
    // User id 0 stands for a guest and is shown as a word instead of a number.
    const std::string who =
        user_.userId == 0 ? std::string(kHallCaptionGuest) : std::to_string(user_.userId);
    view_.setCaption(std::string(kHallCaptionOpen) + who + ")");
}

void HallSession::setRoomCaption(std::int32_t roomId) {
    view_.setCaption(settings_.applicationTitle + std::string(kRoomCaptionRoom) +
                     std::to_string(roomId) + std::string(kRoomCaptionUser) +
                     std::to_string(user_.userId));
}

SessionIdentity HallSession::identity() const {
    // Built anew for each request, so it carries the session key and word from the latest answer.
    SessionIdentity identity;
    identity.userId = user_.userId;
    identity.entryKey = user_.entryKey;
    identity.sessionKey = user_.sessionKey;
    identity.sessionWord = user_.sessionWord;
    return identity;
}

void HallSession::sendProfileChange(const ProfileRequest& request) {
    sendToHall(buildProfileRequest(request));
}

void HallSession::sendToHall(std::span<const std::uint8_t> record) {
    // hallServer_ is the server that last answered a probe, so after a reconnection to another one
    // all hall requests follow it.
    link_.send(record, hallServer_, settings_.portHall);
}

}  // namespace kiv
