#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/EventLoop.h"
#include "media/VideoSource.h"

namespace kiv {

// The camera of machines without one: the test pattern, drawn with the loop's clock and the
// member's id, at a camera's rate.
class TestPatternSource final : public VideoSource {
public:
    // `intervalMs` between pictures (25 a second by default, as a camera gives).
    TestPatternSource(EventLoop& loop, std::int32_t memberId, std::uint32_t intervalMs = 40);
    ~TestPatternSource() override;

    bool open(std::int32_t width, std::int32_t height, PictureHandler handler) override;
    void close() override;

private:
    void run();

    EventLoop& loop_;
    const std::int32_t memberId_;
    const std::uint32_t intervalMs_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    PictureHandler handler_;
    std::vector<std::uint8_t> pixels_;  // made at open, drawn into for every picture
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;  // guarded by mutex_
    std::thread thread_;
};

}  // namespace kiv
