#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

enum class ToolButton : std::uint8_t { Font, Emotion, Flower, RoomPost, Options, Dice };

struct ToolButtonInfo {
    ToolButton button;
    std::string_view hint;
    int image = 0;   // cell of the 18 x 18 image list
    int leftPx = 0;  // in the tool bar
};

// Whom the user's lines go to; id 0 is everybody.
struct ChatTarget {
    std::int32_t id = 0;
    std::string name;
};

// The chat panel's tool bar: the target box with its parallel list of ids, the whisper box
// and six image buttons, whose clicks go to the chat panel that owns it. The box and the list
// stay in step: item n names the id of entry n.
class TFunctionPanel {
public:
    static constexpr int kTargetBoxLeftPx = 3;
    static constexpr int kTargetBoxTopPx = 4;
    static constexpr int kTargetBoxWidthPx = 82;
    static constexpr int kTargetBoxHeightPx = 22;
    static constexpr int kWhisperLeftPx = kTargetBoxLeftPx + kTargetBoxWidthPx + 1;
    static constexpr int kWhisperTopPx = 3;
    static constexpr int kWhisperWidthPx = 47;
    static constexpr int kWhisperHeightPx = 24;
    static constexpr int kButtonSizePx = 20;
    static constexpr int kButtonImagePx = 18;  // cells of the button strip
    static constexpr int kButtonGapPx = 5;
    static constexpr int kButtonTopPx = 3;

    TFunctionPanel();

    static const std::array<ToolButtonInfo, 6>& buttons();

    const std::vector<std::string>& targetNames() const { return names_; }
    // Decimal ids, "0" first.
    const std::vector<std::string>& targetIds() const { return ids_; }
    int selectedIndex() const { return selected_; }
    const ChatTarget& target() const { return target_; }

    bool whisperChecked() const { return whisperChecked_; }
    bool whisperEnabled() const { return whisperEnabled_; }
    // A disabled box cannot be checked.
    void setWhisperChecked(bool checked);
    // A line is whispered only to a member, never to everybody.
    bool whispers() const { return whisperChecked_ && target_.id > 0; }

    // The user's choice in the target box; an index outside the box changes nothing.
    void selectTarget(int index);
    void addChatTarget(std::int32_t id, std::string_view name);
    void removeChatTarget(std::int32_t id);

private:
    int indexOf(std::int32_t id) const;

    std::vector<std::string> names_;
    std::vector<std::string> ids_;
    int selected_ = 0;
    ChatTarget target_;
    bool whisperChecked_ = false;
    bool whisperEnabled_ = false;
};

}  // namespace kiv
