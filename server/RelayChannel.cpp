/*
 * Files packets by sequence number in a fixed ring and records skipped numbers as open losses. A
 * packet either restarts the stream, is reported as a duplicate, or closes its own loss, opens
 * losses for the numbers it skipped and is stored. Both tables are indexed by the number modulo
 * their size, so every entry also keeps the full number to tell apart those that share a place.
 */
#include "server/RelayChannel.h"

#include <algorithm>
#include <cstring>

namespace kiv {

RelayChannel::RelayChannel() : ring_(kSlots * kSlotBytes), losses_(kLossEntries) {}

RelayChannel::Arrival RelayChannel::accept(std::uint32_t sequence,
                                           std::span<const std::uint8_t> datagram, Tick now) {
    if (datagram.size() > kSlotBytes) return Arrival::TooLong;
    lastHeard_ = now;
    const std::uint32_t h = highest_;
    // With highest_ at 1000, 1301 and 699 restart the stream while 1300 and 700 do not. Testing h
    // first keeps the subtraction from wrapping below zero.
    if (!started_ || h + kJumpLimit < sequence || (h > kJumpLimit && sequence < h - kJumpLimit)) {
        started_ = true;
        restart(sequence);
        store(sequence, datagram);
        return Arrival::New;
    }
    if (!stored(sequence).empty()) return Arrival::Duplicate;
    Loss& entry = losses_[sequence % kLossEntries];
    if (entry.open && entry.sequence == sequence) {
        entry.open = false;
        --open_;
    }
    if (sequence > h) {
        // Going from 10 to 13 opens 11 and 12. The jump limit caps one gap at 299 numbers, so it
        // cannot overwrite its own entries.
        for (std::uint32_t missing = h + 1; missing != sequence; ++missing) openLoss(missing);
        highest_ = sequence;
    }
    store(sequence, datagram);
    return Arrival::New;
}

std::span<const std::uint8_t> RelayChannel::stored(std::uint32_t sequence) const {
    const std::size_t slot = sequence % kSlots;
    if (lengths_[slot] == 0 || sequences_[slot] != sequence) return {};
    return {ring_.data() + slot * kSlotBytes, lengths_[slot]};
}

void RelayChannel::restart(std::uint32_t sequence) {
    highest_ = sequence;
    for (Loss& loss : losses_) loss.open = false;
    open_ = 0;
    // A zero length alone empties a slot, so the old sequence numbers may stay.
    lengths_.fill(0);
}

void RelayChannel::openLoss(std::uint32_t sequence) {
    Loss& entry = losses_[sequence % kLossEntries];
    if (entry.open && entry.sequence == sequence) return;
    // Numbers 5 and 1005 share an entry: when the newer replaces a loss still open, the count
    // stays the same.
    if (!entry.open) ++open_;
    entry = Loss{sequence, true, 0, 0};
}

void RelayChannel::store(std::uint32_t sequence, std::span<const std::uint8_t> datagram) {
    const std::size_t slot = sequence % kSlots;
    // A late packet never pushes a newer one out of the ring.
    if (lengths_[slot] != 0 && static_cast<std::int32_t>(sequences_[slot] - sequence) > 0) return;
    std::memcpy(ring_.data() + slot * kSlotBytes, datagram.data(), datagram.size());
    sequences_[slot] = sequence;
    lengths_[slot] = static_cast<std::uint16_t>(datagram.size());
}

}  // namespace kiv
