/*
 * Plays the network side of the hall without a socket: `receive` queues a record as if it had
 * arrived, takeRecord gives the queue out first in, first out, and `sent` collects the outgoing
 * records for checking.
 */
#pragma once

#include <deque>
#include <vector>

#include "session/HallLink.h"
#include "transport/MessageEnvelope.h"

namespace kiv {

// A hall link that keeps what was sent and hands out what the test queued.
class FakeHallLink final : public HallLink {
public:
    struct Sent {
        std::vector<std::uint8_t> record;
        std::uint32_t address;
        std::uint16_t port;
    };

    void send(std::span<const std::uint8_t> record, std::uint32_t address,
              std::uint16_t port) override {
        sent.push_back({{record.begin(), record.end()}, address, port});
    }
    // An empty queue gives nullopt at once; it does not wait.
    std::optional<Inbound> takeRecord() override {
        if (inbound.empty()) return std::nullopt;
        Inbound next = std::move(inbound.front());
        inbound.pop_front();
        return next;
    }
    LinkSignals linkSignals() const override { return {heardRecords, 0}; }
    // The record counts as heard on arrival, before takeRecord hands it out, and taking it does
    // not lower the count.
    void receive(std::vector<std::uint8_t> record, std::uint32_t from, std::uint16_t port) {
        inbound.push_back({std::move(record), from, port});
        ++heardRecords;
    }
    std::vector<Sent> withCode(std::int32_t code) const {
        std::vector<Sent> found;
        for (const Sent& s : sent) {
            if (recordCommand(s.record) == code) found.push_back(s);
        }
        return found;
    }

    std::vector<Sent> sent;
    std::deque<Inbound> inbound;
    std::uint64_t heardRecords = 0;
};

}  // namespace kiv
