/*
 * Holds the state of one member's video panel and turns clicks into calls to the room's handlers.
 * start() fills in the member and derives the menu's visible entries from the rights;
 * userMenuClicked() refreshes them from the room's answers just before the menu opens. The caption
 * is a stored string, so code that changes the nickname or the microphone time has to rebuild it.
 * Handlers run inside the click methods and receive the panel itself, so they can call back into
 * it.
 */
#include "media/VideoRecvPanel.h"

#include <algorithm>

#include "foundation/TextUtils.h"
#include "media/texts.h"

namespace kiv {

namespace {
// Both sides reach the maximum at step 11: 176 + 44 * 11 = 660 and 144 + 36 * 11 = 540.
constexpr int kMaxSteps = 11;
}

// A width up to 5 pixels short of a step still counts as that step: 215 gives (215 - 171) / 44 =
// 1, so 220 x 180, while 214 stays at 176 x 144. The clamp catches widths below the minimum.
VideoRecvPanel::Size VideoRecvPanel::pictureSizeForWidth(int width) {
    const int k =
        std::clamp((std::min(width, kMaxPicture.width) - 171) / kStep.width, 0, kMaxSteps);
    return {kMinPicture.width + kStep.width * k, kMinPicture.height + kStep.height * k};
}

std::string VideoRecvPanel::cutNickname(const std::string& nickname) {
    const std::string cut = cutDoubleByteText(trimBlanks(nickname), kNicknameColumns);
    // Trimmed a second time because the cut can leave a blank at the new end.
    return std::string(trimBlanks(cut));
}

VideoRecvPanel::VideoRecvPanel() {
    using namespace video_text;
    // The order has to follow MenuEntry, because item() uses the enum value as the index.
    menu_ = {MenuItem{kSelectUser}, MenuItem{kSelectGive}, MenuItem{kDispInfo},
             MenuItem{kSeparator},  MenuItem{kCancelMic},  MenuItem{kAddMicTime},
             MenuItem{kForbid},     MenuItem{kDropUser}};
    caption_ = std::string(kCaption);
}

void VideoRecvPanel::init(InMicType micType) {
    micType_ = micType;
    caption_ = std::string(video_text::kCaption);
    picture_ = kMinPicture;
}

void VideoRecvPanel::start(UserId user, const std::string& nickname, std::uint16_t port,
                           const std::string& address, Rights rights, bool local) {
    userId_ = user;
    nickname_ = nickname;
    port_ = port;
    address_ = address;
    local_ = local;
    rights_ = rights;
    popupMenu_ = !local;
    showing_ = true;
    // Reset before the caption is rebuilt, or the previous member's microphone time would appear
    // behind the new name.
    micCanUser_ = -1;
    updateCaption();
    item(MenuEntry::CancelMic).visible = rights.takeOff;
    // Only the right counts here; userMenuClicked() later also requires that the member holds a
    // microphone.
    item(MenuEntry::AddMicTime).visible = rights.addTime;
    item(MenuEntry::Forbid).visible = rights.mute;
    item(MenuEntry::DropUser).visible = rights.kick;
}

// Forgets the member but leaves the picture size, both switches and the microphone position as
// they are. A PubMic panel keeps its type, so its close button goes on meaning HomeVideo.
void VideoRecvPanel::stop() {
    showing_ = false;
    userId_ = UserId{0};
    nickname_.clear();
    address_.clear();
    port_ = 0;
    if (micType_ != InMicType::PubMic) micType_ = InMicType::NotInMic;
    popupMenu_ = false;
    caption_ = std::string(video_text::kCaption);
}

void VideoRecvPanel::pause() {
    showing_ = false;
}

void VideoRecvPanel::resume() {
    showing_ = true;
}

// The smallest picture, 176 x 144, gives 180 x 189: a border on both sides, plus the caption and
// the bar in the height.
VideoRecvPanel::Size VideoRecvPanel::outerSize() const {
    return {picture_.width + 2 * kBorderPx, picture_.height + 2 * kBorderPx + kCaptionPx + kBarPx};
}

void VideoRecvPanel::requestWidth(int width) {
    picture_ = pictureSizeForWidth(width);
}

// Width and height move together on the same grid of steps, so testing the width covers both.
bool VideoRecvPanel::shrink() {
    if (picture_.width <= kMinPicture.width) return false;
    picture_ = {picture_.width - kStep.width, picture_.height - kStep.height};
    return true;
}

bool VideoRecvPanel::enlarge() {
    if (picture_.width >= kMaxPicture.width) return false;
    picture_ = {picture_.width + kStep.width, picture_.height + kStep.height};
    return true;
}

// Corners combine two bits: in a 180 x 189 panel the point (2, 187) gives 1 | 8 = 9, left and
// bottom. Points outside the panel give 0.
int VideoRecvPanel::sizingEdges(int x, int y) const {
    const Size outer = outerSize();
    if (x < 0 || y < 0 || x >= outer.width || y >= outer.height) return 0;
    int edges = 0;
    if (x < kEdgePx) edges |= 1;
    if (y < kEdgePx) edges |= 2;
    if (x >= outer.width - kEdgePx) edges |= 4;
    if (y >= outer.height - kEdgePx) edges |= 8;
    return edges;
}

void VideoRecvPanel::updateCaption() {
    caption_ = cutNickname(nickname_);
    // Zero or a negative time shows the name alone. Seconds are cut, not rounded: 65,900 ms shows
    // 65.
    if (micCanUser_ > 0) {
        caption_ += video_text::kMicTime;
        caption_ += std::to_string(micCanUser_ / 1000);
        caption_ += video_text::kSeconds;
    }
}

void VideoRecvPanel::setMicCanUser(std::int32_t ms) {
    micCanUser_ = ms;
    updateCaption();
}

void VideoRecvPanel::setVolume(int volume) {
    // Low levels are raised so that they show on the gauge: 1 becomes 11, while 0 stays empty.
    if (volume >= 1 && volume <= 29) volume += 10;
    gauge_ = std::clamp(volume, 0, 100);
}

std::string_view VideoRecvPanel::closeHint() const {
    return micType_ == InMicType::NotInMic || micType_ == InMicType::PubMic
               ? video_text::kHomeHint
               : video_text::kCloseHint;
}

bool VideoRecvPanel::userMenuClicked() {
    if (!showing_ || local_) return false;
    // Both answers start as false, so without a handler the menu offers Forbid and hides
    // AddMicTime.
    bool holdsMic = false;
    bool muted = false;
    if (events_.onPopupMenu) events_.onPopupMenu(*this, userId_, holdsMic, muted);
    item(MenuEntry::Forbid).text = muted ? video_text::kUnforbid : video_text::kForbid;
    item(MenuEntry::AddMicTime).visible = rights_.addTime && holdsMic;
    return true;
}

void VideoRecvPanel::chooseMenuEntry(MenuEntry entry) {
    const UserEvent* event = nullptr;
    switch (entry) {
        case MenuEntry::SelectUser:
            event = &events_.onSelectUser;
            break;
        case MenuEntry::SelectGive:
            event = &events_.onSelectGive;
            break;
        case MenuEntry::DispInfo:
            event = &events_.onDispInfo;
            break;
        case MenuEntry::Separator:
            return;
        case MenuEntry::CancelMic:
            event = &events_.onCancelMic;
            break;
        case MenuEntry::AddMicTime:
            event = &events_.onAddMicTime;
            break;
        case MenuEntry::Forbid:
            event = &events_.onForbid;
            break;
        case MenuEntry::DropUser:
            event = &events_.onDropUser;
            break;
    }
    // The handler gets a reference to nickname_ itself, so one that calls stop() sees the name
    // become empty. Entries without a handler do nothing.
    if (event != nullptr && *event) (*event)(*this, userId_, nickname_);
}

std::string_view VideoRecvPanel::videoHint() const {
    return videoOn_ ? video_text::kVideoOnHint : video_text::kVideoOffHint;
}

std::string_view VideoRecvPanel::audioHint() const {
    return audioOn_ ? video_text::kAudioOnHint : video_text::kAudioOffHint;
}

void VideoRecvPanel::clickVideoSwitch() {
    if (local_) return;
    // Flipped before the event, so the handler is given the new state and reads the same from the
    // panel.
    videoOn_ = !videoOn_;
    if (events_.onVideoSwitch)
        events_.onVideoSwitch(*this, userId_, nickname_, videoOn_, std::string(), micPosition_);
}

void VideoRecvPanel::clickAudioSwitch() {
    audioOn_ = !audioOn_;
    if (events_.onAudioSwitch)
        events_.onAudioSwitch(*this, userId_, nickname_, audioOn_, std::string(), micPosition_);
}

// PubMic gives HomeVideo even without a handler; other types give CloseVideo if a handler is set
// and StopSelf if not. The members are written after the handler returns, so a handler must not
// destroy the panel.
VideoRecvPanel::CloseOutcome VideoRecvPanel::clickClose() {
    CloseOutcome outcome = CloseOutcome::StopSelf;
    if (micType_ == InMicType::PubMic) {
        outcome = CloseOutcome::HomeVideo;
        if (events_.onHomeVideo) events_.onHomeVideo(*this, userId_, nickname_);
    } else if (events_.onCloseVideo) {
        outcome = CloseOutcome::CloseVideo;
        events_.onCloseVideo(*this, userId_, nickname_);
    }
    micCanUser_ = -1;
    updateCaption();
    return outcome;
}

}  // namespace kiv
