#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "chat/ChatActions.h"
#include "chat/ChatLines.h"
#include "chat/ChatViews.h"
#include "chat/FunctionPanel.h"
#include "chat/PhraseLibrary.h"

namespace kiv {

class TEmotion;
class TGift;
struct GiftRecord;

// What the room window hands over once.
struct ChatMngSetup {
    std::int32_t userId = 0;
    std::int32_t userType = 0;
    std::int32_t managerLevel = 0;
    std::string nickName;
    std::string pathRes;  // ends in a path separator
    const TGift* gift = nullptr;
    const TEmotion* emotion = nullptr;
    FindChatMember roster;
    std::string privateBackground;
    std::string publicBackground;
    std::string privateColour;  // empty becomes "FFFFFF"
    std::string publicColour;
};

// Where the panel's randomness, clock and phrase library come from.
struct ChatMngServices {
    // Local time in the long time format.
    std::function<std::string()> timeText;
    // One of 0..3 with equal chance.
    std::function<int()> drawFlower;
    // The phrase library's GetTag and GetInterestingStrs.
    std::function<std::int32_t(std::int32_t tag)> phraseForTag;
    std::function<InterestingStrs(std::int32_t actionNo)> actionWords;
    ChatLines::FileExists fileExists;  // empty: the file system
};

enum class ChatOption : std::uint8_t {
    NoPublicScroll,
    NoPrivateScroll,
    BlockPublicChat,
    BlockGifts,
    BlockLoudspeakers,
    BlockComeAndOut,
};

struct OptionsMenuItem {
    std::optional<ChatOption> option;  // nothing: a separator
    std::string_view text;
    bool checked = false;
};

enum class GiftMenuItem : std::uint8_t { SentGiftInfo, ReceivedGiftInfo };

struct ButtonRect {
    int leftPx = 0;
    int topPx = 0;
    int widthPx = 0;
    int heightPx = 0;
};

enum class BarButton : std::uint8_t { Clear, Collect, SetSkin, Exchange, Gifts };

struct BarButtonInfo {
    BarButton button;
    std::string_view caption;  // also the hint
    int image = 0;
    ButtonRect rect;
};

// The chat area of the room window: it turns the room window's calls into lines of the
// public view, the private view or the marquee strip, and the user's actions into calls of
// `ChatActions`. It never talks to the network.
class TkivChatMng {
public:
    static constexpr int kBarHeightPx = 25;
    static constexpr int kBarButtonHeightPx = 21;
    static constexpr std::int32_t kPublicMaxRow = 200;
    static constexpr std::int32_t kPrivateMaxRow = 150;

    // `views` and `actions` must outlive the panel.
    TkivChatMng(ChatViews& views, ChatActions& actions, ChatMngServices services);

    void setFliter(std::string expression) { fliter_ = std::move(expression); }
    void setUp(ChatMngSetup setup);

    TFunctionPanel& functionPanel() { return toolBar_; }
    const EditorFont& editorFont() const { return font_; }
    void setEditorFont(EditorFont font) { font_ = std::move(font); }
    const std::string& autoReplyText() const { return autoReply_; }
    // The auto-reply dialog's result; empty switches it off.
    void setAutoReplyText(std::string text) { autoReply_ = std::move(text); }
    bool showsLoudspeakers() const { return showLoudspeakers_; }
    bool blocksGifts() const { return blockGifts_; }

    // Room window operations.
    void showPublicChat(const ChatLineArgs& line);
    void showPrivateChat(const ChatLineArgs& line, bool isAutoRe);
    void showActionWord(const InterestLineArgs& line, std::int32_t actionNo, bool toPrivate);
    // The gift's name and picture come from the catalogue.
    void showGift(ChatView view, GiftLineArgs line);
    void showEnter(std::int32_t id, std::string_view name);
    void showLeave(std::int32_t id, std::string_view name);
    void showRaw(std::string_view markup, bool toPrivate);
    void appendPrivate(const std::string& markup);
    void showNotice(std::int32_t authorId, std::string_view authorName, std::string_view notice);
    // The room's own notice as a notice line of the public view, published by the room;
    // `notice` is the room's text as received: its tags go, the rest shows as text. A room
    // without one gets a system line saying so.
    void showRoomNotice(std::int32_t roomId, std::string_view roomName, std::string_view notice);
    void showSystem(std::int32_t kind, ChatView view, std::string_view title,
                    std::string_view message, std::string_view linkText);
    void showSystemStd(std::int32_t kind, ChatView view, std::string_view message,
                       std::string_view linkText);
    void addChatTarget(std::int32_t id, std::string_view name);
    void removeChatTarget(std::int32_t id);
    void showDice(std::string_view prefix, std::int32_t first, std::int32_t second);
    // pictureFile names a file of the Gift30 folder.
    void showGiftStrip(GiftMarqueeArgs marquee);
    void showGoldCard(GoldCardLineArgs line);
    // The bar's buttons for a bar of this width.
    static std::array<BarButtonInfo, 5> layoutButtons(int barWidthPx);
    const GiftRecord* findGift(std::int32_t giftId) const;

    // The views' handlers.
    std::optional<std::string> userNick(std::int32_t userId) const;
    void selectUser(std::int32_t userId);

    // The user's actions.
    // The editor's send handler; true tells the editor to clear.
    bool sendFromEditor(std::string_view chatMsg, const EditorFont& font);
    void clickToolButton(ToolButton button);
    void clickBarButton(BarButton button, int cursorX = 0, int cursorY = 0);
    std::vector<OptionsMenuItem> optionsMenu() const;
    void toggleOption(ChatOption option);
    static std::array<std::pair<GiftMenuItem, std::string_view>, 2> giftMenu();
    void chooseGiftMenu(GiftMenuItem item) const;

    // Font settings.
    static std::filesystem::path fontConfigFile(const std::string& pathRes, std::int32_t userId,
                                                std::int32_t managerLevel);
    // Case-sensitive style names anywhere in the text.
    static std::uint8_t parseFontStyles(std::string_view text);
    static std::string fontStylesText(std::uint8_t styles);
    void loadFont();
    void saveFont() const;

private:
    // Check A: members and managers only; a guest gets the action's refusal line.
    bool passesGuestCheck(std::string_view refusal);
    void sendLine(std::string_view message, const EditorFont& font, const ChatTarget& receiver,
                  std::int32_t totalPrice, bool isAutoRe);
    void autoReply(const ChatLineArgs& line, bool isAutoRe);
    void flower();
    std::string pictureOf(std::int32_t userId) const;
    std::string replaceCodes(std::string_view text) const;
    void appendLine(ChatView view, const std::optional<std::string>& markup);
    ChatLines& linesOf(ChatView view) { return view == ChatView::Public ? public_ : private_; }

    ChatViews& views_;
    ChatActions& actions_;
    ChatMngServices services_;
    ChatLines public_;
    ChatLines private_;
    TFunctionPanel toolBar_;
    std::string fliter_;
    std::int32_t userId_ = 0;
    std::int32_t userType_ = 0;
    std::int32_t managerLevel_ = 0;
    std::string nickName_;
    std::string pathRes_;
    const TGift* gift_ = nullptr;
    const TEmotion* emotion_ = nullptr;
    FindChatMember roster_;
    EditorFont font_;
    std::string autoReply_;
    bool blockGifts_ = false;
    bool showLoudspeakers_ = true;
    bool noPublicScroll_ = false;
    bool noPrivateScroll_ = false;
    bool blockPublicChat_ = false;
    bool blockComeAndOut_ = false;
};

}  // namespace kiv
