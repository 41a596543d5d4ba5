#include "transport/FragmentKeyMemory.h"

namespace kiv {
namespace {

void writeHex(char* out, std::uint32_t value, int digits) {
    static constexpr char kDigits[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        out[i] = kDigits[value & 0xF];
        value >>= 4;
    }
}

}  // namespace

FragmentKeyMemory::FragmentKeyMemory() { arrivals_.reserve(kCapacity); }

FragmentKeyMemory::Key FragmentKeyMemory::makeKey(std::uint32_t address, std::uint16_t port,
                                                  std::uint32_t packetId) {
    Key key;
    writeHex(key.data(), address, 8);
    writeHex(key.data() + 8, port, 4);
    writeHex(key.data() + 12, packetId, 8);
    return key;
}

bool FragmentKeyMemory::seenBefore(std::uint32_t address, std::uint16_t port,
                                   std::uint32_t packetId) {
    const Key key = makeKey(address, port, packetId);
    if (hash_.valueOf(view(key)) != -1) return true;
    if (arrivals_.size() < kCapacity) {
        arrivals_.push_back(key);
    } else {
        hash_.remove(view(arrivals_[oldest_]));
        arrivals_[oldest_] = key;
        oldest_ = (oldest_ + 1) % kCapacity;
    }
    hash_.add(view(key), 0);
    return false;
}

void FragmentKeyMemory::clear() {
    hash_.clear();
    arrivals_.clear();
    oldest_ = 0;
}

}  // namespace kiv
