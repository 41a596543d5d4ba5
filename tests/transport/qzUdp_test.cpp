/*
 * Exercises TqzUDPSocket with real sockets on the local machine: binding, single and batch
 * reception, sending, timeouts, and how failures reach OnError, a TUDPException or the failure
 * counters. A test installs its handlers, then activates the socket, which binds the port and
 * starts the receive thread that calls them. The handlers copy what arrives into an inbox, where
 * the test thread waits for it with a time limit. Whatever a handler captures is declared before
 * the socket, so that it is destroyed after it.
 */
#include "transport/qzUdp.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/LoopbackUdp.h"
#include "tests/transport/DatagramInbox.h"
#include "transport/qzUdpException.h"

namespace kiv {
namespace {

using ::testing::ElementsAre;

// Table cases print as their names in test output.
template <typename Case>
requires requires(const Case& c) {
    // ReportedError, for one, lives in this namespace too and has no name; without the constraint,
    // printing it would pick this template and fail to compile.
    c.name;
}
// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of the case types.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// One OnError call as the handler saw it; the defaulted comparison lets ElementsAre match whole
// records.
struct ReportedError {
    UdpErrorKind kind;
    int code;
    bool operator==(const ReportedError&) const = default;
};

// Records every OnError call; `clearCode` suppresses the exception that would follow.
void recordErrors(TqzUDPSocket& socket, std::vector<ReportedError>& errors,
                  bool clearCode = false) {
    // The vector is held by reference and written without a lock: it must outlive the socket, and
    // a test may read it only when no further error can come in.
    socket.OnError = [&errors, clearCode](TqzUDPSocket&, UdpErrorKind kind, int& code) {
        // Stored before the code is cleared, so the record keeps the original value.
        errors.push_back({kind, code});
        if (clearCode) code = 0;
    };
}

// Puts the decimal code straight behind the text: "failed" and 98 give "failed98".
std::string withCode(const char* text, int code) {
    return text + std::to_string(code);
}

TEST(TqzUDPSocket, StartsInactiveWithTheDocumentedDefaults) {
    TqzUDPSocket socket;
    EXPECT_FALSE(socket.active());
    EXPECT_EQ(socket.port(), 0);
    EXPECT_EQ(socket.sendBufferSize(), 8192);
    EXPECT_EQ(socket.receiveBufferSize(), 8192);
    // Any negative value passes; the deactivation test below counts on the default being a wait
    // without end.
    EXPECT_LT(socket.waitTimeoutMs(), 0);
    EXPECT_FALSE(socket.broadcast());
    EXPECT_FALSE(socket.proxyEnabled());
    EXPECT_EQ(socket.lastSender().address, 0u);
    EXPECT_EQ(socket.lastSender().port, 0u);
}

TEST(TqzUDPSocket, TwoSocketsExchangeDatagramsOnLoopback) {
    DatagramInbox inboxA, inboxB;
    TqzUDPSocket a, b;
    a.OnDataReady = inboxA.reader();
    b.OnDataReady = inboxB.reader();
    a.setActive(true);
    b.setActive(true);

    ASSERT_TRUE(a.sendTo(bytesOf("ping"), b.port(), loopbackAddress()));
    const auto atB = inboxB.next();
    ASSERT_TRUE(atB);
    EXPECT_EQ(atB->bytes, bytesOf("ping"));
    EXPECT_EQ(atB->address, loopbackAddress());
    EXPECT_EQ(atB->port, a.port());

    // Answers to the source that b reported, not to a.port(), so this leg also proves that a
    // reported port and address can be passed back to sendTo as they are.
    ASSERT_TRUE(b.sendTo(bytesOf("pong"), atB->port, atB->address));
    const auto atA = inboxA.next();
    ASSERT_TRUE(atA);
    EXPECT_EQ(atA->bytes, bytesOf("pong"));
    EXPECT_EQ(atA->port, b.port());
    // Only one datagram was sent to a, so lastSender has not moved on by the time it is read here.
    EXPECT_EQ(a.lastSender().port, b.port());
    EXPECT_EQ(a.lastSender().address, loopbackAddress());
}

TEST(TqzUDPSocket, PortZeroBindsAnEphemeralPortThatPortReports) {
    DatagramInbox inbox;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    socket.setActive(true);
    ASSERT_NE(socket.port(), 0);

    LoopbackUdp peer;
    // Reaching the socket through the reported number proves that it is the port really bound, not
    // merely one other than zero.
    peer.sendTo(bytesOf("to the reported port"), socket.port());
    const auto datagram = inbox.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("to the reported port"));
    EXPECT_EQ(datagram->port, peer.port());
}

TEST(TqzUDPSocket, ALocalAddressBindsOnlyThatInterface) {
    // The socket takes addresses in network byte order, hence the htonl.
    const std::uint32_t second = htonl(0x7F000002);  // 127.0.0.2, also loopback on Linux
    DatagramInbox inbox;
    TqzUDPSocket onSecond, onFirst;
    onSecond.OnDataReady = inbox.reader();
    onSecond.setLocalAddress(second);
    onSecond.setActive(true);
    // The same port stays free on the other address.
    onFirst.setLocalAddress(loopbackAddress());
    // Has to follow the activation of onSecond: before that its port is 0, and onFirst would get
    // some ephemeral port instead of the same one.
    onFirst.setPort(onSecond.port());
    onFirst.setActive(true);
    EXPECT_EQ(onFirst.port(), onSecond.port());

    // Both sockets hold the same port number, so the destination address alone decides which one
    // receives.
    ASSERT_TRUE(onFirst.sendTo(bytesOf("to the second"), onSecond.port(), second));
    const auto datagram = inbox.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("to the second"));
}

