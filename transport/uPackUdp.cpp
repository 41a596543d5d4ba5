#include "transport/uPackUdp.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <random>
#include <stdexcept>

namespace kiv {

using namespace packudp;

// A sent fragment awaiting its acknowledgement, with the complete datagram for resends.
struct TPackUdp::Fragment {
    std::uint32_t packetId;
    std::uint32_t address;
    std::uint16_t port;
    std::uint16_t datagramLength;
    std::int32_t sendCount;
    Tick lastSendTick;
    std::uint8_t datagram[kFragmentHeaderBytes + kMaxFragmentPayload];
};

// A message whose fragments are still coming. The nodes of one sender form a chain; all nodes
// also form one list from the oldest to the newest, for the sweep and the memory budget.
struct TPackUdp::PartialMessage {
    PartialMessage* prev;
    PartialMessage* next;
    PartialMessage* older;
    PartialMessage* newer;
    std::uint8_t* buffer;
    std::uint32_t senderKey;
    Tick createdTick;
    std::uint16_t messageId;
    std::uint16_t totalLength;
    std::uint16_t receivedBytes;
};

namespace {

// Pool blocks are aligned to 8 bytes only when their size is a multiple of 8.
template <class T>
constexpr std::uint32_t poolBlockSize() {
    static_assert(alignof(T) <= 8);
    return (sizeof(T) + 7) & ~std::size_t{7};
}

std::int32_t tableKey(std::uint32_t key) {
    return static_cast<std::int32_t>(key);
}

}  // namespace

TPackUdp::TPackUdp(EventLoop& loop)
    : loop_(loop),
      resendTimer_(loop, [this] { onResendTimer(); }),
      fragmentPool_(poolBlockSize<Fragment>()),
      partialPool_(poolBlockSize<PartialMessage>()) {
    endpoint_.OnReceiveBatch = [this](std::span<const UdpDatagram> batch) { handleBatch(batch); };
    resendTimer_.setInterval(kResendIntervalMs);
}

TPackUdp::~TPackUdp() {
    setActive(false);
    clearTables();  // also what reached handleDatagram without a socket
}

void TPackUdp::setActive(bool active) {
    if (active == endpoint_.active()) return;
    if (active) {
        // A new link must not look like the one before it on the same port, whose fragments
        // the peer may still remember; peers accept any id.
        std::random_device random;
        packetCounter_ =
            static_cast<std::int32_t>(random() % (static_cast<std::uint32_t>(kLastPacketId) + 1));
        messageCounter_ =
            static_cast<std::int32_t>(random() % (static_cast<std::uint32_t>(kLastMessageId) + 1));
        endpoint_.setActive(true);
        resendTimer_.start();
        return;
    }
    resendTimer_.stop();
    endpoint_.setActive(false);  // joins the receive thread: the tables are ours alone now
    packetCounter_ = 0;
    messageCounter_ = 0;
    clearTables();
}

void TPackUdp::send(std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> message) {
    if (message.size() > kMaxMessageBytes)
        throw std::length_error("message longer than 65535 bytes");
    messageCounter_ = nextMessageId(messageCounter_);
    FragmentHeader header;
    header.messageId = static_cast<std::uint16_t>(messageCounter_);
    header.totalLength = static_cast<std::uint16_t>(message.size());
    const Tick now = loop_.tick();
    sending_.clear();
    outgoing_.clear();
    for (std::size_t offset = 0; offset < message.size(); offset += kMaxFragmentPayload) {
        packetCounter_ = nextPacketId(packetCounter_);
        header.packetId = static_cast<std::uint32_t>(packetCounter_);
        header.offset = static_cast<std::uint16_t>(offset);
        header.length =
            static_cast<std::uint16_t>(std::min(kMaxFragmentPayload, message.size() - offset));
        Fragment* fragment = makeFragment(address, port, header, message.data() + offset, now);
        if (fragment == nullptr) continue;  // out of memory: as good as lost on the wire
        sending_.push_back(fragment);
        outgoing_.push_back({address, port, {fragment->datagram, fragment->datagramLength}});
    }
    if (sending_.empty()) return;
    {
        // Filed before they leave: an acknowledgement can come back before sendmmsg returns.
        std::lock_guard lock(pendingMutex_);
        for (Fragment* fragment : sending_) pending_.add(tableKey(fragment->packetId), fragment);
    }
    // An acknowledgement may free a record before the call reads it; the block keeps its bytes
    // until this thread, the pool's only taker, asks for one again.
    const std::size_t handed = endpoint_.sendBatch(outgoing_);
    if (handed == sending_.size()) return;
    // The socket's buffer is full: the rest have not been sent, so their first send is still
    // to come, from the resend timer.
    std::lock_guard lock(pendingMutex_);
    for (std::size_t i = handed; i < sending_.size(); ++i) {
        if (const auto found = pending_.find(tableKey(sending_[i]->packetId))) {
            static_cast<Fragment*>(*found)->sendCount = 0;
        }
    }
}

TPackUdp::Fragment* TPackUdp::makeFragment(std::uint32_t address, std::uint16_t port,
                                           const FragmentHeader& header,
                                           const std::uint8_t* payload, Tick now) {
    void* block = fragmentPool_.get(poolBlockSize<Fragment>());
    if (block == nullptr) return nullptr;
    auto* fragment = new (block) Fragment;
    fragment->packetId = header.packetId;
    fragment->address = address;
    fragment->port = port;
    fragment->datagramLength = static_cast<std::uint16_t>(kFragmentHeaderBytes + header.length);
    fragment->sendCount = 1;
    fragment->lastSendTick = now;
    writeFragmentHeader(fragment->datagram, header);
    std::memcpy(fragment->datagram + kFragmentHeaderBytes, payload, header.length);
    return fragment;
}

void TPackUdp::handleDatagram(std::uint32_t address, std::uint16_t port,
                              std::span<const std::uint8_t> bytes) {
    const UdpDatagram datagram{address, port, bytes};
    handleBatch({&datagram, 1});
}

// The batch's acknowledgements are settled first, so that when the owner hears of anything
// in the batch, what the peer acknowledged before it is settled. Then every message of the
// batch reaches the owner before any acknowledgement leaves: the peer's next message finds this
// side ready, and the round trip does not wait for the send.
void TPackUdp::handleBatch(std::span<const UdpDatagram> batch) {
    const Tick now = loop_.tick();
    settleAcks(batch);
    acksToSend_.clear();
    if (ackImages_.size() < batch.size()) ackImages_.resize(batch.size());
    for (const UdpDatagram& datagram : batch) {
        try {
            handleOne(datagram, now);
        } catch (...) {
            // One datagram the layer could not take (out of memory) must not cost the batch.
        }
    }
    if (!acksToSend_.empty()) endpoint_.sendBatch(acksToSend_);
    if (OnBatchDone) {
        try {
            OnBatchDone();
        } catch (...) {
            ++handlerFailures_;
        }
    }
}

void TPackUdp::handleOne(const UdpDatagram& datagram, Tick now) {
    switch (classify(datagram.bytes)) {
        case DatagramKind::Raw:
            deliver(datagram.address, datagram.port, datagram.bytes);
            break;
        case DatagramKind::Fragment: {
            // Duplicates too: the first acknowledgement may have been lost.
            auto& ack = ackImages_[acksToSend_.size()];
            writeAck(ack.data(), readFragmentHeader(datagram.bytes).packetId);
            acksToSend_.push_back({datagram.address, datagram.port, ack});
            onFragment(datagram.address, datagram.port, datagram.bytes, now);
            break;
        }
        case DatagramKind::Ack:
            break;  // settled before
        case DatagramKind::Malformed:
            break;  // no acknowledgement: the peer resends
    }
}

void TPackUdp::onFragment(std::uint32_t address, std::uint16_t port,
                          std::span<const std::uint8_t> bytes, Tick now) {
    const FragmentHeader header = readFragmentHeader(bytes);
    if (seenFragments_.seenBefore(address, port, header.packetId, now)) return;
    const std::uint8_t* payload = bytes.data() + kFragmentHeaderBytes;
    if (header.length == header.totalLength && header.offset == 0) {
        deliver(address, port, {payload, header.length});
        return;
    }
    reassemble(address, port, header, payload);
}

// Packet ids are easy to guess: only the peer a fragment went to may settle it.
void TPackUdp::settleAcks(std::span<const UdpDatagram> batch) {
    std::unique_lock<std::mutex> lock;
    for (const UdpDatagram& datagram : batch) {
        if (classify(datagram.bytes) != DatagramKind::Ack) continue;
        if (!lock) lock = std::unique_lock(pendingMutex_);
        const std::uint32_t packetId = readAckPacketId(datagram.bytes);
        const auto found = pending_.find(tableKey(packetId));
        if (!found) continue;
        auto* fragment = static_cast<Fragment*>(*found);
        if (fragment->address != datagram.address || fragment->port != datagram.port) continue;
        pending_.remove(tableKey(packetId));
        fragmentPool_.release(fragment);
    }
}

void TPackUdp::reassemble(std::uint32_t address, std::uint16_t port, const FragmentHeader& header,
                          const std::uint8_t* payload) {
    // A fragment that does not fit its message would write past the buffer: drop it.
    if (header.offset + header.length > header.totalLength) return;
    const std::uint32_t key = senderKey(address, port);
    std::lock_guard lock(reassemblyMutex_);
    PartialMessage* node = findOrCreatePartial(key, header);
    if (node == nullptr) return;
    std::memcpy(node->buffer + header.offset, payload, header.length);
    node->receivedBytes = static_cast<std::uint16_t>(node->receivedBytes + header.length);
    if (node->receivedBytes < node->totalLength) return;
    // The owner is called with the reassembly lock held; it must not call back into this object.
    deliver(address, port, {node->buffer, node->totalLength});
    unlinkPartial(node);
}

TPackUdp::PartialMessage* TPackUdp::findOrCreatePartial(std::uint32_t key,
                                                        const FragmentHeader& header) {
    int senderPartials = 0;
    for (PartialMessage* node = chainOf(key); node != nullptr; node = node->next) {
        if (node->messageId != header.messageId) {
            ++senderPartials;
            continue;
        }
        // A fragment that disagrees on the message's length belongs to no message we know.
        return node->totalLength == header.totalLength ? node : nullptr;
    }
    // An empty fragment of a longer message carries nothing worth keeping a record for.
    if (header.length == 0) return nullptr;
    const std::size_t cost = partialMessageCost(header.totalLength);
    if (senderPartials >= kMaxPartialsPerSender) evictOldestOf(chainOf(key));
    while (partialCount_ >= kMaxPartialMessages && oldestPartial_ != nullptr) {
        unlinkPartial(oldestPartial_);
        ++partialEvictions_;
    }
    if (!makeRoomFor(cost)) return nullptr;
    void* block = partialPool_.get(poolBlockSize<PartialMessage>());
    if (block == nullptr) return nullptr;
    auto* buffer = new (std::nothrow) std::uint8_t[header.totalLength]();
    if (buffer == nullptr) {
        partialPool_.release(block);
        return nullptr;
    }
    auto* node = new (block)
        PartialMessage{nullptr,      nullptr,          newestPartial_,     nullptr, buffer, key,
                       loop_.tick(), header.messageId, header.totalLength, 0};
    (newestPartial_ ? newestPartial_->newer : oldestPartial_) = node;
    newestPartial_ = node;
    if (PartialMessage* first = chainOf(key)) {
        // In behind the head, so that the table entry keeps pointing at the chain's start.
        node->prev = first;
        node->next = first->next;
        if (first->next) first->next->prev = node;
        first->next = node;
    } else {
        partials_.add(tableKey(key), node);
    }
    ++partialCount_;
    partialBytes_ += cost;
    return node;
}

TPackUdp::PartialMessage* TPackUdp::chainOf(std::uint32_t key) const {
    const auto head = partials_.find(tableKey(key));
    return head ? static_cast<PartialMessage*>(*head) : nullptr;
}

// With a budget, the oldest partial messages give way to a new one; a message larger than the
// whole budget is refused.
bool TPackUdp::makeRoomFor(std::size_t cost) {
    if (partialBudgetBytes_ == 0) return true;
    if (cost > partialBudgetBytes_) return false;
    while (oldestPartial_ != nullptr && partialBytes_ + cost > partialBudgetBytes_) {
        unlinkPartial(oldestPartial_);
        ++partialEvictions_;
    }
    return true;
}

// The chain is short (kMaxPartialsPerSender), so finding its oldest by a walk is cheap.
void TPackUdp::evictOldestOf(PartialMessage* chain) {
    if (chain == nullptr) return;
    const Tick now = loop_.tick();
    PartialMessage* oldest = chain;  // the head was created first, so it wins a tie
    for (PartialMessage* node = chain->next; node != nullptr; node = node->next) {
        if (ticksSince(now, node->createdTick) > ticksSince(now, oldest->createdTick))
            oldest = node;
    }
    unlinkPartial(oldest);
    ++partialEvictions_;
}

std::size_t TPackUdp::partialMessageCost(std::size_t totalLength) {
    // The record with its pool header, and a table entry with its index node.
    static_assert(kPartialBookkeepingBytes >= poolBlockSize<PartialMessage>() +
                                                  TBlockMemoryMng::kHeaderBytes +
                                                  2 * sizeof(THashList::Entry));
    // The heap adds a word and rounds to 16 bytes.
    const std::size_t buffer = std::max<std::size_t>(32, (totalLength + 8 + 15) & ~std::size_t{15});
    return kPartialBookkeepingBytes + buffer;
}

void TPackUdp::unlinkPartial(PartialMessage* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else if (node->next) {
        partials_.setValue(tableKey(node->senderKey), node->next);
    } else {
        partials_.remove(tableKey(node->senderKey));
    }
    if (node->next) node->next->prev = node->prev;
    (node->older ? node->older->newer : oldestPartial_) = node->newer;
    (node->newer ? node->newer->older : newestPartial_) = node->older;
    partialBytes_ -= partialMessageCost(node->totalLength);
    --partialCount_;
    delete[] node->buffer;
    partialPool_.release(node);
}

void TPackUdp::deliver(std::uint32_t address, std::uint16_t port,
                       std::span<const std::uint8_t> message) {
    if (!OnReceive) return;
    try {
        OnReceive(*this, address, message, port);
    } catch (...) {
        ++handlerFailures_;  // one bad message must not stop reception
    }
}

void TPackUdp::onResendTimer() {
    const Tick now = loop_.tick();
    resendDue(now);
    sweepStalePartials(now, kSweepBatch);
}

// A fragment is resent once more than 700, 900 and 1100 ms have passed since its previous
// send, and forgotten right after its fourth send. The resends of one tick go out together,
// under the pending lock: the timer may run on another thread than send(), and a record must
// not go back to the pool before its bytes are out. A resend the socket could not take (its
// buffer full) is not counted, and is tried at the next tick.
void TPackUdp::resendDue(Tick now) {
    std::lock_guard lock(pendingMutex_);
    resending_.clear();
    due_.clear();
    for (const THashList::Entry* entry = pending_.first(); entry != nullptr; entry = entry->next) {
        auto* fragment = static_cast<Fragment*>(entry->value);
        const auto waitMs = static_cast<std::uint32_t>(fragment->sendCount * 200 + 500);
        if (ticksSince(now, fragment->lastSendTick) <= waitMs) continue;
        resending_.push_back(
            {fragment->address, fragment->port, {fragment->datagram, fragment->datagramLength}});
        due_.push_back(fragment);
    }
    const std::size_t handed = endpoint_.sendBatch(resending_);
    for (std::size_t i = 0; i < handed && i < due_.size(); ++i) {
        Fragment* fragment = due_[i];
        fragment->lastSendTick = now;
        if (++fragment->sendCount >= kMaxSends) {
            ++givenUp_;
            pending_.remove(tableKey(fragment->packetId));
            fragmentPool_.release(fragment);
        }
    }
}

int TPackUdp::forgetPeer(std::uint32_t address, std::uint16_t port) {
    std::lock_guard lock(pendingMutex_);
    int forgotten = 0;
    for (const THashList::Entry* entry = pending_.first(); entry != nullptr;) {
        const THashList::Entry* next = entry->next;
        auto* fragment = static_cast<Fragment*>(entry->value);
        if (fragment->address == address && fragment->port == port) {
            pending_.remove(entry->key);
            fragmentPool_.release(fragment);
            ++forgotten;
        }
        entry = next;
    }
    return forgotten;
}

// The age list is in creation order, so the stale ones are all at its front: a sweep that
// finds none costs one comparison, and one that finds many stops at `limit`, the rest going at
// the next ticks.
void TPackUdp::sweepStalePartials(Tick now, int limit) {
    std::lock_guard lock(reassemblyMutex_);
    for (int dropped = 0; dropped < limit && oldestPartial_ != nullptr &&
                          ticksSince(now, oldestPartial_->createdTick) > kPartialMessageLifetimeMs;
         ++dropped) {
        unlinkPartial(oldestPartial_);
    }
}

void TPackUdp::clearTables() {
    {
        std::lock_guard lock(pendingMutex_);
        for (const THashList::Entry* entry = pending_.first(); entry; entry = entry->next) {
            fragmentPool_.release(entry->value);
        }
        pending_.clear();
    }
    {
        std::lock_guard lock(reassemblyMutex_);
        while (oldestPartial_ != nullptr) unlinkPartial(oldestPartial_);
    }
    seenFragments_.clear();
}

int TPackUdp::pendingFragments() const {
    std::lock_guard lock(pendingMutex_);
    return pending_.count();
}

int TPackUdp::partialMessages() const {
    std::lock_guard lock(reassemblyMutex_);
    return partialCount_;
}

std::size_t TPackUdp::partialMessageBytes() const {
    std::lock_guard lock(reassemblyMutex_);
    return partialBytes_;
}

void TPackUdp::setPartialMessageBudget(std::size_t bytes) {
    std::lock_guard lock(reassemblyMutex_);
    partialBudgetBytes_ = bytes;
}

}  // namespace kiv
