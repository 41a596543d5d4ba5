/*
 * Connects a member's panel logic to its fragment cache and hands decoded pictures to one handler.
 * Input goes into the cache, which calls show with each result; showing_ gates both the way in and
 * the way out. Starting opens that gate last and stopping closes it first.
 */
#include "media/HeadlessVideoPanel.h"

namespace kiv {

HeadlessVideoPanel::HeadlessVideoPanel(EventLoop& loop) : cache_(loop) {
    cache_.setOutput([this](std::span<const std::uint8_t> picture) { show(picture); });
}

HeadlessVideoPanel::~HeadlessVideoPanel() {
    // The members show uses are destroyed before cache_, so its output has to end here.
    showing_ = false;
    cache_.stop();
}

void HeadlessVideoPanel::initPanel(const std::string&, InMicType micType) {
    panel_.init(micType);
}

void HeadlessVideoPanel::startPanel(UserId user, const std::string& nickname, std::uint16_t port,
                                    const std::string& address, VideoRecvPanel::Rights rights,
                                    bool local) {
    panel_.start(user, nickname, port, address, rights, local);
    cache_.start();
    showing_ = true;
}

void HeadlessVideoPanel::stopPanel() {
    showing_ = false;
    cache_.stop();
    panel_.stop();
}

void HeadlessVideoPanel::pausePanel() {
    // The cache keeps running and plays out what it holds, unseen. Frames missed meanwhile leave a
    // gap in the numbers, so after resume pictures return with a key frame.
    showing_ = false;
    panel_.pause();
}

void HeadlessVideoPanel::resumePanel() {
    showing_ = true;
    panel_.resume();
}

void HeadlessVideoPanel::releasePanel() {
    stopPanel();
    const std::lock_guard lock(pictureMutex_);
    lastPicture_ = {};
}

void HeadlessVideoPanel::setPanelVolume(int volume) {
    volume_ = volume;
    panel_.setVolume(volume);
}

void HeadlessVideoPanel::fragmentIn(std::span<const std::uint8_t> fragment) {
    if (showing_ && cache_.add(fragment) >= 0) ++fragments_;
}

void HeadlessVideoPanel::decodeNow(std::span<const std::uint8_t> frame) {
    if (showing_) cache_.decodeNow(frame);
}

void HeadlessVideoPanel::show(std::span<const std::uint8_t> picture) {
    // The cache says "no new picture" with an empty one while the stream is silent.
    if (picture.empty() || !showing_) return;
    ++pictures_;
    {
        const std::lock_guard lock(pictureMutex_);
        lastPicture_.assign(picture.begin(), picture.end());
    }
    // Called without pictureMutex_, so the handler may call lastPicture; the cache's pathMutex_ is
    // held, so calling stopPanel from the handler would lock that one twice.
    if (onPicture_) onPicture_(picture);
}

std::vector<std::uint8_t> HeadlessVideoPanel::lastPicture() const {
    const std::lock_guard lock(pictureMutex_);
    return lastPicture_;
}

}  // namespace kiv
