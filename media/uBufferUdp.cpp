/*
 * Adds loss recovery to plain UDP by numbering packets per channel. Outgoing packets are kept in a
 * ring slot chosen by their number, so a peer's resend request can be answered from memory.
 * Incoming numbers are compared with the highest seen; gaps go into a loss table that the loop's
 * timer reads to send requests, and a late arrival clears its entry. One mutex covers rings,
 * tables and counters, because senders, the receive thread and the timer all use them.
 */
#include "media/uBufferUdp.h"

#include <algorithm>
#include <cstring>

#include "foundation/WireRecord.h"

namespace kiv {

// The lower bounds keep later arithmetic valid: one slot at least, as numbers are taken modulo the
// slot count, and room for a header, so that maxPayload() cannot wrap below zero.
TBufferUDP::TBufferUDP(EventLoop& loop, std::size_t slotCount, std::size_t slotSize)
    : loop_(loop),
      slotCount_(std::max<std::size_t>(slotCount, 1)),
      slotSize_(std::max(slotSize, media_packet::kHeaderBytes)),
      channels_(std::make_unique<std::array<Channel, kChannels>>()),
      resendTimer_(loop, [this] { onResendTimer(); }) {
    resendTimer_.setInterval(kResendIntervalMs);
}

TBufferUDP::~TBufferUDP() {
    // The receive thread must be gone before the tables it works on.
    TUDP::setActive(false);
}

bool TBufferUDP::sendData(std::uint8_t channelNumber, std::uint32_t address, std::uint16_t port,
                          std::span<const std::uint8_t> payload) {
    if (!isMediaChannel(channelNumber) || payload.size() > maxPayload()) return false;
    // Held until the packet is sent, so that concurrent senders cannot take the same number or
    // overwrite a slot while it is being sent.
    const std::lock_guard lock(mutex_);
    Channel& c = channel(channelNumber);
    if (!c.ring) c.ring = std::make_unique<std::uint8_t[]>(slotCount_ * slotSize_);  // zeroed
    const std::uint32_t sequence = c.nextSend;
    // With 200 slots, packet 200 takes the place of packet 0, so only the latest 200 packets of a
    // channel can be resent.
    std::uint8_t* packet = slot(c, sequence);
    writeMediaPacketHeader(std::span(packet, media_packet::kHeaderBytes), sequence,
                           static_cast<std::uint16_t>(payload.size()), channelNumber);
    if (!payload.empty())
        std::memcpy(packet + media_packet::kHeaderBytes, payload.data(), payload.size());
    c.nextSend = sequence + 1 > kLastSequence ? 0 : sequence + 1;
    send(address, port, std::span(packet, media_packet::kHeaderBytes + payload.size()));
    return true;
}

void TBufferUDP::setActive(bool active) {
    const bool was = this->active();
    // Runs before the lock is taken: deactivating joins the receive thread, which may itself be
    // waiting for mutex_, so holding it here could deadlock.
    TUDP::setActive(active);
    // A repeated call or a failed activation changes nothing, so counters and timer are left
    // alone.
    if (this->active() == was) return;
    {
        const std::lock_guard lock(mutex_);
        for (Channel& c : *channels_) {
            c.nextSend = 0;
            c.highest = 0;
            c.lastReceived = 0;
            clearLosses(c);
        }
        ownPackets_ = 0;
    }
    if (this->active())
        resendTimer_.start();
    else
        resendTimer_.stop();
}

void TBufferUDP::setNextSequence(std::uint8_t number, std::uint32_t sequence) {
    if (!isMediaChannel(number)) return;
    const std::lock_guard lock(mutex_);
    channel(number).nextSend = sequence > kLastSequence ? 0 : sequence;
}

TBufferUDP::ChannelState TBufferUDP::channelState(std::uint8_t number) const {
    if (!isMediaChannel(number)) return {};
    const std::lock_guard lock(mutex_);
    const Channel& c = channel(number);
    return {c.nextSend, c.highest, c.openLosses, c.ring != nullptr};
}

bool TBufferUDP::lossOpen(std::uint8_t number, std::uint32_t sequence) const {
    // Number 0 marks a free entry, so packet 0 is never tracked as lost.
    if (!isMediaChannel(number) || sequence == 0) return false;
    const std::lock_guard lock(mutex_);
    return channel(number).losses[sequence % kLossEntries].sequence == sequence;
}

std::uint64_t TBufferUDP::ownPacketsDropped() const {
    const std::lock_guard lock(mutex_);
    return ownPacketsDropped_;
}

void TBufferUDP::doReadPack(std::uint32_t address, std::uint16_t port,
                            std::span<const std::uint8_t> bytes) {
    if (hasResendMagic(bytes)) {
        if (const auto request = readResendRequest(bytes)) {
            answerResendRequest(address, port, *request);
            return;
        }
    } else if (const auto packet = readMediaDataPacket(bytes)) {
        // The lock is already released when OnData runs, so a handler may call sendData on this
        // endpoint.
        if (takeDataPacket(address, port, *packet) && OnData) OnData(address, port, bytes);
        return;
    }
    TUDP::doReadPack(address, port, bytes);
}

bool TBufferUDP::slotHolds(Channel& c, std::uint32_t sequence) const {
    if (!c.ring) return false;
    const RecordReader stored(std::span<const std::uint8_t>(slot(c, sequence), slotSize_));
    // The magic is compared too, since by its number alone a zeroed slot would pass for packet 0.
    return stored.getU32(media_packet::kMagic) == media_packet::kMagicValue &&
           stored.getU32(media_packet::kSequence) == sequence;
}

void TBufferUDP::clearLosses(Channel& c) {
    // Skipping the fill is right only while openLosses equals the number of non-zero entries, so
    // code that sets or frees an entry must adjust the count.
    if (c.openLosses == 0) return;
    c.losses.fill(LossEntry{});
    c.openLosses = 0;
}

// Wiping the ring makes slotHolds fail for packets sent earlier, so they can no longer be resent
// either; nextSend goes on unchanged.
void TBufferUDP::restartChannel(Channel& c) {
    clearLosses(c);
    if (c.ring) std::memset(c.ring.get(), 0, slotCount_ * slotSize_);
}

bool TBufferUDP::takeDataPacket(std::uint32_t address, std::uint16_t port,
                                const MediaDataPacket& packet) {
    if (!isMediaChannel(packet.channel)) return false;
    const std::uint32_t s = packet.sequence;
    const std::lock_guard lock(mutex_);
    Channel& c = channel(packet.channel);
    c.lastReceived = loop_.tick();

    // A number far from the last one means the sender started over: no losses for the gap.
    const std::uint32_t h = c.highest;
    // With highest 1000, numbers 700 to 1300 count as the same stream, while 699 or 1301 restarts
    // it. The h > kJumpLimit test keeps the subtraction from wrapping, and the sender's wrap to 0
    // also restarts here.
    if (h + kJumpLimit < s || (h > kJumpLimit && s < h - kJumpLimit)) {
        c.highest = s;
        restartChannel(c);
    }

    // A relay that reflects the stream brings the endpoint's own packets back; a long run of
    // them means the numbers now belong to someone else's stream.
    if (slotHolds(c, s)) {
        // Ten matches in a row are dropped; the eleventh is accepted and the ring wiped, so the
        // numbers after it stop matching. The run is counted across channels, and one packet that
        // does not match ends it.
        if (++ownPackets_ <= kOwnPacketLimit) {
            ++ownPacketsDropped_;
            return false;
        }
        ownPackets_ = 0;
        c.highest = s;
        restartChannel(c);
    } else {
        ownPackets_ = 0;
    }

    LossEntry& arrived = c.losses[s % kLossEntries];
    // Without the test for 0, packet 0 would match a free entry and lower the count wrongly.
    if (arrived.sequence == s && s != 0) {
        arrived = LossEntry{};
        --c.openLosses;
    }
    // The jump rule keeps this under 300 numbers.
    if (c.highest < s) {
        // If 5 was the highest and 9 arrives, 6, 7 and 8 are entered with the address that sent 9,
        // where the requests will go. An older loss in the same entry is replaced, which leaves
        // the count unchanged.
        for (std::uint32_t i = c.highest + 1; i != s; ++i) {
            LossEntry& entry = c.losses[i % kLossEntries];
            if (entry.sequence == i) continue;
            if (entry.sequence == 0 && i != 0) ++c.openLosses;
            if (i == 0 && entry.sequence != 0) --c.openLosses;
            entry = LossEntry{i, address, port, 0, 0};
        }
        c.highest = s;
    }
    // Late and repeated packets are accepted as well, so OnData can see numbers out of order or
    // twice.
    return true;
}

void TBufferUDP::answerResendRequest(std::uint32_t address, std::uint16_t port,
                                     const ResendRequest& request) {
    if (!isMediaChannel(request.channel)) return;
    const std::lock_guard lock(mutex_);
    Channel& c = channel(request.channel);
    if (!slotHolds(c, request.sequence)) return;  // overwritten, or never sent
    const std::uint8_t* packet = slot(c, request.sequence);
    // The length comes from the stored header, as the slot may still hold the tail of a longer,
    // older packet.
    const std::size_t payloadBytes =
        RecordReader(std::span<const std::uint8_t>(packet, media_packet::kHeaderBytes))
            .getU16(media_packet::kPayloadLength);
    send(address, port, std::span(packet, media_packet::kHeaderBytes + payloadBytes));
}

void TBufferUDP::onResendTimer() {
    if (inResendTick_) return;
    inResendTick_ = true;
    const Tick now = loop_.tick();
    std::array<std::uint8_t, resend_request::kBytes> request{};
    {
        const std::lock_guard lock(mutex_);
        for (std::uint8_t number = kFirstMediaChannel; number <= kLastMediaChannel; ++number) {
            Channel& c = channel(number);
            // Losses of a channel silent for three minutes stay in the table but are not requested
            // until a packet arrives again.
            if (c.openLosses == 0 || ticksSince(now, c.lastReceived) >= kSilentChannelMs) continue;
            for (LossEntry& entry : c.losses) {
                if (entry.sequence == 0) continue;
                // The gap must exceed 500 ms, so with ticks exactly 100 ms apart a loss first
                // requested at 0 is requested again at 600, not at 500.
                const bool due =
                    entry.requests == 0 || ticksSince(now, entry.lastRequest) > kRequestGapMs;
                if (!due || entry.requests >= kMaxRequests) continue;
                writeResendRequest(request, entry.sequence, number);
                send(entry.address, entry.port, request);
                ++entry.requests;
                entry.lastRequest = now;
                // The entry is freed right after the last request; an answer to it is still
                // accepted as an ordinary packet.
                if (entry.requests >= kMaxRequests) {
                    entry = LossEntry{};
                    --c.openLosses;
                }
            }
        }
    }
    inResendTick_ = false;
}

}  // namespace kiv
