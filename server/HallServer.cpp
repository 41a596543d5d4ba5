/*
 * Answers the requests clients send to the hall port and keeps their sessions. The endpoint passes
 * each record to its handler on the loop thread; handlers that need password hashing give a job to
 * the workers and continue in a finish method, which looks the account up again because it may
 * have changed meanwhile. Requests made inside a session go through checkSession, which also marks
 * the sender's address as proven. Proven addresses skip the small answer buckets and the queue
 * reserve that hold back new ones. setPointers has to come before start, and whoever needs to
 * follow sessions sets the two callbacks.
 */
#include "server/HallServer.h"

#include <arpa/inet.h>

#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "server/PasswordVerifier.h"
#include "server/ServerLog.h"
#include "server/texts.h"

namespace kiv {
namespace {

constexpr std::int16_t kGuestUserType = 1;
constexpr std::int32_t kRegisterRefused = 1;
constexpr std::int32_t kProfileRefused = 1;

// These values go to the client as the result of a room query, so their numbers are part of the
// protocol.
enum RoomQueryResult : std::int32_t { kFound = 0, kNoRoom = 1, kRoomClosed = 2, kNotLoggedIn = 3 };

// The fields are matched by position, so this order must follow the member order of UserProfile.
// The password digest is left out and goes to the account store separately.
UserProfile profileOf(const RegistrationRecord& r) {
    return UserProfile{r.nickname,  r.headIndex, r.sex,   r.age, r.country,     r.province,
                       r.telephone, r.mobile,    r.email, r.qq,  r.introduction};
}

}  // namespace

std::string endpointText(std::uint32_t address, std::uint16_t port) {
    // INET_ADDRSTRLEN has room for the longest dotted IPv4 address and its terminating zero.
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address, text, sizeof text);
    return std::string(text) + ":" + std::to_string(port);
}

HallServer::HallServer(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget,
                       Accounts& accounts, Rooms& rooms, PasswordWorkers& workers,
                       LoginThrottle& throttle)
    : loop_(loop),
      budget_(budget),
      accounts_(accounts),
      rooms_(rooms),
      workers_(workers),
      throttle_(throttle),
      endpoint_(loop, cipher, budget),
      sweepTimer_(loop, [this] { sweep(); }) {
    // Binds a member function to this server, so that the routes below can name plain methods. The
    // handlers keep `this`, so the server must stay at its address while the endpoint can call
    // them.
    const auto to = [this](void (HallServer::*handler)(const Inbound&)) {
        return [this, handler](const Inbound& in) { (this->*handler)(in); };
    };
    // Each route pairs a command with the record size its reader expects; a new request needs its
    // own line here and a handler that reads the same layout.
    endpoint_.route(cmd::kRegister, register_request::kBytes, to(&HallServer::onRegister));
    endpoint_.route(cmd::kHallProbe, probe_request::kBytes, to(&HallServer::onProbe));
    endpoint_.route(cmd::kLogin, login_request::kBytes, to(&HallServer::onLogin));
    endpoint_.route(cmd::kLogout, logout_request::kBytes, to(&HallServer::onLogout));
    endpoint_.route(cmd::kKeepAlive, keep_alive_request::kBytes, to(&HallServer::onKeepAlive));
    endpoint_.route(cmd::kChangeProfile, profile_request::kBytes, to(&HallServer::onProfileChange));
    endpoint_.route(cmd::kWhereIsRoom, room_query::kBytes, to(&HallServer::onRoomQuery));
    sweepTimer_.setInterval(kSweepIntervalMs);
}

namespace {

// What the answer budget charges at most for a record: sealing pads and frames it, and every
// send the reliable layer may make of it counts.
std::size_t answerCost(std::size_t recordBytes) {
    constexpr std::size_t kFramingBytes = 64;
    // A record of 100 bytes is charged as 164 times kMaxSends, the worst case in which every
    // permitted send is used.
    return (recordBytes + kFramingBytes) * static_cast<std::size_t>(TPackUdp::kMaxSends);
}

}  // namespace

void HallServer::setPointers(HallPointers pointers) {
    pointers_ = std::move(pointers);
    // The three pointer texts are the parts of the login answer set by the operator, so a trial
    // answer is built with them and its real size measured. Changing a pointer text later has to
    // go through here again, or the budget keeps the old size.
    LoginAnswer widest;
    widest.hallPage = pointers_.hallPage;
    widest.roomPicturePrefix = pointers_.roomPicturePrefix;
    widest.wordFilter = pointers_.wordFilter;
    budget_.admitAtLeast(answerCost(buildLoginAnswer(widest).size()));
}

