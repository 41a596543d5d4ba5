#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

namespace kiv {

// Glues the fragments of one compressed frame back together, in the order they were cut.
// Whatever a fragment says, the gathered data stays inside one fixed buffer: a frame that
// would outgrow it is never released, and a frame missing a fragment simply never completes.
class TVideoCombinPackage {
public:
    static constexpr std::size_t kBufferBytes = 100000;

    TVideoCombinPackage();

    // The whole frame (the first fragment's header, then every slice) when this fragment
    // completes it; a view into the buffer, valid until the next add or reset. A fragment that
    // is not header + exactly its fragment length is ignored.
    std::optional<std::span<const std::uint8_t>> add(std::span<const std::uint8_t> fragment);

    void reset();

    std::int32_t currentFrame() const { return currentFrame_; }
    std::int32_t gathered() const { return gathered_; }

private:
    std::unique_ptr<std::uint8_t[]> buffer_;
    std::int32_t currentFrame_ = -1;
    std::int32_t gathered_ = 0;
    bool overflowed_ = false;
};

}  // namespace kiv
