#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kiv {

enum class ChatView : std::uint8_t { Public, Private };

// What a chat view gets at the panel's set-up.
struct ChatViewSetup {
    std::string resPath;  // ends in a path separator
    std::string cssFile;
    std::int32_t maxRow = 0;
    std::string bgColour;    // "RRGGBB"
    std::string background;  // picture address; empty for none
};

// What the chat panel needs to know of a room member.
struct ChatMember {
    std::string nickName;
    std::string levelPicture;
};
// The roster's record of a member; nothing for a member it does not know.
using FindChatMember = std::function<std::optional<ChatMember>(std::int32_t userId)>;

// The widgets of the chat panel as its logic drives them: the two chat views, the marquee
// strip and the editor. The GUI implements it; tests record the calls.
class ChatViews {
public:
    virtual ~ChatViews() = default;

    virtual void setUpView(ChatView view, const ChatViewSetup& setup) = 0;
    virtual void setUpMarquee(const std::string& resPath, const std::string& bgColour) = 0;
    // Appends markup as it is; the view keeps to its own row limit and scrolling.
    virtual void append(ChatView view, const std::string& markup) = 0;
    virtual void clear(ChatView view) = 0;
    virtual void setScrollEnabled(ChatView view, bool enabled) = 0;
    // Replaces the strip's content.
    virtual void showMarquee(const std::string& markup) = 0;

    virtual void clearEditor() = 0;
    virtual void focusEditor() = 0;
    virtual void showFontDialog() = 0;
    virtual void showEmotionPicker() = 0;
    virtual void showOptionsMenu() = 0;
    virtual void showGiftMenu() = 0;
};

}  // namespace kiv