// An answer that the bucket cannot cover is dropped silently, although the session is already
// open. A client that repeats its login from the same address and port with the same instance key
// then resumes that session.
void HallServer::replyLoginAnswer(const Inbound& in, const HallRecord& answer) {
    // A new client cannot prove its address before it has a session: the answer that opens
    // one is lent from the address's slowly refilling bucket, never paid out of what the
    // address sent, which a burst of forged logins would soon have earned.
    if (budget_.lend(in.address, answerCost(answer.size()), loop_.tick()))
        endpoint_.reply(in, answer);
}

void HallServer::replyRegistration(const Inbound& in, const HallRecord& answer) {
    // A proven address is tested first, so its answers take nothing from the bucket.
    if (budget_.proven(in.address) ||
        registrationAnswers_.lend(in.address, answerCost(answer.size()), loop_.tick()))
        endpoint_.send(in.address, in.port, answer);
}

void HallServer::start(std::uint32_t localAddress, std::uint16_t port) {
    endpoint_.start(localAddress, port);
    sweepTimer_.start();
}

void HallServer::stop() {
    // The reverse of start: the timer stops before the endpoint, so no sweep begins once the port
    // is closed.
    sweepTimer_.stop();
    endpoint_.stop();
}

bool HallServer::orderRestart(std::int32_t userId) {
    const HallSessionRecord* session = sessions_.find(userId);
    if (session == nullptr) return false;
    // The order goes to the address and port stored in the session. True means that it was handed
    // to the endpoint, not that the client obeyed.
    endpoint_.send(session->address, session->port, buildRestartOrder(userId));
    logEvent("restart order sent to user " + std::to_string(userId));
    return true;
}

void HallServer::onRegister(const Inbound& in) {
    const Tick now = loop_.tick();
    // The client registers before it has any session, so a new address cannot have proven
    // itself: it registers a few times an hour, answered out of a bucket of its own.
    if (registrations_.blocked(in.address, now)) {
        replyRegistration(in, buildRegisterAnswer({0, kRegisterRefused}));
        return;
    }
    RegistrationRecord registration = readRegisterRequest(in.record);
    // A malformed digest is refused before the attempt is recorded, so it does not use up the
    // address's registrations.
    if (!isPasswordDigest(registration.passwordDigest)) {
        replyRegistration(in, buildRegisterAnswer({0, kRegisterRefused}));
        return;
    }
    // Recorded before the hashing, so an attempt counts even if the queue is full or the account
    // store refuses it later.
    registrations_.record(in.address, now);
    // The job needs the digest on its own, because the registration is moved into the capture list
    // below and its string can no longer be read from here.
    const std::string digest = registration.passwordDigest;
    // The outer function hashes from its own copies only; the function it returns is the one that
    // touches the server's state. `in` is captured by value because the handler has returned by
    // the time either runs. The iteration count is read here for the same reason: the job must not
    // reach into the accounts.
    const bool queued = workers_.submit(
        [this, in, registration = std::move(registration), digest,
         iterations = accounts_.verifierIterations()]() -> PasswordWorkers::Finish {
            std::string verifier = makePasswordVerifier(digest, iterations);
            return [this, in, registration, verifier = std::move(verifier)] {
                finishRegistration(in, registration, verifier);
            };
        },
        reserveFor(in.address));
    // submit returns false when the job was not taken, and then no finish function will answer, so
    // the refusal is sent here.
    if (!queued) replyRegistration(in, buildRegisterAnswer({0, kRegisterRefused}));
}

void HallServer::finishRegistration(const Inbound& in, const RegistrationRecord& registration,
                                    const std::string& verifier) {
    const auto id =
        accounts_.create(profileOf(registration), registration.passwordDigest, verifier);
    // The store has the last word on a registration; an empty result means that no account was
    // made, and the client gets id 0 with the refusal code.
    if (!id) {
        logEvent("registration refused from " + endpointText(in.address, in.port));
        replyRegistration(in, buildRegisterAnswer({0, kRegisterRefused}));
        return;
    }
    logEvent("registered user " + std::to_string(*id) + " from " +
             endpointText(in.address, in.port));
    replyRegistration(in, buildRegisterAnswer({*id, 0}));
}

