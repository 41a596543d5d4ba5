// kivserver under the attacks it has to survive, on loopback: a member flooding room entries
// while others use the hall and chat, 500 logins at once, failures and probes forged in a
// victim's address, guests holding places they never take, and what a forged source gets back
// per byte. Every run is bounded in count and time and stops by itself.
//
// A forged source is a socket that sends and never reads or acknowledges; a victim address is
// another loopback address (127.0.0.N) that the forger sends from as well.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <httplib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "bench/Percentile.h"
#include "foundation/LoopThread.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "protocol/RoomMessages.h"
#include "server/DemoData.h"
#include "server/KivServer.h"
#include "server/PasswordVerifier.h"
#include "server/WebRoutes.h"
#include "transport/MessageEnvelope.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

using Clock = std::chrono::steady_clock;
using Record = ServerLink::Record;

constexpr std::int32_t kHallRoom = 1001;
constexpr std::int32_t kSecretRoom = 1003;  // password kDemoRoomPassword
constexpr std::int32_t kFirstLoginUser = 200000;

std::uint32_t address(int a, int b, int c, int d) {
    return htonl(static_cast<std::uint32_t>(a << 24 | b << 16 | c << 8 | d));
}
const std::uint32_t kLoopback = address(127, 0, 0, 1);

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A served kivserver with the demo data and `extraUsers` accounts with the demo password and a
// verifier of the production work factor, its loop on a thread of its own.
class Service {
public:
    explicit Service(int extraUsers = 0) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kiv_attack_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        ServerOptions options;
        options.home = folder_;
        options.hallPort = 0;
        options.roomPorts = {0, 0, 0};
        options.httpPort = 0;
        options.adminPort = 0;
        options.mediaPort = 0;
        options.db = folder_ / "kivserver.db";
        server_ =
            std::make_unique<KivServer>(loop_, options, DeploySettings::developmentDefaults());
        seedDemoData(server_->accounts(), server_->rooms());
        if (extraUsers > 0) {
            // One verifier of the production work factor for all: each login still pays it.
            const std::string verifier = makePasswordVerifier(md5Hex(kDemoPassword));
            Database db((folder_ / "kivserver.db").string());
            db.prepare("BEGIN").run();
            for (int i = 0; i < extraUsers; ++i) {
                db.prepare(
                      "INSERT INTO users (id, nickname, password_verifier) VALUES (?1, ?2, ?3)")
                    .bind(1, kFirstLoginUser + i)
                    .bind(2, "login" + std::to_string(i))
                    .bind(3, verifier)
                    .run();
                ids_.push_back(kFirstLoginUser + i);
            }
            db.prepare("COMMIT").run();
        }
        server_->start();
        thread_ = std::make_unique<LoopThread>(loop_);
    }
    ~Service() {
        thread_.reset();
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    KivServer& server() { return *server_; }
    const std::vector<std::int32_t>& ids() const { return ids_; }
    template <class Work>
    auto onLoop(Work work) {
        std::packaged_task<decltype(work())()> task(std::move(work));
        auto result = task.get_future();
        loop_.post([&task] { task(); });
        return result.get();
    }
    // The "N / M" member column of a room's row on the hall page: N.
    int pageCount(std::int32_t roomId) {
        httplib::Client web("127.0.0.1", server_->httpPort());
        const auto page = web.Get(std::string(kHallPath));
        if (!page) return -1;
        const std::size_t row = page->body.find("kivroomid:" + std::to_string(roomId) + ",0");
        const std::size_t slash = page->body.find(" / ", row);
        if (row == std::string::npos || slash == std::string::npos) return -1;
        const std::size_t open = page->body.rfind("<td>", slash) + 4;
        return std::stoi(page->body.substr(open, slash - open));
    }

private:
    std::filesystem::path folder_;
    PollEventLoop loop_;
    std::unique_ptr<KivServer> server_;
    std::unique_ptr<LoopThread> thread_;
    std::vector<std::int32_t> ids_;
};

// Client links from one loopback address; they read and acknowledge what they are sent.
class Clients {
public:
    explicit Clients(std::uint32_t from = kLoopback) : from_(from) {}

    ServerLink& link(std::uint16_t serverPort) {
        links_.push_back(std::make_unique<ServerLink>(loop_, cipher_));
        ServerLink& link = *links_.back();
        link.transport().socket().setLocalAddress(from_);
        link.transport().socket().setReceiveBufferSize(1 << 20);
        link.open();
        link.setServer(kLoopback, serverPort);
        return link;
    }

