#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "foundation/EventLoop.h"
#include "foundation/Timer.h"
#include "protocol/HallMessages.h"
#include "protocol/MessageHeaders.h"
#include "server/Accounts.h"
#include "server/AddressThrottle.h"
#include "server/HallSessions.h"
#include "server/LoginThrottle.h"
#include "server/PasswordWorkers.h"
#include "server/Rooms.h"
#include "server/ServerEndpoint.h"

namespace kiv {

// What the login answer tells every client about the service.
struct HallPointers {
    std::string hallPage;
    std::string roomPicturePrefix;
    std::string wordFilter;
};

// The hall port: registration, probe, login and logout, keep-alive, profile change and room
// query. Runs on the loop thread.
class HallServer {
public:
    static constexpr std::uint32_t kSweepIntervalMs = 10000;
    static constexpr std::size_t kGuestCapacity = 4096;
    static constexpr std::size_t kThrottleCapacity = 4096;
    static constexpr AddressThrottle::Rule kRegistrationRule{5, 3600000, 3600000};
    // Probes are answered from a bucket of their own, so that forged probes cannot spend what
    // the address's logins need.
    static constexpr AnswerBudget::Rule kProbeRule{512, 128};
    // Login refusals to an unproven address likewise: two at once, then one every few seconds.
    static constexpr AnswerBudget::Rule kRefusalRule{1024, 128};
    // Registration answers to an unproven address: one at once, then one a minute or so.
    static constexpr AnswerBudget::Rule kRegistrationAnswerRule{3072, 48};

    HallServer(EventLoop& loop, const TEncrypt& cipher, AnswerBudget& budget, Accounts& accounts,
               Rooms& rooms, PasswordWorkers& workers, LoginThrottle& throttle);

    // Called on the loop thread when a session ends, by logout, silence or a new login.
    std::function<void(std::int32_t userId)> OnSessionEnded;
    // Called on the loop thread when a new login is about to end the user's earlier session.
    std::function<void(std::int32_t userId)> OnSessionReplaced;

    // Set before start(): the web side's addresses are known only once it serves.
    // The answer budget is raised so that one login answer always fits it, however long the
    // word filter.
    void setPointers(HallPointers pointers);
    void start(std::uint32_t localAddress, std::uint16_t port);
    void stop();
    std::uint16_t boundPort() const { return endpoint_.boundPort(); }

    HallSessions& sessions() { return sessions_; }
    // Sends the restart order to the user's session; false when the user has none.
    bool orderRestart(std::int32_t userId);

private:
    void onRegister(const Inbound& in);
    void onProbe(const Inbound& in);
    void onLogin(const Inbound& in);
    void loginGuest(const Inbound& in, std::int32_t instanceKey);
    void finishLogin(const Inbound& in, const LoginRequest& request, bool matched);
    void finishRegistration(const Inbound& in, const RegistrationRecord& registration,
                            const std::string& verifier);
    void finishProfileChange(const Inbound& in, const ProfileRequest& request, bool matched,
                             const std::string& newVerifier);
    // Unproven callers leave half the queue to proven ones.
    std::size_t reserveFor(std::uint32_t address) const;
    // Counts a failed login against the account and a proven source, then refuses it.
    void refuseLogin(const Inbound& in, std::int32_t userId, std::string_view refusal);
    void replyRefusal(const Inbound& in, std::int32_t userId, std::string_view refusal);
    void replyLoginAnswer(const Inbound& in, const HallRecord& answer);
    void replyRegistration(const Inbound& in, const HallRecord& answer);
    void onLogout(const Inbound& in);
    void onKeepAlive(const Inbound& in);
    void onProfileChange(const Inbound& in);
    void onRoomQuery(const Inbound& in);
    const HallSessionRecord* checkSession(const Inbound& in, const SessionIdentity& identity);
    void endSession(std::int32_t userId, std::string_view why);
    void sweep();

    EventLoop& loop_;
    AnswerBudget& budget_;
    Accounts& accounts_;
    Rooms& rooms_;
    PasswordWorkers& workers_;
    LoginThrottle& throttle_;
    HallPointers pointers_;
    ServerEndpoint endpoint_;
    HallSessions sessions_{kGuestCapacity};
    AnswerBudget probes_{kProbeRule, kThrottleCapacity};
    AnswerBudget refusals_{kRefusalRule, kThrottleCapacity};
    AnswerBudget registrationAnswers_{kRegistrationAnswerRule, kThrottleCapacity};
    AddressThrottle registrations_{kRegistrationRule, kThrottleCapacity};
    Timer sweepTimer_;
};

// "a.b.c.d:port" of an address in socket byte order, for log lines.
std::string endpointText(std::uint32_t address, std::uint16_t port);

}  // namespace kiv