void HallServer::onProbe(const Inbound& in) {
    // The answer is built first because its size sets the price asked of the probe bucket.
    const HallRecord answer = buildProbeAnswer();
    if (budget_.proven(in.address) ||
        probes_.lend(in.address, answerCost(answer.size()), loop_.tick()))
        endpoint_.send(in.address, in.port, answer);
}

std::size_t HallServer::reserveFor(std::uint32_t address) const {
    // With a queue limit of 100, an unproven address must leave 50 places free and a proven one
    // none.
    return budget_.proven(address) ? 0 : workers_.queueLimit() / 2;
}

// The cheap checks come first: guests need no password, then the throttle, then the account
// lookup, and only a login that passes them costs a hashing job.
void HallServer::onLogin(const Inbound& in) {
    const LoginRequest request = readLoginRequest(in.record);
    if (request.userId == 0) {
        loginGuest(in, request.instanceKey);
        return;
    }
    if (throttle_.blocked(request.userId, in.address, budget_.proven(in.address), loop_.tick())) {
        // Sent without refuseLogin, so a login turned away by the throttle is not counted as one
        // more failure.
        replyRefusal(in, request.userId, kLoginTooManyFailures);
        return;
    }
    auto verifier = accounts_.passwordVerifier(request.userId);
    if (!verifier) {
        refuseLogin(in, request.userId, kLoginUnknownUser);
        return;
    }
    const bool queued = workers_.submit(
        [this, in, request, verifier = std::move(*verifier)]() -> PasswordWorkers::Finish {
            const bool matched = checkPasswordVerifier(verifier, request.passwordDigest);
            return [this, in, request, matched] { finishLogin(in, request, matched); };
        },
        reserveFor(in.address));
    // A full queue says nothing about the password, so this refusal does not count as a failure
    // either.
    if (!queued) replyRefusal(in, request.userId, kLoginBusy);
}

void HallServer::finishLogin(const Inbound& in, const LoginRequest& request, bool matched) {
    const auto user = accounts_.find(request.userId);
    if (!user) {
        refuseLogin(in, request.userId, kLoginUnknownUser);
        return;
    }
    // The password is judged before the blocked flag, so only someone who knows the password
    // learns that the account is blocked.
    if (!matched) {
        refuseLogin(in, request.userId, kLoginWrongPassword);
        return;
    }
    if (user->blocked) {
        refuseLogin(in, request.userId, kLoginBlockedUser);
        return;
    }
    const HallSessionRecord* earlier = sessions_.find(user->id);
    // The same client logging in again after a lost connection, from the same link with the
    // instance key of its first login: its rooms stay as they are.
    const bool resumed = earlier != nullptr && earlier->instanceKey == request.instanceKey &&
                         earlier->address == in.address && earlier->port == in.port;
    // The order matters: OnSessionReplaced runs while the earlier session still exists, endSession
    // then closes it and calls OnSessionEnded, and only then is the new one opened. Opened sooner,
    // the new session would be the one that endSession finds and closes. Do not use `earlier`
    // after this block.
    if (earlier != nullptr && !resumed) {
        if (OnSessionReplaced) OnSessionReplaced(user->id);
        endSession(user->id, "replaced by a new login");
    }
    // The digest is kept with the session; finishProfileChange replaces it when the password
    // changes.
    const HallSessionRecord& session = sessions_.open(
        user->id, in.address, in.port, request.instanceKey, loop_.tick(), request.passwordDigest);
    LoginAnswer answer;
    answer.userId = user->id;
    answer.sessionKey = session.sessionKey;
    answer.sessionWord = session.sessionWord;
    answer.loginKey = session.loginKey;
    answer.hallPage = pointers_.hallPage;
    answer.roomPicturePrefix = pointers_.roomPicturePrefix;
    answer.nickname = user->profile.nickname;
    answer.userType = static_cast<std::int16_t>(user->standing.userType);
    answer.memberLevel = static_cast<std::int16_t>(user->standing.memberLevel);
    answer.rights = static_cast<std::int32_t>(user->standing.rights);
    answer.wordFilter = pointers_.wordFilter;
    logEvent("login of user " + std::to_string(user->id) + " from " +
             endpointText(in.address, in.port));
    replyLoginAnswer(in, buildLoginAnswer(answer));
}