// Address reuse lets the system hand a new socket a port that a live one holds; with a
// thousand sockets that happens dozens of times.
TEST(TqzUDPSocket, SocketsBoundToPortZeroNeverShareAPort) {
    // All sockets stay open to the end; closing one early would free its port for a rightful
    // second use.
    std::vector<std::unique_ptr<TqzUDPSocket>> sockets(1000);
    std::vector<std::uint16_t> ports;
    for (auto& socket : sockets) {
        socket = std::make_unique<TqzUDPSocket>();
        socket->setActive(true);
        ports.push_back(socket->port());
    }
    // Sorting brings equal ports together, so adjacent_find reaches the end only if all of them
    // differ.
    std::sort(ports.begin(), ports.end());
    EXPECT_EQ(std::adjacent_find(ports.begin(), ports.end()), ports.end());
}

// Collects the batches of a socket in batch mode, copied, for the test thread.
class BatchInbox {
public:
    // The handler keeps a pointer to this inbox and runs on the receive thread, so the inbox must
    // outlive the socket and each access to the fields takes the mutex.
    TqzUDPSocket::BatchReadyHandler reader() {
        return [this](TqzUDPSocket&, std::span<const UdpDatagram> batch) {
            std::lock_guard lock(mutex_);
            for (const UdpDatagram& d : batch) {
                // Copies the payload into a vector of its own, so that nothing kept here refers to
                // the batch after the handler returns.
                datagrams_.push_back(Datagram{{d.bytes.begin(), d.bytes.end()}, d.address, d.port});
            }
            // Counts calls, not datagrams, and so also a call with an empty batch.
            ++batches_;
            arrived_.notify_all();
        };
    }
    // Gives up after ten seconds and returns what is there, which may be fewer than count or more;
    // callers must check the size.
    std::vector<Datagram> waitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is tested before the first wait, so datagrams that came in before the call
        // are not missed.
        arrived_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return datagrams_.size() >= count; });
        return datagrams_;
    }
    int batches() {
        std::lock_guard lock(mutex_);
        return batches_;
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Datagram> datagrams_;
    int batches_ = 0;
};

