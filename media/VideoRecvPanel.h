#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "protocol/Ids.h"

namespace kiv {

// Where a member's video panel stands.
enum class InMicType { NotInMic, PubMic, AllPriMic, FriPriMic, ChePriMic, ChaPriMic, SetterMic };

// The logic of a member's video panel without a toolkit: its picture size, caption, level
// gauge, switches, close button and user menu, and the events they raise towards the room.
// The window draws what this says and forwards clicks to it.
class VideoRecvPanel {
public:
    struct Size {
        int width;
        int height;
        bool operator==(const Size&) const = default;
    };

    enum class MenuEntry {
        SelectUser,
        SelectGive,
        DispInfo,
        Separator,
        CancelMic,
        AddMicTime,
        Forbid,
        DropUser
    };
    static constexpr std::size_t kMenuEntries = 8;
    struct MenuItem {
        std::string_view text;
        bool visible = true;
    };

    // Which room checks allow what; the room passes its permission checks 10, 12, 16 and 11.
    struct Rights {
        bool kick = false;
        bool mute = false;
        bool addTime = false;
        bool takeOff = false;
    };

    using UserEvent =
        std::function<void(VideoRecvPanel& sender, UserId user, const std::string& nickname)>;
    using SwitchEvent =
        std::function<void(VideoRecvPanel& sender, UserId user, const std::string& nickname,
                           bool enabled, const std::string& message, std::int32_t micPosition)>;
    // The room answers whether the member holds a microphone and whether he is muted.
    using PopupMenuEvent =
        std::function<void(VideoRecvPanel& sender, UserId user, bool& holdsMic, bool& muted)>;

    struct Events {
        PopupMenuEvent onPopupMenu;
        UserEvent onCloseVideo, onHomeVideo, onSelectUser, onSelectGive, onDispInfo, onCancelMic,
            onAddMicTime, onForbid, onDropUser;
        SwitchEvent onVideoSwitch, onAudioSwitch;
    };

    // What the close button led to; on StopSelf the window stops and releases itself.
    enum class CloseOutcome { HomeVideo, CloseVideo, StopSelf };

    static constexpr Size kMinPicture{176, 144};
    static constexpr Size kMaxPicture{660, 540};
    static constexpr Size kStep{44, 36};
    static constexpr int kNicknameColumns = 12;
    static constexpr int kBorderPx = 2;
    static constexpr int kCaptionPx = 20;
    static constexpr int kBarPx = 21;
    static constexpr int kEdgePx = 5;
    // Icons of the image list by index.
    static constexpr int kShrinkIcon = 0, kEnlargeIcon = 1, kCloseIcon = 2, kVideoOnIcon = 4,
                         kVideoOffIcon = 5, kAudioOnIcon = 6, kAudioOffIcon = 7, kUserMenuIcon = 12,
                         kIcons = 13;

    // The picture size a requested panel width gives: 176 + 44·k by 144 + 36·k, k = 0..11.
    static Size pictureSizeForWidth(int width);
    // At most 12 columns of the GBK form, a double-byte character counting 2, never split.
    static std::string cutNickname(const std::string& nickname);

    VideoRecvPanel();

    Events& events() { return events_; }

    void init(InMicType micType);
    void start(UserId user, const std::string& nickname, std::uint16_t port,
               const std::string& address, Rights rights, bool local);
    void stop();
    void pause();
    void resume();
    bool isShowing() const { return showing_; }
    bool isLocal() const { return local_; }

    // Layout.
    Size pictureSize() const { return picture_; }
    Size outerSize() const;
    void requestWidth(int width);
    bool shrink();
    bool enlarge();
    // Which edges the point (in panel coordinates) is near: bit 0 left, 1 top, 2 right, 3 bottom.
    int sizingEdges(int x, int y) const;

    // Caption and gauge.
    const std::string& caption() const { return caption_; }
    void setMicCanUser(std::int32_t ms);
    std::int32_t micCanUser() const { return micCanUser_; }
    void setVolume(int volume);
    int gauge() const { return gauge_; }
    std::string_view closeHint() const;

    // Menu.
    const std::array<MenuItem, kMenuEntries>& menu() const { return menu_; }
    bool hasPopupMenu() const { return popupMenu_; }
    // The user-menu button: true when the menu is to pop up (its entries brought up to date).
    bool userMenuClicked();
    void chooseMenuEntry(MenuEntry entry);

    // Switches.
    bool videoSwitchAvailable() const { return !local_; }
    bool videoOn() const { return videoOn_; }
    bool audioOn() const { return audioOn_; }
    int videoIcon() const { return videoOn_ ? kVideoOnIcon : kVideoOffIcon; }
    int audioIcon() const { return audioOn_ ? kAudioOnIcon : kAudioOffIcon; }
    std::string_view videoHint() const;
    std::string_view audioHint() const;
    void clickVideoSwitch();
    void clickAudioSwitch();

    CloseOutcome clickClose();

    // The member.
    UserId userId() const { return userId_; }
    const std::string& nickname() const { return nickname_; }
    const std::string& address() const { return address_; }
    std::uint16_t port() const { return port_; }
    InMicType micType() const { return micType_; }
    void setMicType(InMicType type) { micType_ = type; }
    std::int32_t micPosition() const { return micPosition_; }
    void setMicPosition(std::int32_t position) { micPosition_ = position; }

private:
    void updateCaption();
    MenuItem& item(MenuEntry entry) { return menu_[static_cast<std::size_t>(entry)]; }

    Events events_;
    InMicType micType_ = InMicType::NotInMic;
    UserId userId_{0};
    std::string nickname_;
    std::string address_;
    std::uint16_t port_ = 0;
    bool local_ = false;
    bool showing_ = false;
    bool popupMenu_ = false;
    Rights rights_;
    Size picture_ = kMinPicture;
    std::string caption_;
    std::int32_t micCanUser_ = -1;
    std::int32_t micPosition_ = -1;
    int gauge_ = 0;
    bool videoOn_ = true;
    bool audioOn_ = true;
    std::array<MenuItem, kMenuEntries> menu_;
};

}  // namespace kiv
