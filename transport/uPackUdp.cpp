#include "transport/uPackUdp.h"

#include <cstring>
#include <new>
#include <stdexcept>

namespace kiv {

using namespace packudp;

// A sent fragment awaiting its acknowledgement, with the complete datagram for resends.
struct TPackUdp::Fragment {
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

std::int32_t tableKey(std::uint32_t key) { return static_cast<std::int32_t>(key); }

}  // namespace

TPackUdp::TPackUdp(EventLoop& loop)
    : loop_(loop),
      resendTimer_(loop, [this] { onResendTimer(); }),
      fragmentPool_(poolBlockSize<Fragment>()),
      partialPool_(poolBlockSize<PartialMessage>()) {
    endpoint_.OnReceive = [this](std::uint32_t address, std::uint16_t port,
                                 std::span<const std::uint8_t> bytes) {
        handleDatagram(address, port, bytes);
    };
    resendTimer_.setInterval(kResendIntervalMs);
}

TPackUdp::~TPackUdp() {
    setActive(false);
    clearTables();  // also what reached handleDatagram without a socket
}

void TPackUdp::setActive(bool active) {
    if (active == endpoint_.active()) return;
    if (active) {
        endpoint_.setActive(true);
        resendTimer_.start();
        return;
    }
    resendTimer_.stop();
    endpoint_.setActive(false);  // joins the receive thread: the tables are ours alone now
    packetCounter_ = 0;
    messageCounter_ = 0;
    timerTicks_ = 0;
    clearTables();
}

void TPackUdp::send(std::uint32_t address, std::uint16_t port,
                    std::span<const std::uint8_t> message) {
    if (message.size() > kMaxMessageBytes) throw std::length_error("message longer than 65535 bytes");
    messageCounter_ = nextMessageId(messageCounter_);
    FragmentHeader header;
    header.messageId = static_cast<std::uint16_t>(messageCounter_);
    header.totalLength = static_cast<std::uint16_t>(message.size());
    for (std::size_t offset = 0; offset < message.size(); offset += kMaxFragmentPayload) {
        packetCounter_ = nextPacketId(packetCounter_);
        header.packetId = static_cast<std::uint32_t>(packetCounter_);
        header.offset = static_cast<std::uint16_t>(offset);
        header.length = static_cast<std::uint16_t>(std::min(kMaxFragmentPayload, message.size() - offset));
        sendFragment(address, port, header, message.data() + offset);
    }
}

void TPackUdp::sendFragment(std::uint32_t address, std::uint16_t port, const FragmentHeader& header,
                            const std::uint8_t* payload) {
    void* block = fragmentPool_.get(poolBlockSize<Fragment>());
    if (block == nullptr) return;  // out of memory: as good as lost on the wire
    auto* fragment = new (block) Fragment;
    fragment->address = address;
    fragment->port = port;
    fragment->datagramLength = static_cast<std::uint16_t>(kFragmentHeaderBytes + header.length);
    fragment->sendCount = 1;
    fragment->lastSendTick = loop_.tick();
    writeFragmentHeader(fragment->datagram, header);
    std::memcpy(fragment->datagram + kFragmentHeaderBytes, payload, header.length);

    endpoint_.send(address, port, {fragment->datagram, fragment->datagramLength});
    std::lock_guard lock(pendingMutex_);
    pending_.add(tableKey(header.packetId), fragment);
}

void TPackUdp::handleDatagram(std::uint32_t address, std::uint16_t port,
                          std::span<const std::uint8_t> bytes) {
    switch (classify(bytes)) {
        case DatagramKind::Raw: deliver(address, port, bytes); break;
        case DatagramKind::Fragment: onFragment(address, port, bytes); break;
        case DatagramKind::Ack: onAck(readAckPacketId(bytes)); break;
        case DatagramKind::Malformed: break;  // no acknowledgement: the peer resends
    }
}

void TPackUdp::onFragment(std::uint32_t address, std::uint16_t port,
                          std::span<const std::uint8_t> bytes) {
    const FragmentHeader header = readFragmentHeader(bytes);
    std::uint8_t ack[kAckBytes];
    writeAck(ack, header.packetId);
    endpoint_.send(address, port, ack);  // duplicates too: the first acknowledgement may be lost

    if (seenFragments_.seenBefore(address, port, header.packetId)) return;
    const std::uint8_t* payload = bytes.data() + kFragmentHeaderBytes;
    if (header.length == header.totalLength && header.offset == 0) {
        deliver(address, port, {payload, header.length});
        return;
    }
    reassemble(address, port, header, payload);
}

void TPackUdp::onAck(std::uint32_t packetId) {
    std::lock_guard lock(pendingMutex_);
    const auto fragment = pending_.find(tableKey(packetId));
    if (!fragment) return;
    pending_.remove(tableKey(packetId));
    fragmentPool_.release(*fragment);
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
    for (PartialMessage* node = chainOf(key); node != nullptr; node = node->next) {
        if (node->messageId != header.messageId) continue;
        // A fragment that disagrees on the message's length belongs to no message we know.
        return node->totalLength == header.totalLength ? node : nullptr;
    }
    if (!makeRoomFor(header.totalLength)) return nullptr;
    void* block = partialPool_.get(poolBlockSize<PartialMessage>());
    if (block == nullptr) return nullptr;
    auto* buffer = new (std::nothrow) std::uint8_t[header.totalLength]();
    if (buffer == nullptr) {
        partialPool_.release(block);
        return nullptr;
    }
    auto* node = new (block) PartialMessage{nullptr, nullptr, newestPartial_, nullptr, buffer, key,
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
    partialBytes_ += header.totalLength;
    return node;
}

TPackUdp::PartialMessage* TPackUdp::chainOf(std::uint32_t key) const {
    const auto head = partials_.find(tableKey(key));
    return head ? static_cast<PartialMessage*>(*head) : nullptr;
}

// With a budget, the oldest partial messages give way to a new one; a message larger than the
// whole budget is refused.
bool TPackUdp::makeRoomFor(std::size_t totalLength) {
    if (partialBudgetBytes_ == 0) return true;
    if (totalLength > partialBudgetBytes_) return false;
    while (oldestPartial_ != nullptr && partialBytes_ + totalLength > partialBudgetBytes_) {
        unlinkPartial(oldestPartial_);
        ++partialEvictions_;
    }
    return true;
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
    partialBytes_ -= node->totalLength;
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
    if (++timerTicks_ % kSweepEveryTicks == 0) sweepStalePartials(now);
}

// A fragment is resent once more than 700, 900 and 1100 ms have passed since its previous
// send, and forgotten right after its fourth send.
void TPackUdp::resendDue(Tick now) {
    std::lock_guard lock(pendingMutex_);
    for (const THashList::Entry* entry = pending_.first(); entry != nullptr;) {
        const THashList::Entry* next = entry->next;
        auto* fragment = static_cast<Fragment*>(entry->value);
        const auto waitMs = static_cast<std::uint32_t>(fragment->sendCount * 200 + 500);
        if (ticksSince(now, fragment->lastSendTick) > waitMs) {
            endpoint_.send(fragment->address, fragment->port,
                           {fragment->datagram, fragment->datagramLength});
            fragment->lastSendTick = now;
            if (++fragment->sendCount >= kMaxSends) {
                pending_.remove(entry->key);
                fragmentPool_.release(fragment);
            }
        }
        entry = next;
    }
}

void TPackUdp::sweepStalePartials(Tick now) {
    std::lock_guard lock(reassemblyMutex_);
    // The age list is in creation order, so the stale ones are all at its front.
    while (oldestPartial_ != nullptr &&
           ticksSince(now, oldestPartial_->createdTick) > kPartialMessageLifetimeMs) {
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