TEST(TqzUDPSocket, InBatchModeHandsOverWhatArrivedWithItsSourcesAndDropsTheOversized) {
    BatchInbox inbox;
    TqzUDPSocket socket;
    socket.OnBatchReady = inbox.reader();
    socket.setActive(true);
    LoopbackUdp first, second;
    first.sendTo(bytesOf("one"), socket.port());
    // One byte over the limit: expected to be dropped whole and counted, not cut short.
    first.sendTo(std::vector<std::uint8_t>(TqzUDPSocket::kBatchDatagramBytes + 1, 7),
                 socket.port());
    second.sendTo(bytesOf("two"), socket.port());
    // Exactly at the limit, so it must get through. As it is sent last, its arrival also shows
    // that the oversized one before it has been dealt with, and the drop counter can be read
    // without a further wait.
    first.sendTo(std::vector<std::uint8_t>(TqzUDPSocket::kBatchDatagramBytes, 8), socket.port());

    const auto datagrams = inbox.waitFor(3);
    ASSERT_EQ(datagrams.size(), 3u);
    EXPECT_EQ(datagrams[0].bytes, bytesOf("one"));
    EXPECT_EQ(datagrams[0].port, first.port());
    EXPECT_EQ(datagrams[1].bytes, bytesOf("two"));
    EXPECT_EQ(datagrams[1].port, second.port());
    EXPECT_EQ(datagrams[1].address, loopbackAddress());
    EXPECT_EQ(datagrams[2].bytes.size(), TqzUDPSocket::kBatchDatagramBytes);
    EXPECT_EQ(socket.droppedDatagrams(), 1u);
    // How datagrams are grouped depends on timing, so only the upper bound is fixed: three
    // datagrams need at most three calls, and a call for the dropped one alone could make it four.
    EXPECT_LE(inbox.batches(), 3);
}

TEST(TqzUDPSocket, SendBatchSendsEveryDatagramToItsOwnPeerInOrder) {
    TqzUDPSocket socket;
    socket.setActive(true);
    LoopbackUdp first, second;
    std::vector<std::vector<std::uint8_t>> payloads;
    std::vector<UdpDatagram> batch;
    for (int i = 0; i < 150; ++i) payloads.push_back(bytesOf("datagram " + std::to_string(i)));
    for (int i = 0; i < 150; ++i) {
        // Indexes 0, 3, 6 and so on go to second, the rest to first: 50 and 100 datagrams. Mixing
        // the peers shows that each entry keeps its own destination.
        batch.push_back({loopbackAddress(), i % 3 == 0 ? second.port() : first.port(),
                         payloads[static_cast<std::size_t>(i)]});
    }
    // An entry that cannot be delivered, placed among good ones, must not hold up those behind it.
    // Its payload belongs to index 0, which first never expects, so a delivery there would show as
    // a mismatch.
    batch.insert(batch.begin() + 10, UdpDatagram{0xFFFFFFFF, first.port(), payloads[0]});

    // The expected result is 151, the undeliverable entry included, so it does not tell how many
    // datagrams reached a peer.
    EXPECT_EQ(socket.sendBatch(batch), batch.size());
    for (int i = 0; i < 150; ++i) {
        const auto datagram = (i % 3 == 0 ? second : first).receive();
        ASSERT_TRUE(datagram) << i;
        EXPECT_EQ(datagram->bytes, payloads[static_cast<std::size_t>(i)]);
        EXPECT_EQ(datagram->port, socket.port());
    }
    // The loop has taken the 100 datagrams meant for first; anything left would be a surplus one.
    EXPECT_FALSE(first.receive(0));
}

TEST(TqzUDPSocket, SettingTheCurrentActiveStateDoesNothing) {
    DatagramInbox inbox;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    EXPECT_NO_THROW(socket.setActive(false));
    EXPECT_FALSE(socket.active());

    socket.setActive(true);
    const std::uint16_t bound = socket.port();
    socket.setActive(true);
    EXPECT_EQ(socket.port(), bound);

    LoopbackUdp peer;
    // The unchanged port alone does not show that reception still works after the second call; a
    // delivered datagram does.
    peer.sendTo(bytesOf("still the same socket"), bound);
    ASSERT_TRUE(inbox.next());
}

TEST(TqzUDPSocket, DeactivationInterruptsAnEndlessWaitAndFreesThePort) {
    DatagramInbox inbox;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    socket.setActive(true);
    LoopbackUdp peer;
    // One datagram through proves the thread is back in its endless wait afterwards.
    peer.sendTo(bytesOf("x"), socket.port());
    ASSERT_TRUE(inbox.next());

    // The wait has no timeout and no more data is coming, so only this call can end it.
    socket.setActive(false);

    EXPECT_FALSE(socket.active());
    // A socket without address reuse can only take the port once it has been closed.
    EXPECT_NO_THROW(LoopbackUdp{socket.port()});
}

