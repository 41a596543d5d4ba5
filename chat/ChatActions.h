#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace kiv {

// The editor's font; the colour is a Windows colour, the styles ChatFont's bits.
struct EditorFont {
    std::string name;
    std::int32_t sizePt = 11;
    std::uint32_t colour = 0;
    std::uint8_t styles = 0;
};

// A line the user sent, or the automatic reply sent for the user.
struct SendChatArgs {
    std::int32_t userIdFrom = 0;
    std::string nickNameFrom;
    std::int32_t userIdTo = 0;
    std::string nickNameTo;
    bool isStealthily = false;
    std::string html;
    std::int32_t totalPrice = 0;
    EditorFont font;
    bool isAutoRe = false;
    std::string imageFrom;
    std::string imageTo;
};

// What the chat panel leaves to the room window: every button, menu item and sent line that
// needs the room. Each has to be answered, even if only by doing nothing yet, so that a
// window, the bot and the tests' fakes learn of a new one from the compiler.
class ChatActions {
public:
    virtual ~ChatActions() = default;

    // "收藏".
    virtual void collectRoom(std::int32_t userId, const std::string& nickName) = 0;
    // The flower: a fun phrase for the chat target.
    virtual void sendFunPhrase(std::int32_t userIdTo, const std::string& nickNameTo,
                               std::int32_t phraseNo) = 0;
    // The line as it went out (cut to what one line may hold), or nothing when the room's
    // rules kept it back.
    virtual std::optional<std::string> sendChat(const SendChatArgs& line) = 0;
    // Asked before every sent line is shown, with the panel's own answer in `allow`.
    virtual bool allowPricedEmotion(std::int32_t userId, std::int32_t totalPrice, bool allow) = 0;
    // The gift menu's "送礼详情" and "收礼详情".
    virtual void showSentGiftInfo() = 0;
    virtual void showReceivedGiftInfo() = 0;
    // "积分".
    virtual void exchangeGift() = 0;
    // The tool button "房间公告".
    virtual void roomPost() = 0;
    // The tool button "骰子", after the guest check.
    virtual void throwDice() = 0;
    // "设置皮肤", with the cursor's screen position.
    virtual void setSkin(int x, int y) = 0;
};

}  // namespace kiv
