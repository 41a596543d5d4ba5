#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace kiv {

// Cuts a compressed frame into fragments that each fit one media packet: fragment k carries
// data bytes 1000k up to 1000k + 1000 behind its own copy of the frame header, with the
// fragment length set. One working buffer, reused for every fragment.
class TVideoSplitPackage {
public:
    static constexpr std::size_t kSliceBytes = 1000;

    struct Fragment {
        // Valid until the next cut; writable so that the sender can stamp it.
        std::span<std::uint8_t> bytes;
        bool more = false;  // fragment k + 1 exists
    };

    // Nothing when k is past the end, or for a frame shorter than its header.
    std::optional<Fragment> cut(std::span<const std::uint8_t> frame, std::size_t k);

private:
    std::array<std::uint8_t, 2000> buffer_{};
};

}  // namespace kiv