    // The first record with `code` within `limit`; others are skipped.
    static std::optional<Record> await(ServerLink& link, std::int32_t code,
                                       std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (auto inbound = link.takeRecord()) {
                if (recordCommand(inbound->record) == code) return std::move(inbound->record);
                continue;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return std::nullopt;
    }

    // Logs in and asks for `roomId` with the session, which proves the address.
    std::optional<LoginAnswer> logIn(ServerLink& hall, std::int32_t userId,
                                     std::int32_t roomId = kHallRoom) {
        LoginRequest request{userId, 7, userId == 0 ? "" : md5Hex(kDemoPassword), 0};
        hall.send(buildLoginRequest(request));
        const auto record = await(hall, cmd::kLoginAnswer);
        if (!record) return std::nullopt;
        const LoginAnswer answer = readLoginAnswer(*record);
        if (!answer.refusal.empty()) return answer;
        hall.send(buildRoomQuery({userId, 0, 0, answer.sessionKey, answer.sessionWord}, roomId));
        await(hall, cmd::kWhereIsRoomAnswer);
        return answer;
    }

    static EnterRoomRequest entry(std::int32_t userId, std::int32_t roomId,
                                  std::string_view roomPassword) {
        EnterRoomRequest request;
        request.userId = userId;
        request.roomId = roomId;
        if (userId != 0) request.passwordDigest = md5Hex(kDemoPassword);
        request.roomPassword = std::string(roomPassword);
        return request;
    }

private:
    std::uint32_t from_;
    ManualEventLoop loop_;
    TEncrypt cipher_{DeploySettings::developmentDefaults().messageKey};
    std::vector<std::unique_ptr<ServerLink>> links_;
};

// Sends sealed requests from a plain socket, without the reliable layer's header, and never
// reads or acknowledges: every answer fragment is resent to the limit. What reaches the
// socket's address is counted by a reader on it that does not answer either.
class Forger {
public:
    explicit Forger(std::uint32_t from) {
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = from;
        ::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local);
    }
    ~Forger() { ::close(fd_); }
    Forger(const Forger&) = delete;
    Forger& operator=(const Forger&) = delete;

    void send(std::uint16_t port, std::span<const std::uint8_t> record) {
        sealRecord(cipher_, record, wire_);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(port);
        to.sin_addr.s_addr = kLoopback;
        const ssize_t n = ::sendto(fd_, wire_.data(), wire_.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&to), sizeof to);
        if (n > 0) sent_ += static_cast<std::size_t>(n);
    }
    void drain() {
        std::uint8_t buffer[2048];
        for (ssize_t n; (n = ::recv(fd_, buffer, sizeof buffer, 0)) > 0;)
            received_ += static_cast<std::size_t>(n);
    }
    std::size_t sent() const { return sent_; }
    std::size_t received() const { return received_; }

private:
    int fd_ = -1;
    TEncrypt cipher_{DeploySettings::developmentDefaults().messageKey};
    std::vector<std::uint8_t> wire_;
    std::size_t sent_ = 0;
    std::size_t received_ = 0;
};

