// Logins and keep-alives per second that one kivserver loop thread handles, the resident
// memory each hall session costs, and how much a forged sender address gets back per byte.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

#include "bench/BenchAccounts.h"
#include "foundation/LoopThread.h"
#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "protocol/Commands.h"
#include "protocol/HallMessages.h"
#include "server/KivServer.h"
#include "server/ServerSchema.h"
#include "transport/MessageEnvelope.h"
#include "transport/ServerLink.h"

namespace kiv {
namespace {

// Upper bound on client sockets. Larger session counts share them by session number modulo the
// pool size: with 1000 sessions and 64 links, sessions 0, 64, 128 and so on use link 0.
constexpr std::size_t kMaxLinks = 64;
// Spread over 64 links, a full window leaves at most two requests outstanding on each link.
constexpr int kWindow = 128;
constexpr std::string_view kPassword = bench::kBenchPassword;
using bench::kFirstBenchUser;
using bench::seedAccounts;

// Network byte order, the form that sin_addr.s_addr takes below.
std::uint32_t loopback() {
    return htonl(INADDR_LOOPBACK);
}

// Resident size of the whole process in kB, taken from the VmRSS line; 0 when the file or that
// line can't be read.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == "VmRSS:") {
            status >> value;
            return value;
        }
        // Drops the rest of the line so that the next read starts at a key rather than at a value.
        status.ignore(1 << 12, '\n');
    }
    return 0;
}

// A served kivserver with `sessions` accounts and a pool of client links sharing them.
class Rig {
public:
    // The order matters: accounts are seeded before the server opens its home folder, and start()
    // runs before the loop thread exists. Port 0 leaves the choice of port to the system, which is
    // why the links ask hallPort() after the start. `sessions` must be at least 1, since linkOf()
    // divides by the number of links.
    explicit Rig(int sessions) : sessions_(sessions) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("kiv_server_bench_" + std::to_string(::getpid()));
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        seedAccounts(folder_ / "kivserver.db", sessions);
        ServerOptions options;
        options.home = folder_;
        options.hallPort = 0;
        options.roomPorts = {0, 0, 0};
        options.httpPort = 0;
        options.adminPort = 0;
        options.mediaPort = 0;
        server_ =
            std::make_unique<KivServer>(loop_, options, DeploySettings::developmentDefaults());
        server_->start();
        thread_ = std::make_unique<LoopThread>(loop_);
        const std::size_t links =
            std::min<std::size_t>(kMaxLinks, static_cast<std::size_t>(sessions));
        for (std::size_t i = 0; i < links; ++i) {
            links_.push_back(std::make_unique<ServerLink>(clientLoop_, cipher_));
            links_.back()->transport().socket().setReceiveBufferSize(1 << 20);
            links_.back()->open();
            links_.back()->setServer(loopback(), server_->hallPort());
        }
        // Sized up front because loginAll() stores by index and uses the size as its bound.
        // Entries hold no usable session key until loginAll() has filled them.
        identities_.resize(static_cast<std::size_t>(sessions));
        proveAddress();
    }

    ~Rig() {
        // The loop thread goes before the server, so the server isn't torn down while its loop is
        // still being run. The folder goes last because it is the server's home.
        thread_.reset();
        server_.reset();
        std::filesystem::remove_all(folder_);
    }

    // Every session logs in once, at most kWindow requests outstanding (more would overflow
    // the socket buffers on a burst); false when an answer is missing.
    bool loginAll() {
        // With 1000 sessions this makes seven windows of 128 and a last one of 104 (896 to 999).
        // Each window must be fully answered before the next is sent.
        for (int first = 0; first < sessions_; first += kWindow) {
            const int end = std::min(sessions_, first + kWindow);
            for (int i = first; i < end; ++i) {
                LoginRequest request;
                request.userId = kFirstBenchUser + i;
                request.passwordDigest = md5Hex(kPassword);
                linkOf(i).send(buildLoginRequest(request));
            }
            // Answers are matched by user id, so their order doesn't matter. A refused login or
            // another command isn't counted, and collect() then waits on until its deadline.
            if (!collect(end - first, [this](std::size_t, const ServerLink::Record& record) {
                    if (recordCommand(record) != cmd::kLoginAnswer) return false;
                    const LoginAnswer answer = readLoginAnswer(record);
                    // An id below the first one becomes a huge unsigned number, so the single
                    // upper bound check rejects ids on both sides of the range.
                    const auto index = static_cast<std::size_t>(answer.userId - kFirstBenchUser);
                    if (!answer.refusal.empty() || index >= identities_.size()) return false;
                    identities_[index] = {answer.userId, 0, 0, answer.sessionKey,
                                          answer.sessionWord};
                    return true;
                }))
                return false;
        }
        return true;
    }

    // Each answer renews the key of the session that asked; a link's answers come back in
    // the order of its requests.
    bool keepAliveAll() {
        // Needs a successful loginAll() first, because each request is built from the stored
        // identity.
        for (int first = 0; first < sessions_; first += kWindow) {
            const int end = std::min(sessions_, first + kWindow);
            // One queue of session indexes per link, fresh for each window. With 1000 sessions,
            // link 0 starts with 0 and 64 queued: its first answer renews session 0 and its second
            // session 64.
            std::vector<std::deque<std::size_t>> asked(links_.size());
            for (int i = first; i < end; ++i) {
                const auto index = static_cast<std::size_t>(i);
                linkOf(i).send(buildKeepAliveRequest(identities_[index]));
                asked[index % links_.size()].push_back(index);
            }
            if (!collect(end - first, [this, &asked](std::size_t link,
                                                     const ServerLink::Record& record) {
                    // The empty check keeps a surplus answer from reaching front() on an empty
                    // queue.
                    if (recordCommand(record) != cmd::kKeepAliveAnswer || asked[link].empty())
                        return false;
                    const KeepAliveAnswer answer = readKeepAliveAnswer(record);
                    SessionIdentity& identity = identities_[asked[link].front()];
                    asked[link].pop_front();
                    // The next round quotes this key and word, so both must be replaced together.
                    identity.sessionKey = answer.sessionKey;
                    identity.sessionWord = answer.sessionWord;
                    return true;
                }))
                return false;
        }
        return true;
    }

