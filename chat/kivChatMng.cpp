/*
 * Coordinates the public and private chat views, the tool bar and the user's chat options.
 * Incoming events are turned into markup by one of two line builders, public_ or private_, and
 * appended to the matching view; a builder that yields no line leaves the view unchanged. Outgoing
 * text, typed or automatic, passes through sendLine, which hands it to the actions object and
 * echoes what was really sent in the private view. Call setUp before showing or sending lines,
 * because it supplies the user's identity, the resource path and the gift, emotion and roster
 * sources.
 */
#include "chat/kivChatMng.h"

#include <random>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "chat/DiceMarkup.h"
#include "chat/Emotion.h"
#include "chat/texts.h"
#include "foundation/HtmlEscape.h"
#include "foundation/IniFile.h"
#include "foundation/TextUtils.h"
#include "gifts/Gift.h"

namespace kiv {

namespace {

constexpr std::string_view kFontSection = "FONTCONFIG";
constexpr std::string_view kGiftFolder = "Gift30/";
constexpr std::string_view kWhiteColour = "FFFFFF";
// flower picks one of these by a number from 0 to 3, so the array needs at least four entries.
constexpr int kFlowerTags[] = {1100, 1200, 2100, 2200};
// The system line kind of notices, as the chat views know it.
constexpr std::int32_t kSystemNoticeKind = 2;

// Shared by parseFontStyles and fontStylesText, so that saved names can be read back. The order
// here is the order in the saved text.
constexpr std::pair<std::uint8_t, std::string_view> kStyleNames[] = {
    {ChatFont::kBold, "fsBold"},
    {ChatFont::kItalic, "fsItalic"},
    {ChatFont::kUnderline, "fsUnderline"},
    {ChatFont::kStrikeOut, "fsStrikeOut"},
};

int drawFlowerAtRandom() {
    // Static, so the engine is seeded once and continues its sequence from call to call. The
    // distribution includes both 0 and 3.
    static std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(0, 3)(engine);
}

// The auto-reply text as a line: no tags can be formed, one line only.
std::string autoReplyLine(std::string_view text) {
    return stripAngleBrackets(text);
}

ChatFont chatFont(const EditorFont& font) {
    return {font.name, font.sizePt, font.colour, font.styles};
}

}  // namespace

// The two line builders hold callbacks that capture this, so the object must stay at its address
// while they are in use. They also read services_.fileExists, which requires services_ to be
// declared, and therefore initialised, before them.
TkivChatMng::TkivChatMng(ChatViews& views, ChatActions& actions, ChatMngServices services)
    : views_(views),
      actions_(actions),
      services_(std::move(services)),
      public_([this](std::string_view text) { return replaceCodes(text); }, services_.fileExists),
      private_([this](std::string_view text) { return replaceCodes(text); }, services_.fileExists),
      font_{std::string(chat_text::kDefaultFontName)} {
    // With this fallback flower can call drawFlower without a check. The other optional services
    // are tested where they are used.
    if (!services_.drawFlower) services_.drawFlower = drawFlowerAtRandom;
}

void TkivChatMng::setUp(ChatMngSetup setup) {
    userId_ = setup.userId;
    userType_ = setup.userType;
    managerLevel_ = setup.managerLevel;
    nickName_ = std::move(setup.nickName);
    pathRes_ = std::move(setup.pathRes);
    gift_ = setup.gift;
    emotion_ = setup.emotion;
    roster_ = std::move(setup.roster);
    showLoudspeakers_ = true;
    // Must follow the assignments of userId_, managerLevel_ and pathRes_, from which the name of
    // the font file is built.
    loadFont();

    const std::string publicColour =
        setup.publicColour.empty() ? std::string(kWhiteColour) : setup.publicColour;
    const std::string privateColour =
        setup.privateColour.empty() ? std::string(kWhiteColour) : setup.privateColour;
    // Joined as plain text, so pathRes_ has to end with a separator: "res/" gives "res/style.css".
    const std::string css = pathRes_ + "style.css";
    for (ChatLines* lines : {&public_, &private_}) {
        lines->setResPath(pathRes_);
        lines->setUserId(userId_);
        lines->setFilter(fliter_);
    }
    views_.setUpView(ChatView::Public,
                     {pathRes_, css, kPublicMaxRow, publicColour, setup.publicBackground});
    views_.setUpMarquee(pathRes_, privateColour);
    views_.setUpView(ChatView::Private,
                     {pathRes_, css, kPrivateMaxRow, privateColour, setup.privateBackground});
}

void TkivChatMng::showPublicChat(const ChatLineArgs& line) {
    appendLine(ChatView::Public, public_.chatLine(line));
}

// The incoming line is appended before any automatic answer, so the echo of that answer stands
// below the line it responds to.
void TkivChatMng::showPrivateChat(const ChatLineArgs& line, bool isAutoRe) {
    appendLine(ChatView::Private, private_.chatLine(line));
    autoReply(line, isAutoRe);
}

void TkivChatMng::showActionWord(const InterestLineArgs& line, std::int32_t actionNo,
                                 bool toPrivate) {
    // The arguments carry only a pointer to these phrases, so the local must live until
    // interestLine returns. Without the service both texts are empty.
    const InterestingStrs phrases =
        services_.actionWords ? services_.actionWords(actionNo) : InterestingStrs{};
    InterestLineArgs withPhrases = line;
    withPhrases.phrases = &phrases;
    const ChatView view = toPrivate ? ChatView::Private : ChatView::Public;
    views_.append(view, linesOf(view).interestLine(withPhrases));
}

void TkivChatMng::showGift(ChatView view, GiftLineArgs line) {
    // Blocking hides gifts between other members, but a gift to the user is still shown.
    if (blockGifts_ && line.receiverId != userId_) return;
    // An id not found, or no gift source at all, leaves name and picture empty, and the line is
    // still built.
    const GiftRecord* gift = findGift(line.giftId);
    line.giftName = gift ? std::string_view(gift->name) : std::string_view();
    line.giftPictureFile = gift ? std::string_view(gift->chatPicture) : std::string_view();
    appendLine(view, linesOf(view).giftLine(line));
}

void TkivChatMng::showEnter(std::int32_t id, std::string_view name) {
    appendLine(ChatView::Public, public_.enterLine(id, name));
}

void TkivChatMng::showLeave(std::int32_t id, std::string_view name) {
    appendLine(ChatView::Public, public_.leaveLine(id, name));
}

void TkivChatMng::showRaw(std::string_view markup, bool toPrivate) {
    views_.append(toPrivate ? ChatView::Private : ChatView::Public, ChatLines::rawLine(markup));
}

void TkivChatMng::appendPrivate(const std::string& markup) {
    views_.append(ChatView::Private, markup);
}

void TkivChatMng::showNotice(std::int32_t authorId, std::string_view authorName,
                             std::string_view notice) {
    views_.append(ChatView::Private,
                  private_.noticeLine(authorId, authorName, replaceCodes(notice)));
}

// Tags are stripped and blanks trimmed before the test for emptiness, so a notice of nothing but
// blanks shows the standard text instead. Escaping comes before the emotion codes are replaced; in
// the other order it would also escape the markup that the replacement inserts.
void TkivChatMng::showRoomNotice(std::int32_t roomId, std::string_view roomName,
                                 std::string_view notice) {
    const std::string text(trimBlanks(stripTagsJoinLines(notice)));
    if (text.empty()) {
        showSystemStd(kSystemNoticeKind, ChatView::Public, chat_text::kNoRoomNotice, {});
        return;
    }
    views_.append(ChatView::Public,
                  public_.noticeLine(roomId, roomName, replaceCodes(escapeHtml(text))));
}

void TkivChatMng::showSystem(std::int32_t kind, ChatView view, std::string_view title,
                             std::string_view message, std::string_view linkText) {
    // Only the private view gets a link; link text meant for the public view is dropped.
    const std::string_view link = view == ChatView::Private ? linkText : std::string_view();
    views_.append(view, linesOf(view).systemLine(kind, title, message, link));
}

void TkivChatMng::showSystemStd(std::int32_t kind, ChatView view, std::string_view message,
                                std::string_view linkText) {
    showSystem(kind, view, chat_text::kSystemTitleColon, message, linkText);
}

void TkivChatMng::addChatTarget(std::int32_t id, std::string_view name) {
    toolBar_.addChatTarget(id, name);
}

void TkivChatMng::removeChatTarget(std::int32_t id) {
    toolBar_.removeChatTarget(id);
}

void TkivChatMng::showDice(std::string_view prefix, std::int32_t first, std::int32_t second) {
    std::string markup(prefix);
    markup += diceMarkup(first, second);
    markup += "<BR>";
    views_.append(ChatView::Public, markup);
}

void TkivChatMng::showGiftStrip(GiftMarqueeArgs marquee) {
    // With pathRes_ "res/" and the file "a.gif" this gives "res/Gift30/a.gif".
    const std::string picture =
        pathRes_ + std::string(kGiftFolder) + std::string(marquee.pictureFile);
    marquee.pictureFile = picture;
    views_.showMarquee(private_.giftMarquee(marquee));
}

void TkivChatMng::showGoldCard(GoldCardLineArgs line) {
    const std::string picture = pathRes_ + std::string(kGiftFolder) + std::string(line.pictureFile);
    line.pictureFile = picture;
    appendLine(ChatView::Private, private_.goldCardLine(line));
}

// Three buttons are placed from the left edge and two from the right. For a bar 400 pixels wide,
// the left ones start at 2, 62 and 122 and end at 195, Exchange starts at 345 and Gifts at 287.
// The groups touch at a width of 308 and overlap below it.
std::array<BarButtonInfo, 5> TkivChatMng::layoutButtons(int barWidthPx) {
    constexpr int top = (kBarHeightPx - kBarButtonHeightPx) / 2;
    constexpr int h = kBarButtonHeightPx;
    const int exchangeLeft = barWidthPx - 2 - 53;
    return {{
        {BarButton::Clear, chat_text::kClear, 6, {2, top, 53, h}},
        {BarButton::Collect, chat_text::kCollect, 2, {2 + 53 + 7, top, 53, h}},
        {BarButton::SetSkin, chat_text::kSetSkin, 7, {2 + 53 + 7 + 53 + 7, top, 73, h}},
        {BarButton::Exchange, chat_text::kExchange, 5, {exchangeLeft, top, 53, h}},
        {BarButton::Gifts, chat_text::kGifts, 8, {exchangeLeft - 5 - 53, top, 53, h}},
    }};
}

const GiftRecord* TkivChatMng::findGift(std::int32_t giftId) const {
    return gift_ ? gift_->findGift(giftId) : nullptr;
}

// Having no roster and not being in the roster give the same empty result.
std::optional<std::string> TkivChatMng::userNick(std::int32_t userId) const {
    if (!roster_) return std::nullopt;
    const std::optional<ChatMember> member = roster_(userId);
    if (!member) return std::nullopt;
    return member->nickName;
}

// The user cannot become their own target, and an id without a roster entry is ignored.
void TkivChatMng::selectUser(std::int32_t userId) {
    if (userId == userId_) return;
    if (const std::optional<std::string> nick = userNick(userId)) addChatTarget(userId, *nick);
}

bool TkivChatMng::sendFromEditor(std::string_view chatMsg, const EditorFont& font) {
    sendLine(chatMsg, font, toolBar_.target(), 0, false);
    // sendLine returns early on an empty message, before it sets the focus, so the focus is set
    // here for that case as well.
    views_.focusEditor();
    return true;
}

// Font, Emotion, Flower and Dice are subject to the guest check, which itself shows the refusal.
// RoomPost and Options are open to everyone.
void TkivChatMng::clickToolButton(ToolButton button) {
    switch (button) {
        case ToolButton::Font:
            if (passesGuestCheck(chat_text::kGuestNoFont)) views_.showFontDialog();
            break;
        case ToolButton::Emotion:
            if (passesGuestCheck(chat_text::kGuestNoEmotion)) views_.showEmotionPicker();
            break;
        case ToolButton::Flower:
            if (passesGuestCheck(chat_text::kGuestNoFlower)) flower();
            break;
        case ToolButton::RoomPost:
            actions_.roomPost();
            break;
        case ToolButton::Options:
            views_.showOptionsMenu();
            break;
        case ToolButton::Dice:
            if (passesGuestCheck(chat_text::kGuestNoDice)) actions_.throwDice();
            break;
    }
}

void TkivChatMng::clickBarButton(BarButton button, int cursorX, int cursorY) {
    switch (button) {
        case BarButton::Clear:
            views_.clear(ChatView::Public);
            views_.clear(ChatView::Private);
            break;
        case BarButton::Collect:
            actions_.collectRoom(userId_, nickName_);
            break;
        case BarButton::SetSkin:
            actions_.setSkin(cursorX, cursorY);
            break;
        case BarButton::Exchange:
            actions_.exchangeGift();
            break;
        case BarButton::Gifts:
            views_.showGiftMenu();
            break;
    }
}

// An item without an option is the separator. The loudspeaker flag is stored as "show" while the
// menu says "block", hence the negation.
std::vector<OptionsMenuItem> TkivChatMng::optionsMenu() const {
    return {
        {ChatOption::NoPublicScroll, chat_text::kNoPublicScroll, noPublicScroll_},
        {ChatOption::NoPrivateScroll, chat_text::kNoPrivateScroll, noPrivateScroll_},
        {std::nullopt, "-", false},
        {ChatOption::BlockPublicChat, chat_text::kBlockPublicChat, blockPublicChat_},
        {ChatOption::BlockGifts, chat_text::kBlockGifts, blockGifts_},
        {ChatOption::BlockLoudspeakers, chat_text::kBlockLoudspeakers, !showLoudspeakers_},
        {ChatOption::BlockComeAndOut, chat_text::kBlockComeAndOut, blockComeAndOut_},
    };
}

// Each case flips the flag and passes the new state on where another object needs it. The receive
// blocks are set on public_ alone, so private lines are not affected by them. The scroll flags
// mean "no scrolling" and are negated for the view.
void TkivChatMng::toggleOption(ChatOption option) {
    switch (option) {
        case ChatOption::NoPublicScroll:
            noPublicScroll_ = !noPublicScroll_;
            views_.setScrollEnabled(ChatView::Public, !noPublicScroll_);
            break;
        case ChatOption::NoPrivateScroll:
            noPrivateScroll_ = !noPrivateScroll_;
            views_.setScrollEnabled(ChatView::Private, !noPrivateScroll_);
            break;
        case ChatOption::BlockPublicChat:
            blockPublicChat_ = !blockPublicChat_;
            public_.setDisReceChat(blockPublicChat_);
            break;
        case ChatOption::BlockGifts:
            // showGift reads this flag too, for both views, before public_ is asked for a line.
            blockGifts_ = !blockGifts_;
            public_.setDisReceGiveInfo(blockGifts_);
            break;
        case ChatOption::BlockLoudspeakers:
            showLoudspeakers_ = !showLoudspeakers_;
            break;
        case ChatOption::BlockComeAndOut:
            blockComeAndOut_ = !blockComeAndOut_;
            public_.setDisReceComeAndOut(blockComeAndOut_);
            break;
    }
}

std::array<std::pair<GiftMenuItem, std::string_view>, 2> TkivChatMng::giftMenu() {
    return {{{GiftMenuItem::SentGiftInfo, chat_text::kSentGiftInfo},
             {GiftMenuItem::ReceivedGiftInfo, chat_text::kReceivedGiftInfo}}};
}

void TkivChatMng::chooseGiftMenu(GiftMenuItem item) const {
    if (item == GiftMenuItem::SentGiftInfo) {
        actions_.showSentGiftInfo();
    } else {
        actions_.showReceivedGiftInfo();
    }
}

std::filesystem::path TkivChatMng::fontConfigFile(const std::string& pathRes, std::int32_t userId,
                                                  std::int32_t managerLevel) {
    // Users with a manager level have a folder of their own, all others share folder "0". User 7
    // with level 1 gets 7/config.ini under the resource path, with level 0 it is 0/config.ini.
    const std::string folder = managerLevel > 0 ? std::to_string(userId) : std::string("0");
    return std::filesystem::path(pathRes) / folder / "config.ini";
}

// Searches for each known name anywhere in the text, so brackets, order and separators do not
// matter, and unknown names are ignored. Case does matter.
std::uint8_t TkivChatMng::parseFontStyles(std::string_view text) {
    std::uint8_t styles = 0;
    for (const auto& [bit, name] : kStyleNames)
        if (text.find(name) != std::string_view::npos) styles |= bit;
    return styles;
}

std::string TkivChatMng::fontStylesText(std::uint8_t styles) {
    std::string text = "[";
    for (const auto& [bit, name] : kStyleNames) {
        if ((styles & bit) == 0) continue;
        // A length above 1 means a name already follows the bracket. Bold and underline give
        // "[fsBold,fsUnderline]", no style gives "[]", and parseFontStyles reads both back
        // unchanged.
        if (text.size() > 1) text += ',';
        text += name;
    }
    return text + "]";
}

void TkivChatMng::loadFont() {
    // Also discards the font of a previous set-up, so its values cannot carry over to the next
    // user.
    font_ = EditorFont{std::string(chat_text::kDefaultFontName)};
    try {
        const IniFile ini = IniFile::load(fontConfigFile(pathRes_, userId_, managerLevel_));
        font_.name = ini.readString(kFontSection, "FontName", chat_text::kDefaultFontName);
        font_.sizePt = ini.readInt(kFontSection, "FontSize", 11);
        font_.colour = static_cast<std::uint32_t>(ini.readInt(kFontSection, "FontColor", 0));
        font_.styles = parseFontStyles(ini.readString(kFontSection, "FontStyles", "[]"));
    } catch (const std::runtime_error&) {
        // An unreadable file leaves the defaults.
    }
}

void TkivChatMng::saveFont() const {
    const std::filesystem::path file = fontConfigFile(pathRes_, userId_, managerLevel_);
    std::error_code error;
    // The folder may not exist before the first save. This overload reports failure through error
    // instead of throwing.
    std::filesystem::create_directories(file.parent_path(), error);
    // Loaded first so that the four values are written into the existing contents and not into a
    // blank file.
    IniFile ini = IniFile::load(file);
    ini.writeString(kFontSection, "FontName", font_.name);
    ini.writeInt(kFontSection, "FontSize", font_.sizePt);
    ini.writeInt(kFontSection, "FontColor", static_cast<int>(font_.colour));
    ini.writeString(kFontSection, "FontStyles", fontStylesText(font_.styles));
    ini.save();
}

// Passes with a user type above 1 or any positive manager level. Otherwise it adds the refusal to
// the private view, so a caller only has to skip its action.
bool TkivChatMng::passesGuestCheck(std::string_view refusal) {
    if (userType_ > 1 || managerLevel_ > 0) return true;
    showSystem(3, ChatView::Private, chat_text::kSystemTitle, refusal, {});
    return false;
}

// Common path for typed lines and automatic replies. An empty message returns before anything is
// touched, the editor included. Otherwise images are turned back into codes, the editor is cleared
// whether or not sendChat accepts the line, and an echo is shown only if it does.
void TkivChatMng::sendLine(std::string_view message, const EditorFont& font,
                           const ChatTarget& receiver, std::int32_t totalPrice, bool isAutoRe) {
    if (message.empty()) return;
    const bool whisper = toolBar_.whispers();
    const std::string codes = emotion_ ? emotion_->codesFromImages(message) : std::string(message);
    // The answer does not change the line: priced emoticons show as they are.
    actions_.allowPricedEmotion(userId_, totalPrice, true);
    const std::string ownPicture = pictureOf(userId_);
    const std::string receiverPicture = pictureOf(receiver.id);
    const std::string time = services_.timeText ? services_.timeText() : std::string();
    views_.clearEditor();
    views_.focusEditor();

    // The speaker sees what went out, cut as it was, and nothing the room's rules kept back.
    const std::optional<std::string> sent =
        actions_.sendChat({userId_, nickName_, receiver.id, receiver.name, whisper, codes,
                           totalPrice, font, isAutoRe, ownPicture, receiverPicture});
    if (!sent) return;
    ChatLineArgs echo;
    echo.speakerId = userId_;
    echo.speakerName = nickName_;
    echo.targetId = receiver.id;
    echo.targetName = receiver.name;
    echo.whisper = whisper;
    echo.font = chatFont(font);
    // The echo takes the text that sendChat returned, which may be shorter than the codes passed
    // in.
    echo.message = *sent;
    echo.timeText = time;
    echo.speakerPicture = ownPicture;
    echo.targetPicture = receiverPicture;
    appendLine(ChatView::Private, private_.chatLine(echo));
}

// Does nothing for the user's own lines or while no reply text is set. An incoming automatic reply
// gets only a local tip, because two members with automatic replies would otherwise answer each
// other without end.
void TkivChatMng::autoReply(const ChatLineArgs& line, bool isAutoRe) {
    if (line.speakerId == userId_ || autoReply_.empty()) return;
    if (isAutoRe) {
        views_.append(ChatView::Private, private_.tipLine(1, chat_text::kBothAutoReply));
        return;
    }
    sendLine(autoReplyLine(autoReply_), font_, {line.speakerId, std::string(line.speakerName)}, 0,
             true);
}

void TkivChatMng::flower() {
    const int drawn = services_.drawFlower();
    // The mask keeps the index between 0 and 3 whatever drawFlower returns: 5 becomes 1 and
    // selects tag 1200.
    const int tag = kFlowerTags[static_cast<std::size_t>(drawn & 3)];
    // Without the phrase service, number 0 is sent.
    const std::int32_t phraseNo = services_.phraseForTag ? services_.phraseForTag(tag) : 0;
    const ChatTarget& target = toolBar_.target();
    actions_.sendFunPhrase(target.id, target.name, phraseNo);
}

std::string TkivChatMng::pictureOf(std::int32_t userId) const {
    if (!roster_) return {};
    const std::optional<ChatMember> member = roster_(userId);
    return member ? member->levelPicture : std::string();
}

std::string TkivChatMng::replaceCodes(std::string_view text) const {
    return emotion_ ? emotion_->replaceEmotionCodes(text) : std::string(text);
}

// An empty optional means the builder decided against a line, so nothing is appended.
void TkivChatMng::appendLine(ChatView view, const std::optional<std::string>& markup) {
    if (markup) views_.append(view, *markup);
}

}  // namespace kiv