// Guests share user id 0 and are told apart by address and port, so the limit is asked per address
// and no digest is stored. An unset rights or level field keeps the default of LoginAnswer.
void HallServer::loginGuest(const Inbound& in, std::int32_t instanceKey) {
    if (!sessions_.guestRoomAt(in.address)) {
        replyRefusal(in, 0, kLoginTooManyGuests);
        return;
    }
    const HallSessionRecord& session =
        sessions_.open(0, in.address, in.port, instanceKey, loop_.tick());
    LoginAnswer answer;
    answer.sessionKey = session.sessionKey;
    answer.sessionWord = session.sessionWord;
    answer.loginKey = session.loginKey;
    answer.hallPage = pointers_.hallPage;
    answer.roomPicturePrefix = pointers_.roomPicturePrefix;
    answer.nickname = std::string(kGuestNickname);
    answer.userType = kGuestUserType;
    answer.wordFilter = pointers_.wordFilter;
    logEvent("guest login from " + endpointText(in.address, in.port));
    replyLoginAnswer(in, buildLoginAnswer(answer));
}

void HallServer::refuseLogin(const Inbound& in, std::int32_t userId, std::string_view refusal) {
    // The failure is recorded before the answer is sent, so it counts even when the refusal itself
    // is dropped for lack of budget.
    throttle_.failed(userId, in.address, budget_.proven(in.address), loop_.tick());
    logEvent("login of user " + std::to_string(userId) + " refused from " +
             endpointText(in.address, in.port));
    replyRefusal(in, userId, refusal);
}

void HallServer::replyRefusal(const Inbound& in, std::int32_t userId, std::string_view refusal) {
    LoginAnswer answer;
    answer.userId = userId;
    answer.refusal = std::string(refusal);
    HallRecord record = buildLoginAnswer(answer);
    // Nothing after the refusal text means anything to a refused client; the shorter answer
    // gives a forged sender less back. The client reads missing bytes as zero.
    record.resize(login_answer::kSessionKey);
    // A new address learns why it was refused out of a small bucket of its own, so that failures
    // forged in its name cannot spend what its next login answer needs.
    if (budget_.proven(in.address) ||
        refusals_.lend(in.address, answerCost(record.size()), loop_.tick()))
        endpoint_.send(in.address, in.port, record);
}

void HallServer::onLogout(const Inbound& in) {
    const SessionIdentity identity = readHallHeader(in.record);
    const HallSessionRecord* session = checkSession(in, identity);
    // Besides a valid session, the instance key must match, so a client can end only the session
    // that its own login opened. Anything else is ignored without an answer.
    if (session == nullptr || session->instanceKey != readLogoutInstanceKey(in.record)) return;
    // endSession searches by user id, which guests share, so a guest is closed by address and
    // port. OnSessionEnded is not called for guests here.
    if (identity.userId == 0) {
        sessions_.close(0, in.address, in.port);
        logEvent("guest logout from " + endpointText(in.address, in.port));
        return;
    }
    endSession(identity.userId, "logout");
}

void HallServer::onKeepAlive(const Inbound& in) {
    const SessionIdentity identity = readRoomHeader(in.record);
    if (checkSession(in, identity) == nullptr) return;
    // The answer carries the key and word of the renewed session, which the client needs for its
    // next requests. Without a valid session there is no answer.
    const HallSessionRecord& session = sessions_.renew(identity.userId, in.address, in.port);
    endpoint_.reply(in, buildKeepAliveAnswer({session.sessionKey, session.sessionWord}));
}

void HallServer::onProfileChange(const Inbound& in) {
    const ProfileRequest request = readProfileRequest(in.record);
    const std::int32_t userId = request.identity.userId;
    // Guests have no profile, and a request without a valid session gets no answer at all.
    if (userId == 0 || checkSession(in, request.identity) == nullptr) return;
    const Tick now = loop_.tick();
    auto verifier = accounts_.passwordVerifier(userId);
    // The throttle is the same one that logins use, so wrong passwords given here and there add
    // up. The address is passed as proven because checkSession has just marked it. An empty new
    // digest is allowed and means that the password stays.
    if (!verifier || throttle_.blocked(userId, in.address, true, now) ||
        (!request.newDigest.empty() && !isPasswordDigest(request.newDigest))) {
        endpoint_.reply(in, buildProfileAnswer(kProfileRefused));
        return;
    }
    // No reserve is passed, unlike at login, because a caller with a valid session is already
    // proven.
    const bool queued =
        workers_.submit([this, in, request, verifier = std::move(*verifier),
                         iterations = accounts_.verifierIterations()]() -> PasswordWorkers::Finish {
            const bool matched = checkPasswordVerifier(verifier, request.currentDigest);
            // The second hash is made only when the current password matched and a new one was
            // given. An empty verifier tells finishProfileChange to leave the password alone.
            std::string newVerifier = matched && !request.newDigest.empty()
                                          ? makePasswordVerifier(request.newDigest, iterations)
                                          : std::string();
            return [this, in, request, matched, newVerifier = std::move(newVerifier)] {
                finishProfileChange(in, request, matched, newVerifier);
            };
        });
    if (!queued) endpoint_.reply(in, buildProfileAnswer(kProfileRefused));
}