private:
    // keepAliveAll() picks its queue with the same modulo; the two must stay in step or answers
    // would renew the wrong session.
    ServerLink& linkOf(int session) {
        return *links_[static_cast<std::size_t>(session) % links_.size()];
    }

    // The answer budget trusts an address once it quotes a session key: a guest's room query.
    void proveAddress() {
        ServerLink& link = *links_.front();
        // A default request logs in as a guest, and its answer supplies the key and word that the
        // room query quotes. The query's own answer is taken off the link too, so that it isn't
        // left for collect() to find.
        link.send(buildLoginRequest({}));
        std::optional<ServerLink::Inbound> answer;
        while (!(answer = link.takeRecord())) std::this_thread::yield();
        const LoginAnswer guest = readLoginAnswer(answer->record);
        link.send(buildRoomQuery({0, 0, 0, guest.sessionKey, guest.sessionWord}, 1));
        while (!link.takeRecord()) std::this_thread::yield();
    }

    // Sweeps all links, draining each one, and passes every record with its link number to
    // `check`; only records it accepts count. True needs exactly `expected` of them, within ten
    // seconds.
    template <typename Check>
    bool collect(int expected, Check check) {
        int received = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (received < expected && std::chrono::steady_clock::now() < deadline) {
            bool idle = true;
            for (std::size_t l = 0; l < links_.size(); ++l) {
                while (auto inbound = links_[l]->takeRecord()) {
                    idle = false;
                    if (check(l, inbound->record)) ++received;
                }
            }
            // Gives up the processor only after a sweep that found nothing, so the server's thread
            // can run.
            if (idle) std::this_thread::yield();
        }
        return received == expected;
    }

    int sessions_;
    std::filesystem::path folder_;
    PollEventLoop loop_;
    std::unique_ptr<KivServer> server_;
    std::unique_ptr<LoopThread> thread_;
    // Members are destroyed in reverse order, so links_ goes before the loop and cipher it was
    // built with.
    ManualEventLoop clientLoop_;
    TEncrypt cipher_{DeploySettings::developmentDefaults().messageKey};
    std::vector<std::unique_ptr<ServerLink>> links_;
    std::vector<SessionIdentity> identities_;
};

