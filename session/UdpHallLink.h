#pragma once

#include "session/HallLink.h"
#include "session/HallSession.h"
#include "transport/ServerLink.h"

namespace kiv {

// The hall's link to its hall servers: a ServerLink behind the interface the hall's logic
// (and its tests' fakes) speak. Its queue is bounded as the hall says; the registration
// window, which reads its few answers off a link of this kind as they come, never nears it.
class UdpHallLink final : public HallLink {
public:
    UdpHallLink(EventLoop& loop, const TEncrypt& cipher)
        : link_(loop, cipher,
                {.records = HallSession::kInboundLimit, .mayShed = &HallSession::mayShed}) {}

    // Binds an ephemeral port and starts reception.
    void open() { link_.open(); }

    void send(std::span<const std::uint8_t> record, std::uint32_t address,
              std::uint16_t port) override {
        link_.sendTo(record, address, port);
    }
    std::optional<Inbound> takeRecord() override {
        auto inbound = link_.takeRecord();
        if (!inbound) return std::nullopt;
        return Inbound{std::move(inbound->record), inbound->sourceAddress, inbound->sourcePort};
    }

    LinkSignals linkSignals() const override {
        return {link_.acceptedRecords(), link_.givenUpFragments()};
    }

    std::uint16_t boundPort() { return link_.transport().boundPort(); }
    std::uint64_t droppedRecords() const { return link_.droppedRecords(); }
    std::uint64_t shedRecords() const { return link_.shedRecords(); }

private:
    ServerLink link_;
};

}  // namespace kiv
