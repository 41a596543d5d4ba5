#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace kiv {

class VideoDecoder;

// The receiving side's decoder: compressed frames (header + data) in, pictures (the same
// header with the pixel byte count as data length, then 24-bit BGR rows bottom first) out.
// Follows the stream's picture size, restarting the decoder when it changes. Calls are
// serialised by its own lock, so the preview path and the play timer may share it.
class TVideoDecompress {
public:
    // Header + the largest picture the contract allows (a little more than 640 × 480 × 3).
    static constexpr std::size_t kOutputCapacity = 921701;

    TVideoDecompress();
    ~TVideoDecompress();
    TVideoDecompress(const TVideoDecompress&) = delete;
    TVideoDecompress& operator=(const TVideoDecompress&) = delete;

    void start();
    void stop();

    // The picture, a view into the output buffer valid until the next decode; nothing when
    // stopped, for a header that names no picture size of the mode table, for data that does
    // not match the header's length, or when the decoder cannot make a picture of it.
    std::optional<std::span<const std::uint8_t>> decode(std::span<const std::uint8_t> frame);

    bool isRunning() const;
    std::int32_t width() const;
    std::int32_t height() const;

private:
    void startLocked();
    void stopLocked();

    mutable std::mutex mutex_;
    std::uint8_t videoMode_ = 0;              // guarded by mutex_
    std::int32_t width_ = 160;                // guarded by mutex_
    std::int32_t height_ = 120;               // guarded by mutex_
    std::unique_ptr<VideoDecoder> decoder_;   // guarded by mutex_
    bool running_ = false;                    // guarded by mutex_
    std::unique_ptr<std::uint8_t[]> output_;  // guarded by mutex_
};

}  // namespace kiv
