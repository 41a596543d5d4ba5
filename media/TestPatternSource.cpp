#include "media/TestPatternSource.h"

#include <chrono>

#include "media/TestPattern.h"
#include "media/VideoModes.h"

namespace kiv {

TestPatternSource::TestPatternSource(EventLoop& loop, std::int32_t memberId,
                                     std::uint32_t intervalMs)
    : loop_(loop), memberId_(memberId), intervalMs_(intervalMs) {}

TestPatternSource::~TestPatternSource() {
    close();
}

bool TestPatternSource::open(std::int32_t width, std::int32_t height, PictureHandler handler) {
    close();
    if (width <= 0 || height <= 0 || rawPictureBytes(width, height) > kMaxRawPictureBytes) {
        return false;
    }
    width_ = width;
    height_ = height;
    handler_ = std::move(handler);
    pixels_.assign(rawPictureBytes(width, height), 0);
    {
        std::lock_guard lock(mutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
    return true;
}

void TestPatternSource::close() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
}

void TestPatternSource::run() {
    auto due = std::chrono::steady_clock::now();
    while (true) {
        TestPattern::render(pixels_, width_, height_, loop_.tick(), memberId_);
        handler_(pixels_);
        due += std::chrono::milliseconds(intervalMs_);
        std::unique_lock lock(mutex_);
        if (wake_.wait_until(lock, due, [this] { return stopping_; })) return;
    }
}

}  // namespace kiv
