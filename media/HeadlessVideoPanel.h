#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "foundation/EventLoop.h"
#include "media/AVReceiveChannel.h"
#include "media/TVideoCache.h"
#include "media/TkivVideoSend.h"
#include "media/VideoRecvPanel.h"

namespace kiv {

// A member's video panel without a window, for the bot and the tests: the panel's logic and
// its jitter cache and decoder, with each decoded picture counted, kept and handed on.
class HeadlessVideoPanel final : public AVVideoPanel, public VideoPreviewTarget {
public:
    // The picture (header + 24-bit BGR rows bottom first); on the loop's thread, or on the
    // capture thread for the own preview.
    using PictureHandler = std::function<void(std::span<const std::uint8_t> picture)>;

    explicit HeadlessVideoPanel(EventLoop& loop);
    ~HeadlessVideoPanel() override;

    // Set before start.
    void setPictureHandler(PictureHandler handler) { onPicture_ = std::move(handler); }

    void initPanel(const std::string& resourcePath, InMicType micType) override;
    void startPanel(UserId user, const std::string& nickname, std::uint16_t port,
                    const std::string& address, VideoRecvPanel::Rights rights, bool local) override;
    void stopPanel() override;
    void pausePanel() override;
    void resumePanel() override;
    void releasePanel() override;
    void setPanelVolume(int volume) override;
    void fragmentIn(std::span<const std::uint8_t> fragment) override;
    void decodeNow(std::span<const std::uint8_t> frame) override;

    VideoRecvPanel& panel() { return panel_; }
    TVideoCache& cache() { return cache_; }
    bool showing() const { return showing_; }
    std::uint64_t pictures() const { return pictures_; }
    std::uint64_t fragments() const { return fragments_; }
    int volume() const { return volume_; }
    // A copy of the last picture shown; empty before the first.
    std::vector<std::uint8_t> lastPicture() const;

private:
    void show(std::span<const std::uint8_t> picture);

    VideoRecvPanel panel_;
    TVideoCache cache_;
    PictureHandler onPicture_;
    std::atomic<bool> showing_{false};
    std::atomic<std::uint64_t> pictures_{0};
    std::atomic<std::uint64_t> fragments_{0};
    std::atomic<int> volume_{0};
    mutable std::mutex pictureMutex_;
    std::vector<std::uint8_t> lastPicture_;  // guarded by pictureMutex_
};

}  // namespace kiv
