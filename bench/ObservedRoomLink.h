#pragma once

#include <functional>
#include <utility>

#include "room/RoomLink.h"

namespace kiv {

// A room link that shows every record it hands on to an observer first, so that a benchmark
// sees when each message reached its member.
class ObservedRoomLink final : public RoomLink {
public:
    using Observer = std::function<void(std::span<const std::uint8_t> record)>;

    ObservedRoomLink(RoomLink& inner, Observer observer)
        : inner_(inner), observer_(std::move(observer)) {}

    void open(std::uint32_t address, std::uint16_t port) override { inner_.open(address, port); }
    void close() override { inner_.close(); }
    void send(std::span<const std::uint8_t> record) override { inner_.send(record); }
    std::optional<std::vector<std::uint8_t>> takeRecord() override {
        auto record = inner_.takeRecord();
        if (record) observer_(*record);
        return record;
    }
    std::uint64_t shedRecords() const override { return inner_.shedRecords(); }
    LinkSignals linkSignals() const override { return inner_.linkSignals(); }

private:
    RoomLink& inner_;
    Observer observer_;
};

}  // namespace kiv