TEST(TqzUDPSocket, CanBeActivatedAgainWithANewBindAndThread) {
    DatagramInbox inbox;
    LoopbackUdp peer;
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    for (const char* round : {"first", "second"}) {
        // Asks for an ephemeral port in each round, so that the second does not depend on the port
        // of the first being free again.
        socket.setPort(0);
        socket.setActive(true);
        peer.sendTo(bytesOf(round), socket.port());
        const auto datagram = inbox.next();
        ASSERT_TRUE(datagram) << round;
        EXPECT_EQ(datagram->bytes, bytesOf(round));
        socket.setActive(false);
    }
}

TEST(TqzUDPSocket, TimeoutHandlerRunsWhenAWaitPassesWithoutData) {
    std::promise<void> timedOut;
    bool first = true;
    TqzUDPSocket socket;
    socket.OnTimeout = [&](TqzUDPSocket&) {
        // With a 1 ms timeout the handler runs many times, but a promise accepts one value and
        // throws on a second, so later calls do nothing.
        if (std::exchange(first, false)) timedOut.set_value();
    };
    socket.setWaitTimeoutMs(1);
    socket.setActive(true);

    EXPECT_EQ(timedOut.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

struct MisbehavingHandlerCase {
    const char* name;
    // Runs on the receive thread before the first datagram is read, and must end in an exception
    // there.
    std::function<void(TqzUDPSocket&)> onFirstDatagram;
};

class MisbehavingDataHandler : public ::testing::TestWithParam<MisbehavingHandlerCase> {};

TEST_P(MisbehavingDataHandler, CostsOneDatagramAndReceptionGoesOn) {
    DatagramInbox inbox;
    bool first = true;
    auto read = inbox.reader();
    TqzUDPSocket socket;
    socket.OnDataReady = [&](TqzUDPSocket& sender, const UdpSender& last) {
        // If this returned normally, the next line would read "lost" and the test would see the
        // wrong datagram. The flag is cleared before the call, so the second datagram is read as
        // usual even though the first call threw.
        if (std::exchange(first, false)) GetParam().onFirstDatagram(sender);
        read(sender, last);
    };
    socket.setActive(true);
    LoopbackUdp peer;

    peer.sendTo(bytesOf("lost"), socket.port());
    peer.sendTo(bytesOf("delivered"), socket.port());

    const auto datagram = inbox.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("delivered"));
    EXPECT_TRUE(socket.active());
    EXPECT_EQ(socket.handlerFailures(), 1u);
    // The datagram that the handler left unread is discarded by the socket; left in the queue, it
    // would have been read in place of "delivered".
    EXPECT_EQ(socket.droppedDatagrams(), 1u);
}

INSTANTIATE_TEST_SUITE_P(TqzUDPSocket, MisbehavingDataHandler,
                         ::testing::Values(MisbehavingHandlerCase{"Throws",
                                                                  [](TqzUDPSocket&) {
                                                                      throw std::runtime_error(
                                                                          "handler failed");
                                                                  }},
                                           MisbehavingHandlerCase{"SwitchesItsOwnSocketOff",
                                                                  [](TqzUDPSocket& socket) {
                                                                      // The receive thread cannot wait for its own end, so
                                                                      // this call has to fail, and the socket is expected
                                                                      // to stay active.
                                                                      socket.setActive(false);
                                                                  }}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TqzUDPSocket, ThrowingAfterReadingKeepsTheNextDatagram) {
    DatagramInbox inbox;
    auto read = inbox.reader();
    TqzUDPSocket socket;
    socket.OnDataReady = [&](TqzUDPSocket& sender, const UdpSender& last) {
        read(sender, last);
        // The datagram is already off the queue here. A socket that discarded one after every
        // handler failure, without checking whether it had been read, would lose "two".
        throw std::runtime_error("after reading");
    };
    socket.setActive(true);
    LoopbackUdp peer;

    peer.sendTo(bytesOf("one"), socket.port());
    peer.sendTo(bytesOf("two"), socket.port());

    const auto one = inbox.next();
    const auto two = inbox.next();
    ASSERT_TRUE(one && two);
    EXPECT_EQ(one->bytes, bytesOf("one"));
    EXPECT_EQ(two->bytes, bytesOf("two"));
    EXPECT_EQ(socket.droppedDatagrams(), 0u);
}

struct PortInUseCase {
    const char* name;
    bool holderReuses;
};

class BindingAPortInUse : public ::testing::TestWithParam<PortInUseCase> {};

// Not even a holder that allows sharing lets the socket in: only one of them would receive.
TEST_P(BindingAPortInUse, FailsWithTheSystemCode) {
    const PortInUseCase& c = GetParam();
    LoopbackUdp holder(0, c.holderReuses);
    std::vector<ReportedError> errors;
    TqzUDPSocket socket;
    recordErrors(socket, errors);
    socket.setPort(holder.port());

    try {
        socket.setActive(true);
        // FAIL returns from the test, so the checks after the try block run only when the
        // exception was caught.
        FAIL() << "activation should have failed";
    } catch (const TUDPException& e) {
        EXPECT_EQ(e.code(), EADDRINUSE);
        // The right-hand side is a std::string, so this compares the text and not two pointers.
        EXPECT_EQ(e.what(), withCode("初始化套接字发生错误，错误码是", EADDRINUSE));
    }
    EXPECT_FALSE(socket.active());
    EXPECT_THAT(errors, ElementsAre(ReportedError{UdpErrorKind::Opening, EADDRINUSE}));
}

INSTANTIATE_TEST_SUITE_P(TqzUDPSocket, BindingAPortInUse,
                         ::testing::Values(PortInUseCase{"HolderRefusesSharing", false},
                                           PortInUseCase{"HolderAllowsSharing", true}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TqzUDPSocket, ErrorHandlerClearingTheCodeSuppressesTheOpeningException) {
    LoopbackUdp holder;
    std::vector<ReportedError> errors;
    TqzUDPSocket socket;
    recordErrors(socket, errors, /*clearCode=*/true);
    socket.setPort(holder.port());

    // The handler sets the code to 0, so activation fails without an exception and the caller has
    // to ask active() for the outcome.
    EXPECT_NO_THROW(socket.setActive(true));

    EXPECT_FALSE(socket.active());
    EXPECT_THAT(errors, ElementsAre(ReportedError{UdpErrorKind::Opening, EADDRINUSE}));
}

// Lowers the descriptor limit and fills the table so that exactly `spare` descriptors are
// left; restores both on destruction.
class DescriptorShortage {
public:
    // Acts on the whole process: while it lives, other threads run short of descriptors as well.
    explicit DescriptorShortage(int spare) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        // A small table fills quickly. A limit of 1024 becomes 256, while one of 100 stays as it
        // is. Only the soft limit changes, so the destructor can raise it again without
        // privileges.
        lowered.rlim_cur = std::min<rlim_t>(saved_.rlim_cur, 256);
        ::setrlimit(RLIMIT_NOFILE, &lowered);
        // Opens until the table is full; descriptors the process held before count towards the
        // limit, so their number need not be known.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) held_.push_back(fd);
        for (int i = 0; i < spare && !held_.empty(); ++i) release();
    }
    ~DescriptorShortage() {
        while (!held_.empty()) release();
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    // A copy would close the same descriptors a second time.
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    // How many descriptors can still be opened (and are closed again).
    int countSpare() const {
        std::vector<int> opened;
        // Uses up what is left to get an exact count; each descriptor leaked since the constructor
        // ran lowers it by one.
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) opened.push_back(fd);
        for (const int fd : opened) ::close(fd);
        return static_cast<int>(opened.size());
    }

private:
    // Needs a non-empty held_, which both callers check first.
    void release() {
        ::close(held_.back());
        held_.pop_back();
    }

    rlimit saved_{};
    std::vector<int> held_;
};

struct ShortageCase {
    const char* name;
    int spare;
    std::string message;
    int code;
};

class ActivationWithoutDescriptors : public ::testing::TestWithParam<ShortageCase> {};

TEST_P(ActivationWithoutDescriptors, FailsWithItsTextAndLeaksNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer opens descriptors of its own while reporting";
#endif
    const ShortageCase& c = GetParam();
    TqzUDPSocket socket;
    std::optional<TUDPException> failure;
    int spareAfter = -1;
    // The sanitizers' first type check of an exception object opens a pipe; one check made
    // here spares it the descriptors that are about to run out.
    failure.emplace(c.message);
    // Emptied again, so that the check below tells whether the activation threw.
    failure.reset();
    {
        // Only the activation and the recount run under the shortage. The checks wait until the
        // scope has ended, as reporting a failure may need descriptors too.
        DescriptorShortage shortage(c.spare);
        try {
            socket.setActive(true);
        } catch (const TUDPException& e) {
            // Copied out, since the caught exception is gone once the handler ends.
            failure = e;
        }
        spareAfter = shortage.countSpare();
    }
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->what(), c.message);
    EXPECT_EQ(failure->code(), c.code);
    EXPECT_FALSE(socket.active());
    // An unchanged count means that the failed activation closed what it had opened. With one
    // spare, the socket takes it, the wake-up event finds none, and the socket must be closed for
    // the count to be 1 again.
    EXPECT_EQ(spareAfter, c.spare);
}

INSTANTIATE_TEST_SUITE_P(
    TqzUDPSocket, ActivationWithoutDescriptors,
    ::testing::Values(
        // No descriptor for the socket itself.
        ShortageCase{"NoneForTheSocket", 0, withCode("初始化套接字发生错误，错误码是", EMFILE),
                     EMFILE},
        // The socket opens, the receive thread's wake-up event cannot.
        ShortageCase{"NoneForTheReceiveThread", 1, "建立监听线程发生错误!", EMFILE}),
    [](const auto& testCase) { return std::string(testCase.param.name); });

struct OversizedCase {
    const char* name;
    bool clearCode;
    // An error code left standing turns into an exception inside the data handler and counts as
    // one failure; a cleared one lets the handler return normally.
    std::uint64_t handlerFailures;
};

class OversizedDatagram : public ::testing::TestWithParam<OversizedCase> {};

TEST_P(OversizedDatagram, IsReportedAsAReceiveErrorAndNotDelivered) {
    const OversizedCase& c = GetParam();
    std::vector<ReportedError> errors;
    // Room for 8 bytes: "nine byte" has 9 and does not fit, "eight by" has 8 and just does.
    DatagramInbox inbox(8);
    TqzUDPSocket socket;
    socket.OnDataReady = inbox.reader();
    recordErrors(socket, errors, c.clearCode);
    socket.setActive(true);
    LoopbackUdp peer;

    peer.sendTo(bytesOf("nine byte"), socket.port());
    peer.sendTo(bytesOf("eight by"), socket.port());

    // The second datagram is handled after the first, so once it is here the error has been
    // recorded and the vector can be read.
    const auto datagram = inbox.next();
    ASSERT_TRUE(datagram);
    EXPECT_EQ(datagram->bytes, bytesOf("eight by"));
    EXPECT_THAT(errors, ElementsAre(ReportedError{UdpErrorKind::Receiving, EMSGSIZE}));
    EXPECT_EQ(socket.handlerFailures(), c.handlerFailures);
}

INSTANTIATE_TEST_SUITE_P(TqzUDPSocket, OversizedDatagram,
                         ::testing::Values(OversizedCase{"ErrorRaised", false, 1},
                                           OversizedCase{"ErrorClearedByTheHandler", true, 0}),
                         [](const auto& testCase) { return std::string(testCase.param.name); });

TEST(TqzUDPSocket, AReadWithNothingQueuedReturnsZeroSilently) {
    std::vector<ReportedError> errors;
    std::promise<std::vector<int>> counts;
    TqzUDPSocket socket;
    recordErrors(socket, errors);
    socket.OnDataReady = [&](TqzUDPSocket& sender, const UdpSender&) {
        std::uint8_t buffer[64];
        std::uint16_t port = 0;
        std::uint32_t address = 0;
        const int first = sender.recvFrom(buffer, port, address);
        // The only datagram is gone by now; the read has to return at once, as blocking here would
        // hold up the receive thread.
        const int second = sender.recvFrom(buffer, port, address);
        counts.set_value({first, second});
    };
    socket.setActive(true);
    LoopbackUdp peer;

    peer.sendTo(bytesOf("only one"), socket.port());

    // The handler may have set the value already; the promise keeps it, so fetching the future
    // this late loses nothing.
    auto future = counts.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_EQ(future.get(), (std::vector<int>{8, 0}));
    EXPECT_TRUE(errors.empty());
}

TEST(TqzUDPSocket, SendingToTheAllOnesAddressThrows) {
    TqzUDPSocket socket;
    socket.setActive(true);
    try {
        // This address is refused with an exception, unlike the failed sends in the next test,
        // which return false.
        socket.sendTo(bytesOf("x"), 9, 0xFFFFFFFF);
        FAIL() << "send should have thrown";
    } catch (const TUDPException& e) {
        EXPECT_STREQ(e.what(), "无效的远程主机地址!");
    }
}

TEST(TqzUDPSocket, FailedSendsReportThroughOnErrorAndTheResult) {
    LoopbackUdp peer;
    // The largest payload is 65507 bytes: 65535 less 20 for the IP header and 8 for the UDP
    // header.
    const std::vector<std::uint8_t> tooLong(70000, 0x5A);  // over the IPv4 datagram limit

    std::vector<ReportedError> activeErrors;
    TqzUDPSocket active;
    recordErrors(active, activeErrors);
    active.setActive(true);
    // The handler leaves the code standing, yet a failed send does not throw as a failed
    // activation does; it returns false.
    EXPECT_FALSE(active.sendTo(tooLong, peer.port(), loopbackAddress()));
    EXPECT_THAT(activeErrors, ElementsAre(ReportedError{UdpErrorKind::Sending, EMSGSIZE}));

    std::vector<ReportedError> inactiveErrors;
    TqzUDPSocket inactive;
    recordErrors(inactive, inactiveErrors);
    // Never activated, so there is no open descriptor to send on; this too is reported through the
    // handler, as EBADF.
    EXPECT_FALSE(inactive.sendTo(bytesOf("x"), peer.port(), loopbackAddress()));
    EXPECT_THAT(inactiveErrors, ElementsAre(ReportedError{UdpErrorKind::Sending, EBADF}));
}

// The directed broadcast address of the first interface that has one.
std::optional<std::uint32_t> findBroadcastAddress() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return std::nullopt;
    std::optional<std::uint32_t> found;
    for (const ifaddrs* it = list; it && !found; it = it->ifa_next) {
        // An entry may come without an address, so the pointer is tested before the family is
        // read. The flag is tested because the broadcast field can hold a point-to-point peer's
        // address instead.
        if (it->ifa_addr && it->ifa_addr->sa_family == AF_INET && (it->ifa_flags & IFF_BROADCAST) &&
            it->ifa_broadaddr) {
            // Copies the value, already in the network byte order that sendTo takes, so it stays
            // valid after the list is freed.
            found = reinterpret_cast<const sockaddr_in*>(it->ifa_broadaddr)->sin_addr.s_addr;
        }
    }
    ::freeifaddrs(list);
    return found;
}

TEST(TqzUDPSocket, BroadcastOptionDecidesWhetherABroadcastAddressMayBeUsed) {
    const auto broadcastAddress = findBroadcastAddress();
    if (!broadcastAddress) GTEST_SKIP() << "no interface with an IPv4 broadcast address";
    // Each round uses a new socket, with the option set before activation.
    for (const bool broadcast : {false, true}) {
        std::vector<ReportedError> errors;
        TqzUDPSocket socket;
        recordErrors(socket, errors);
        socket.setBroadcast(broadcast);
        socket.setActive(true);

        // The send must succeed exactly when the option is on; without it the system refuses a
        // broadcast address with EACCES.
        EXPECT_EQ(socket.sendTo(bytesOf("all"), 9, *broadcastAddress), broadcast);
        if (!broadcast) {
            EXPECT_THAT(errors, ElementsAre(ReportedError{UdpErrorKind::Sending, EACCES}));
        }
    }
}

}  // namespace
}  // namespace kiv
