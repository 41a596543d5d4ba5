#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/uDataStructure.h"

namespace kiv {

// The fragments already received, so that a resent fragment is acknowledged but not delivered
// twice. It remembers the newest 5001 keys; older ones are forgotten in arrival order. The
// arrival list is a ring allocated once, so remembering costs no allocation per fragment.
// Used by the receive thread only.
class FragmentKeyMemory {
public:
    static constexpr std::size_t kCapacity = 5001;

    FragmentKeyMemory();

    // True when the fragment was seen before; otherwise remembers it and returns false.
    bool seenBefore(std::uint32_t address, std::uint16_t port, std::uint32_t packetId);
    void clear();
    std::int32_t count() const { return hash_.count(); }

private:
    using Key = std::array<char, 20>;  // "%08x%04x%08x"

    static Key makeKey(std::uint32_t address, std::uint16_t port, std::uint32_t packetId);
    static std::string_view view(const Key& key) { return {key.data(), key.size()}; }

    TStrHash hash_{256};
    std::vector<Key> arrivals_;
    std::size_t oldest_ = 0;
};

}  // namespace kiv
