/*
 * Runs one UDP socket that both admits media users and carries their streams. Received batches are
 * split on the receive thread: registrations are copied and posted to the loop thread, where the
 * authority decides and the answer is sent, and the rest goes straight to relay_, whose output
 * leaves through outbox_ and flush(). Two loop timers drive loss requests and the sweep of silent
 * publishers through the same relay. mutex_ covers relay_, outbox_ and the relay address, so code
 * reached from outbox_ must not lock it again.
 */
#include "server/MediaServer.h"

#include <algorithm>

#include "server/HallServer.h"
#include "server/ServerLog.h"

namespace kiv {

MediaServer::MediaServer(EventLoop& loop, MediaAuthority& authority,
                         std::uint32_t capBytesPerSecond)
    : loop_(loop),
      authority_(authority),
      relay_(capBytesPerSecond),
      outbox_([this](std::span<const UdpDatagram> datagrams) { flush(datagrams); }),
      lossTimer_(loop, [this] { askForLosses(); }),
      sweepTimer_(loop, [this] { sweep(); }) {
    socket_.socket().setReceiveBufferSize(kBufferBytes);
    socket_.socket().setSendBufferSize(kBufferBytes);
    // Set here so that the callback is in place before start() activates the socket.
    socket_.OnReceiveBatch = [this](std::span<const UdpDatagram> batch) { receiveBatch(batch); };
    lossTimer_.setInterval(kLossIntervalMs);
    sweepTimer_.setInterval(kSweepIntervalMs);
}

MediaServer::~MediaServer() {
    // socket_ is declared before mutex_, relay_ and outbox_ and so is destroyed after them;
    // stopping it here keeps its callback from reaching members that are already gone.
    stop();
}

void MediaServer::start(std::uint32_t localAddress, std::uint16_t port,
                        std::uint32_t relayAddress) {
    socket_.socket().setLocalAddress(localAddress);
    socket_.setPort(port);
    // Activation comes before the steps below: if the bind throws, the relay address stays as it
    // was and neither timer runs. It also has to precede boundPort(), which matters when port is 0
    // and the system picks one.
    socket_.setActive(true);
    {
        const std::lock_guard lock(mutex_);
        // This overwrites whatever setRelay() stored earlier, so a relay in front has to be set
        // after start().
        relayAddress_ = relayAddress;
        relayPort_ = socket_.boundPort();
    }
    lossTimer_.start();
    sweepTimer_.start();
}

void MediaServer::stop() {
    lossTimer_.stop();
    sweepTimer_.stop();
    socket_.setActive(false);
}

void MediaServer::setRelay(std::uint32_t address, std::uint16_t port) {
    const std::lock_guard lock(mutex_);
    relayAddress_ = address;
    relayPort_ = port;
}

void MediaServer::setCap(std::uint32_t bytesPerSecond) {
    // The receive thread holds the same lock for a whole batch, so a new cap takes effect between
    // batches.
    const std::lock_guard lock(mutex_);
    relay_.setCap(bytesPerSecond);
}

bool MediaServer::isRegistration(std::span<const std::uint8_t> bytes) const {
    return readPublishRequest(bytes) || readReceiveRequest(bytes);
}

void MediaServer::receiveBatch(std::span<const UdpDatagram> batch) {
    // One tick and one lock serve the whole batch, so its datagrams count as arriving together.
    const Tick now = loop_.tick();
    const std::lock_guard lock(mutex_);
    for (const UdpDatagram& datagram : batch) {
        // The size test is cheap, spares other datagrams the parsing and makes the copy below fit
        // the array exactly. A datagram of that size that parses as neither request still goes to
        // the relay.
        if (datagram.bytes.size() == media_registration::kBytes && isRegistration(datagram.bytes)) {
            // The receive thread raises waiting_ and the loop thread lowers it, so the count can
            // only fall between this test and the increment. With 256 waiting, the next
            // registration is counted and dropped.
            if (waiting_.load() >= kMaxWaiting) {
                ++registrationsDropped_;
                continue;
            }
            ++waiting_;
            // datagram.bytes is a view of memory owned elsewhere, while the closure runs later on
            // the loop thread, so it carries its own copy.
            Registration bytes{};
            std::copy(datagram.bytes.begin(), datagram.bytes.end(), bytes.begin());
            loop_.post([this, address = datagram.address, port = datagram.port, bytes] {
                --waiting_;
                onRegistration(address, port, bytes);
            });
            continue;
        }
        relay_.receive(datagram.address, datagram.port, datagram.bytes, now, outbox_);
    }
}

void MediaServer::onRegistration(std::uint32_t address, std::uint16_t port,
                                 const Registration& bytes) {
    // Only raw bytes cross the threads, so the request is parsed again here.
    if (const auto publish = readPublishRequest(bytes)) {
        onPublish(address, port, *publish);
    } else if (const auto receive = readReceiveRequest(bytes)) {
        onReceive(address, port, *receive);
    }
}

void MediaServer::onPublish(std::uint32_t address, std::uint16_t port,
                            const MediaRegistration& request) {
    // The authority is asked before the lock is taken, so a slow decision does not hold up the
    // receive thread.
    const MediaDecision decision = authority_.publisher(request.keyText, address);
    if (decision.kind == MediaDecision::Kind::NoKey) {
        ++noKey_;
        return;
    }
    const bool allowed = decision.kind == MediaDecision::Kind::Allowed;
    // The room registers as user 0: the answer echoes what the request carried, or the
    // client would not take it.
    const MediaRecord answer =
        buildPublishAnswer({allowed ? std::uint8_t{0} : kRefused, request.userId});
    const std::lock_guard lock(mutex_);
    if (allowed) {
        // The relay knows the publisher by the authority's user id, not by the one in the request.
        // He is added before the answer leaves, so the stream he starts on receiving it finds him
        // registered.
        relay_.addPublisher(decision.userId, address, port, loop_.tick());
        ++publishAccepted_;
        logEvent("media: user " + std::to_string(decision.userId) + " publishes from " +
                 endpointText(address, port));
    } else {
        ++publishRefused_;
    }
    socket_.send(address, port, answer);
}

void MediaServer::onReceive(std::uint32_t address, std::uint16_t port,
                            const MediaRegistration& request) {
    // request.userId names the member to be watched, not the one who asks.
    const MediaDecision decision = authority_.watcher(request.keyText, address, request.userId);
    if (decision.kind == MediaDecision::Kind::NoKey) {
        ++noKey_;
        return;
    }
    const std::lock_guard lock(mutex_);
    // A refusal goes out as this untouched default, with no relay filled in.
    ReceiveAnswer answer;
    // Watchers hear of a new mic holder as he does, and ask before his own registration can
    // arrive; a refusal would be final for them, so the mic alone decides, and the
    // subscription waits for his stream.
    if (decision.kind == MediaDecision::Kind::Allowed) {
        // The grant is in place before the answer leaves, so the first 1001 finds it.
        relay_.grant(request.userId, address, loop_.tick());
        answer.relayAddress = relayAddress_;
        answer.relayPort = relayPort_;
        answer.relayText = endpointText(relayAddress_, relayPort_);
        ++receiveGranted_;
    } else {
        ++receiveRefused_;
    }
    socket_.send(address, port, buildReceiveAnswer(answer));
}

void MediaServer::flush(std::span<const UdpDatagram> datagrams) {
    // Runs inside relay calls that already hold mutex_, so it takes no lock itself. Datagrams the
    // socket does not take are counted and not retried: 10 handed over and 7 taken adds 3.
    const std::size_t taken = socket_.sendBatch(datagrams);
    sendsDropped_ += datagrams.size() - taken;
}

void MediaServer::askForLosses() {
    const std::lock_guard lock(mutex_);
    relay_.askForLosses(loop_.tick(), outbox_);
}

void MediaServer::dropPublisher(std::int32_t userId) {
    const std::lock_guard lock(mutex_);
    if (relay_.dropPublisher(userId))
        logEvent("media: user " + std::to_string(userId) + " left his mic, no longer relayed");
}

void MediaServer::sweep() {
    const std::lock_guard lock(mutex_);
    for (const std::int32_t userId : relay_.sweep(loop_.tick()))
        logEvent("media: user " + std::to_string(userId) + " silent, no longer publishing");
}

MediaServer::Statistics MediaServer::statistics() const {
    Statistics s;
    {
        const std::lock_guard lock(mutex_);
        s.counters = relay_.counters();
        s.publishers = relay_.publisherCount();
        s.subscriptions = relay_.subscriptionCount();
        s.grants = relay_.grantCount();
        s.sent = outbox_.sent();
        s.sendsDropped = sendsDropped_;
    }
    // These counters are atomics read outside the lock, so they can be slightly newer than the
    // figures copied above.
    s.registrationsDropped = registrationsDropped_;
    s.publishAccepted = publishAccepted_;
    s.publishRefused = publishRefused_;
    s.receiveGranted = receiveGranted_;
    s.receiveRefused = receiveRefused_;
    s.noKey = noKey_;
    return s;
}

std::string MediaServer::statisticsText() const {
    // Works on a copy, so the lock is not held while the text is built. Three publishers become
    // the line "media-publishers 3".
    const Statistics s = statistics();
    const MediaCounters& c = s.counters;
    const std::pair<const char*, std::uint64_t> figures[] = {
        {"publishers", s.publishers},
        {"subscriptions", s.subscriptions},
        {"grants", s.grants},
        {"publish-accepted", s.publishAccepted},
        {"publish-refused", s.publishRefused},
        {"receive-granted", s.receiveGranted},
        {"receive-refused", s.receiveRefused},
        {"registrations-without-key", s.noKey},
        {"registrations-dropped", s.registrationsDropped},
        {"relayed", c.relayed},
        {"sent", s.sent},
        {"sends-dropped", s.sendsDropped},
        {"duplicates", c.duplicates},
        {"capped", c.capped},
        {"unregistered", c.unregistered},
        {"malformed", c.malformed},
        {"resends-answered", c.resendsAnswered},
        {"resends-refused", c.resendsRefused},
        {"requests-sent", c.requestsSent},
        {"requests-withheld", c.requestsWithheld},
        {"subscribes-refused", c.subscribesRefused},
        {"publishers-silent", c.publishersSilent},
        {"subscriptions-expired", c.subscriptionsExpired},
        {"publishers-revoked", c.publishersRevoked},
    };
    std::string text;
    for (const auto& [name, value] : figures)
        text += std::string("media-") + name + " " + std::to_string(value) + "\n";
    return text;
}

}  // namespace kiv