void BM_Logins(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    const long before = residentKb();
    Rig rig(sessions);
    // Taken once the server, accounts and links exist, so that the later difference shows only the
    // growth during logins. Server and clients share this process, and the reading covers both.
    const long idle = residentKb();
    for (auto _ : state) {
        if (!rig.loginAll()) state.SkipWithError("login answers missing");
    }
    // Each iteration logs in every session, so 3 iterations with 1000 sessions count as 3000
    // items.
    state.SetItemsProcessed(state.iterations() * sessions);
    state.counters["rss_kb_per_session"] = static_cast<double>(residentKb() - idle) / sessions;
    state.counters["rss_kb_server"] = static_cast<double>(idle - before);
}
// Real time is used because the server works on its own thread, which the CPU time of the
// benchmark thread wouldn't include.
BENCHMARK(BM_Logins)->Arg(100)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KeepAlives(benchmark::State& state) {
    const int sessions = static_cast<int>(state.range(0));
    Rig rig(sessions);
    // Fills the identities before timing begins, so the loop measures keep-alives alone.
    if (!rig.loginAll()) state.SkipWithError("login answers missing");
    for (auto _ : state) {
        if (!rig.keepAliveAll()) state.SkipWithError("keep-alive answers missing");
    }
    state.SetItemsProcessed(state.iterations() * sessions);
}
BENCHMARK(BM_KeepAlives)
    ->Arg(100)
    ->Arg(1000)
    ->Arg(5000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A forged source: a plain socket that sends sealed requests without the reliable layer's
// header and never acknowledges, so every answer fragment is resent to the limit.
void BM_ForgedSourceAmplification(benchmark::State& state) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("kiv_server_amp_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    ServerOptions options;
    options.home = folder;
    options.hallPort = 0;
    options.roomPorts = {0, 0, 0};
    options.httpPort = 0;
    options.adminPort = 0;
    options.mediaPort = 0;
    options.demo = true;
    PollEventLoop loop;
    KivServer server(loop, options, DeploySettings::developmentDefaults());
    server.start();
    // Declared after the server, hence destroyed before it, as in ~Rig().
    LoopThread thread(loop);
    const TEncrypt cipher(DeploySettings::developmentDefaults().messageKey);

    // Non-blocking, so that drain() returns once nothing is waiting.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(server.hallPort());
    to.sin_addr.s_addr = loopback();
    LoginRequest login;
    login.userId = 10001;
    login.passwordDigest = md5Hex("guess");
    RegistrationRecord registration;
    registration.nickname = "x";
    registration.passwordDigest = md5Hex("x");
    // Sent in rotation: 1000 sends make 250 of each kind, 20 sends make 5.
    const std::vector<HallRecord> requests = {buildProbeRequest({}), buildLoginRequest(login),
                                              buildLoginRequest({}),
                                              buildRegisterRequest(registration)};
    // Both totals count datagram payload only, without IP or UDP headers.
    std::size_t sent = 0;
    std::size_t received = 0;
    std::vector<std::uint8_t> wire;
    std::uint8_t buffer[2048];
    const auto drain = [&] {
        for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
            received += static_cast<std::size_t>(n);
    };
    for (auto _ : state) {
        // The requests at the given pace, then time for every resend to run out.
        for (int i = 0; i < state.range(0); ++i) {
            sealRecord(cipher, requests[static_cast<std::size_t>(i) % requests.size()], wire);
            sent += static_cast<std::size_t>(::sendto(fd, wire.data(), wire.size(), 0,
                                                      reinterpret_cast<const sockaddr*>(&to),
                                                      sizeof to));
            // The second argument is the pause in milliseconds: 1000 sends at 5 ms take about 5 s,
            // 20 at 500 ms about 10 s. Draining after each send keeps the receive buffer from
            // filling, which would drop answers and lower the count.
            std::this_thread::sleep_for(std::chrono::milliseconds(state.range(1)));
            drain();
        }
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            drain();
        }
    }
    ::close(fd);
    state.counters["bytes_in"] = static_cast<double>(sent);
    state.counters["bytes_out"] = static_cast<double>(received);
    // Bytes received per byte sent: 3000 back for 1000 sent gives 3.0. The zero case avoids
    // dividing by zero.
    state.counters["factor"] =
        sent == 0 ? 0.0 : static_cast<double>(received) / static_cast<double>(sent);
    std::filesystem::remove_all(folder);
}
// A flood (200 a second) and a trickle (2 a second) of probes, logins and registrations.
BENCHMARK(BM_ForgedSourceAmplification)
    ->Args({1000, 5})
    ->Args({20, 500})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace
}  // namespace kiv
