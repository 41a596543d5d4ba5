#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "session/LinkWatch.h"

namespace kiv {

// What the hall needs of its reliable endpoint: sealed sends to any server, and the accepted
// records with the address they came from. Faked in tests.
class HallLink {
public:
    struct Inbound {
        std::vector<std::uint8_t> record;  // opened and checked
        std::uint32_t sourceAddress = 0;   // socket byte order
        std::uint16_t sourcePort = 0;
    };

    virtual ~HallLink() = default;

    virtual void send(std::span<const std::uint8_t> record, std::uint32_t address,
                      std::uint16_t port) = 0;
    // The oldest accepted record, if any.
    virtual std::optional<Inbound> takeRecord() = 0;
    // What the link heard and gave up on so far, for the watch on the hall server.
    virtual LinkSignals linkSignals() const = 0;
};

}  // namespace kiv