void HallServer::finishProfileChange(const Inbound& in, const ProfileRequest& request, bool matched,
                                     const std::string& newVerifier) {
    const std::int32_t userId = request.identity.userId;
    auto user = accounts_.find(userId);
    if (!matched) throttle_.failed(userId, in.address, true, loop_.tick());
    // `changed` carries success from step to step: a missing account or wrong password skips both
    // changes, and a failed password update skips the nickname. A request that names neither
    // succeeds once the password matches.
    bool changed = user && matched;
    if (changed && !newVerifier.empty()) {
        changed = accounts_.setPasswordVerifier(userId, newVerifier);
        // The session may have ended while the job was waiting, so it is looked up again and may
        // be null.
        HallSessionRecord* session = sessions_.findOpen(userId);
        if (changed && session != nullptr) session->passwordDigest = request.newDigest;
    }
    if (changed && !request.nickname.empty()) {
        // The rest of the profile goes back as it was read, so only the nickname differs.
        user->profile.nickname = request.nickname;
        changed = accounts_.changeProfile(userId, user->profile);
    }
    logEvent("profile change of user " + std::to_string(userId) + (changed ? " done" : " refused"));
    endpoint_.reply(in, buildProfileAnswer(changed ? 0 : kProfileRefused));
}

void HallServer::onRoomQuery(const Inbound& in) {
    RoomQueryAnswer answer;
    answer.roomId = readRoomQueryRoomId(in.record);
    // Unlike a keep-alive, a query without a valid session is answered, so that the client learns
    // it must log in.
    if (checkSession(in, readHallHeader(in.record)) == nullptr) {
        answer.result = kNotLoggedIn;
        endpoint_.reply(in, buildRoomQueryAnswer(answer));
        return;
    }
    // Noted before the room is looked up, so a guest's question counts for missing and closed
    // rooms too.
    if (readHallHeader(in.record).userId == 0)
        sessions_.guestAsked(in.address, in.port, answer.roomId, loop_.tick());
    const auto room = rooms_.find(answer.roomId);
    if (!room) {
        answer.result = kNoRoom;
    } else if (!room->open) {
        answer.result = kRoomClosed;
    } else {
        answer.result = kFound;
        answer.networkLine = room->networkLine;
    }
    endpoint_.reply(in, buildRoomQueryAnswer(answer));
}

// Returns null unless id, key, word, address and port all fit a session. Handlers must call it
// before they act on the identity in a record, since that identity is only what the sender claims.
const HallSessionRecord* HallServer::checkSession(const Inbound& in,
                                                  const SessionIdentity& identity) {
    const HallSessionRecord* session =
        sessions_.check(identity.userId, identity.sessionKey, identity.sessionWord, in.address,
                        in.port, loop_.tick());
    // Quoting a session key shows the address reads what is sent to it.
    if (session != nullptr) budget_.markProven(in.address);
    return session;
}

void HallServer::endSession(std::int32_t userId, std::string_view why) {
    const HallSessionRecord* session = sessions_.find(userId);
    if (session == nullptr) return;
    // The session pointer must not be used after this call. The callback comes last, so its
    // receiver finds the session already closed.
    sessions_.close(userId, session->address, session->port);
    logEvent("session of user " + std::to_string(userId) + " ended: " + std::string(why));
    if (OnSessionEnded) OnSessionEnded(userId);
}

void HallServer::sweep() {
    // sessions_.sweep picks the silent users itself; this loop only logs them and reports them, so
    // those endings reach the same callback as a logout.
    for (const std::int32_t userId : sessions_.sweep(loop_.tick())) {
        logEvent("session of user " + std::to_string(userId) + " ended: silent too long");
        if (OnSessionEnded) OnSessionEnded(userId);
    }
}

}  // namespace kiv