// One member sends 60 entry requests a second into a password room for five seconds while
// another asks the hall where a room is and a third chats, every 50 ms.
void BM_EntryFlood(benchmark::State& state) {
    for (auto _ : state) {
        Service service;
        KivServer& server = service.server();
        Clients clients;
        ServerLink& attackerHall = clients.link(server.hallPort());
        ServerLink& observerHall = clients.link(server.hallPort());
        ServerLink& speakerHall = clients.link(server.hallPort());
        const auto attacker = clients.logIn(attackerHall, kDemoMemberId, kSecretRoom);
        const auto observer = clients.logIn(observerHall, kDemoVipId);
        const auto speaker = clients.logIn(speakerHall, kDemoRoomOwnerId);
        if (!attacker || !observer || !speaker) {
            state.SkipWithError("login failed");
            return;
        }
        ServerLink& speakerRoom = clients.link(server.roomPort(0));
        speakerRoom.send(buildEnterRoomRequest(Clients::entry(kDemoRoomOwnerId, kHallRoom, "")));
        const auto entered = Clients::await(speakerRoom, cmd::kEnterRoomAnswer);
        if (!entered) {
            state.SkipWithError("entry failed");
            return;
        }
        SessionIdentity speakerId{kDemoRoomOwnerId, kHallRoom,
                                  readEnterRoomAnswer(*entered).user.entryKey, 0, 0};
        speakerRoom.send(buildJoinRequest(speakerId, {}));
        const auto joined = Clients::await(speakerRoom, cmd::kJoinAnswer);
        if (!joined) {
            state.SkipWithError("join failed");
            return;
        }
        const JoinAnswer join = readJoinAnswer(*joined);
        speakerId.sessionKey = idValue(join.sessionKey);
        speakerId.sessionWord = join.sessionWord;

        std::atomic<bool> flooding{true};
        std::thread flood([&] {
            Clients own;
            ServerLink& room = own.link(server.roomPort(0));
            const HallRecord request = buildEnterRoomRequest(
                Clients::entry(kDemoMemberId, kSecretRoom, kDemoRoomPassword));
            const auto start = Clock::now();
            for (int i = 0; i < 300; ++i) {
                std::this_thread::sleep_until(start + std::chrono::microseconds(16667 * i));
                room.send(request);
                while (room.takeRecord()) {
                }
            }
            flooding = false;
            const auto drainEnd = Clock::now() + std::chrono::seconds(2);
            while (Clock::now() < drainEnd) {
                while (room.takeRecord()) {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        // Every 50 ms one room query and one chat line go out, whatever is still unanswered;
        // answers come back in order, and each line carries its number.
        std::vector<double> hall;
        std::vector<double> chat;
        std::deque<Clock::time_point> asked;
        std::vector<Clock::time_point> said;
        const SessionIdentity observerId{kDemoVipId, 0, 0, observer->sessionKey,
                                         observer->sessionWord};
        Clock::time_point lastAnswer = Clock::now();
        const auto collect = [&] {
            while (auto inbound = observerHall.takeRecord()) {
                if (recordCommand(inbound->record) != cmd::kWhereIsRoomAnswer || asked.empty())
                    continue;
                hall.push_back(msSince(asked.front()));
                asked.pop_front();
                lastAnswer = Clock::now();
            }
            while (auto inbound = speakerRoom.takeRecord()) {
                if (recordCommand(inbound->record) != cmd::kPublicChatLine) continue;
                const auto relayed = readPublicChatRelay(inbound->record);
                if (!relayed || relayed->speakerId != kDemoRoomOwnerId) continue;
                const auto number = static_cast<std::size_t>(std::atoi(relayed->text.c_str()));
                if (number < said.size()) chat.push_back(msSince(said[number]));
                lastAnswer = Clock::now();
            }
        };
        for (auto next = Clock::now(); flooding; next += std::chrono::milliseconds(50)) {
            observerHall.send(buildRoomQuery(observerId, kHallRoom));
            asked.push_back(Clock::now());
            ChatRequestArgs line;
            line.fontName = "宋体";
            const std::string text = std::to_string(said.size());
            line.html = text;
            said.push_back(Clock::now());
            speakerRoom.send(buildChatRequest(speakerId, line).record);
            while (Clock::now() < next + std::chrono::milliseconds(50)) {
                collect();
                std::this_thread::sleep_for(std::chrono::microseconds(300));
            }
        }
        // The backlog: how long after the flood the last answer to what was asked came.
        const auto stopped = Clock::now();
        while ((!asked.empty() || chat.size() < said.size()) && msSince(stopped) < 60000) {
            collect();
            std::this_thread::sleep_for(std::chrono::microseconds(300));
        }
        const double drainedMs =
            std::max(0.0, std::chrono::duration<double, std::milli>(lastAnswer - stopped).count());
        flood.join();
        state.counters["hall_p50_ms"] = bench::percentile(hall, 0.5);
        state.counters["hall_p99_ms"] = bench::percentile(hall, 0.99);
        state.counters["chat_p50_ms"] = bench::percentile(chat, 0.5);
        state.counters["chat_p99_ms"] = bench::percentile(chat, 0.99);
        state.counters["lost"] =
            static_cast<double>(asked.size() + (said.size() - std::min(said.size(), chat.size())));
        state.counters["hall_max_ms"] = bench::percentile(hall, 1.0);
        state.counters["chat_max_ms"] = bench::percentile(chat, 1.0);
        state.counters["drained_ms"] = drainedMs;
    }
}
BENCHMARK(BM_EntryFlood)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// 500 members log in at once from one proven address: each login's time to its answer.
void BM_FiveHundredLogins(benchmark::State& state) {
    constexpr int kLogins = 500;
    for (auto _ : state) {
        Service service(kLogins);
        KivServer& server = service.server();
        Clients clients;
        ServerLink& prover = clients.link(server.hallPort());
        clients.logIn(prover, 0);
        std::vector<ServerLink*> links;
        for (int i = 0; i < 50; ++i) links.push_back(&clients.link(server.hallPort()));
        const auto& ids = service.ids();
        std::vector<Clock::time_point> sentAt(ids.size());
        for (std::size_t i = 0; i < ids.size(); ++i) {
            sentAt[i] = Clock::now();
            links[i % links.size()]->send(buildLoginRequest({ids[i], 7, md5Hex(kDemoPassword), 0}));
        }
        std::vector<double> latency;
        int refused = 0;
        const auto deadline = Clock::now() + std::chrono::seconds(60);
        while (latency.size() + static_cast<std::size_t>(refused) < ids.size() &&
               Clock::now() < deadline) {
            bool idle = true;
            for (ServerLink* link : links) {
                while (auto inbound = link->takeRecord()) {
                    idle = false;
                    if (recordCommand(inbound->record) != cmd::kLoginAnswer) continue;
                    const LoginAnswer answer = readLoginAnswer(inbound->record);
                    const auto index = static_cast<std::size_t>(answer.userId - ids.front());
                    if (!answer.refusal.empty() || index >= ids.size()) {
                        ++refused;
                        continue;
                    }
                    latency.push_back(msSince(sentAt[index]));
                }
            }
            if (idle) std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        state.counters["median_ms"] = bench::percentile(latency, 0.5);
        state.counters["p99_ms"] = bench::percentile(latency, 0.99);
        state.counters["answered"] = static_cast<double>(latency.size());
        state.counters["refused"] = refused;
    }
}
BENCHMARK(BM_FiveHundredLogins)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Five failed logins forged in the victim address's name, then the victim's own logins; and
// probes forged at 10 a second while the victim logs in 11 times.
void BM_ForgedSources(benchmark::State& state) {
    for (auto _ : state) {
        Service service;
        KivServer& server = service.server();
        const std::uint32_t victim = address(127, 0, 0, 2);
        Forger forger(victim);
        LoginRequest wrong{kDemoMemberId, 7, md5Hex("guess"), 0};
        for (int i = 0; i < 5; ++i) forger.send(server.hallPort(), buildLoginRequest(wrong));
        std::this_thread::sleep_for(std::chrono::seconds(1));
        Clients at(victim);
        const auto guest = at.logIn(at.link(server.hallPort()), 0);
        const auto member = at.logIn(at.link(server.hallPort()), kDemoVipId);
        state.counters["victim_guest_in"] = guest && guest->refusal.empty() ? 1 : 0;
        state.counters["victim_member_in"] = member && member->refusal.empty() ? 1 : 0;

        const std::uint32_t probed = address(127, 0, 0, 3);
        Forger prober(probed);
        std::atomic<bool> probing{true};
        std::thread probes([&] {
            const auto start = Clock::now();
            for (int i = 0; probing && i < 300; ++i) {
                std::this_thread::sleep_until(start + std::chrono::milliseconds(100 * i));
                prober.send(server.hallPort(), buildProbeRequest({}));
            }
        });
        // Long enough for forged probes to have emptied what the address may be sent.
        std::this_thread::sleep_for(std::chrono::seconds(8));
        Clients own(probed);
        int answered = 0;
        for (int i = 0; i < 11; ++i) {
            // As a client does: log in, then ask the hall for a room with the new session.
            ServerLink& hall = own.link(server.hallPort());
            hall.send(buildLoginRequest({0, 7, "", 0}));
            const auto record =
                Clients::await(hall, cmd::kLoginAnswer, std::chrono::milliseconds(600));
            if (!record) continue;
            ++answered;
            const LoginAnswer login = readLoginAnswer(*record);
            hall.send(buildRoomQuery({0, 0, 0, login.sessionKey, login.sessionWord}, kHallRoom));
            Clients::await(hall, cmd::kWhereIsRoomAnswer, std::chrono::milliseconds(600));
        }
        probing = false;
        probes.join();
        state.counters["victim_logins_answered_of_11"] = answered;
    }
}
BENCHMARK(BM_ForgedSources)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A guest enters rooms 200 times from new ports and never joins: places held at once and after
// 35 s. Then 4,100 guest logins forged from as many addresses: is a real guest still in?
void BM_GuestsHoldingPlaces(benchmark::State& state) {
    const std::int32_t rooms[] = {1001, 1002, 1005, 1006};
    for (auto _ : state) {
        Service service;
        KivServer& server = service.server();
        Clients guest(address(127, 0, 0, 5));
        ServerLink& hall = guest.link(server.hallPort());
        const auto session = guest.logIn(hall, 0);
        if (!session) {
            state.SkipWithError("guest login failed");
            return;
        }
        const SessionIdentity id{0, 0, 0, session->sessionKey, session->sessionWord};
        for (int i = 0; i < 50; ++i) {
            ServerLink& room = guest.link(server.roomPort(0));
            for (const std::int32_t roomId : rooms) {
                hall.send(buildRoomQuery(id, roomId));
                Clients::await(hall, cmd::kWhereIsRoomAnswer);
                room.sendTo(buildEnterRoomRequest(Clients::entry(0, roomId, "")), kLoopback,
                            server.roomPort(roomId == 1005   ? 1
                                            : roomId == 1006 ? 2
                                                             : 0));
                Clients::await(room, cmd::kEnterRoomAnswer, std::chrono::milliseconds(500));
            }
        }
        const auto heldNow = [&] {
            int held = 0;
            for (const std::int32_t roomId : rooms) held += std::max(0, service.pageCount(roomId));
            return held;
        };
        state.counters["places_held_at_once"] = heldNow();
        std::this_thread::sleep_for(std::chrono::seconds(35));
        state.counters["places_held_after_35s"] = heldNow();

        Clients real(address(127, 0, 0, 6));
        ServerLink& realHall = real.link(server.hallPort());
        const auto realGuest = real.logIn(realHall, 0);
        for (int i = 0; i < 4100; ++i) {
            Forger forged(address(127, 1, 1 + i / 250, 1 + i % 250));
            forged.send(server.hallPort(), buildLoginRequest({0, 7, "", 0}));
        }
        std::this_thread::sleep_for(std::chrono::seconds(2));
        realHall.send(
            buildRoomQuery({0, 0, 0, realGuest->sessionKey, realGuest->sessionWord}, kHallRoom));
        const auto still = Clients::await(realHall, cmd::kWhereIsRoomAnswer);
        state.counters["real_guest_kept"] =
            still && readRoomQueryAnswer(*still).result == 0 ? 1 : 0;
    }
}
BENCHMARK(BM_GuestsHoldingPlaces)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// A burst of 20 of one request from a fresh, never-proven address that does not acknowledge:
// bytes that reach the address (resends included) per byte sent.
void BM_Amplification(benchmark::State& state) {
    const int kind = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Service service;
        KivServer& server = service.server();
        Forger forger(address(127, 0, 2, 1 + kind));
        RegistrationRecord registration;
        registration.nickname = "forged";
        registration.passwordDigest = md5Hex("forged");
        const std::int64_t accountsBefore =
            service.onLoop([&] { return server.accounts().count(); });
        for (int i = 0; i < 20; ++i) {
            switch (kind) {
                case 0:
                    forger.send(server.hallPort(), buildLoginRequest({0, 7, "", 0}));
                    break;
                case 1:
                    forger.send(server.hallPort(),
                                buildLoginRequest({kDemoVipId, 7, md5Hex("guess"), 0}));
                    break;
                case 2:
                    forger.send(server.hallPort(), buildRoomQuery({0, 0, 0, 1, 1}, kHallRoom));
                    break;
                case 3:
                    forger.send(server.hallPort(), buildProbeRequest({}));
                    break;
                default:
                    forger.send(server.hallPort(), buildRegisterRequest(registration));
                    break;
            }
        }
        const auto end = Clock::now() + std::chrono::seconds(8);
        while (Clock::now() < end) {
            forger.drain();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        state.counters["factor"] =
            static_cast<double>(forger.received()) / static_cast<double>(forger.sent());
        state.counters["accounts_made"] = static_cast<double>(
            service.onLoop([&] { return server.accounts().count(); }) - accountsBefore);
    }
}
// 0 guest login, 1 wrong-password login, 2 room query, 3 probe, 4 registration.
BENCHMARK(BM_Amplification)
    ->DenseRange(0, 4)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv
