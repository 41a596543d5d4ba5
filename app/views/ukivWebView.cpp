/*
 * Feeds chat events into the view and turns clicks on its links into signals. Each add method lets
 * lines_ build the markup and passes it on to appendHtml, most of them through addLine, which
 * skips lines that lines_ declines to build. In the other direction, a clicked address is parsed
 * into a kind and an id, and the kind decides which signal goes out. The user's own id is shared
 * by both directions: lines_ receives it, and the click handling compares against it.
 */
#include "app/views/ukivWebView.h"

#include <QCursor>

#include "app/views/texts.h"
#include "chat/ClickedLink.h"
#include "chat/Emotion.h"
#include "chat/texts.h"

namespace kiv {

namespace {

constexpr std::int32_t kNobody = -1;

// The returned function keeps the bare pointer, so the catalogue must outlive the view. A null
// catalogue gives an empty function.
ChatLines::ReplaceEmotionCodes emotionReplacer(const TEmotion* emotion) {
    if (emotion == nullptr) return {};
    return [emotion](std::string_view text) { return emotion->replaceEmotionCodes(text); };
}

}  // namespace

TkivWebChat::TkivWebChat(const TEmotion* emotion, QWidget* parent)
    : TwqjWebView(parent), lines_(emotionReplacer(emotion)) {
    menu_.addAction(QString::fromUtf8(view_text::kCopy), this, &TkivWebChat::copySelection);
    menu_.addAction(QString::fromUtf8(view_text::kSelectAll), this, &TkivWebChat::selectAllText);
    menu_.addSeparator();
    menu_.addAction(QString::fromUtf8(view_text::kClear), this, &TkivWebChat::clearView);
    setPopupMenu(&menu_);
    connect(this, &TwqjWebBrowser::linkClicked, this, &TkivWebChat::onLinkClicked);
}

void TkivWebChat::setResPath(const QString& resPath) {
    resPath_ = resPath;
    lines_.setResPath(resPath.toStdString());
}

// The id is held twice, here for isSomebodyElse and in lines_ for building lines, so both must
// change together.
void TkivWebChat::setUserId(std::int32_t userId) {
    userId_ = userId;
    lines_.setUserId(userId);
}

void TkivWebChat::addLine(const std::optional<std::string>& line) {
    // An absent line appends nothing and so does not count towards the row limit. enableScroll_
    // decides whether the view follows the new line.
    if (line) appendHtml(*line, enableScroll_);
}

void TkivWebChat::addChatLine(const ChatLineArgs& line) {
    addLine(lines_.chatLine(line));
}

void TkivWebChat::addGiftLine(const GiftLineArgs& line) {
    addLine(lines_.giftLine(line));
}

void TkivWebChat::addGoldCardLine(const GoldCardLineArgs& line) {
    addLine(lines_.goldCardLine(line));
}

void TkivWebChat::addEnterLine(std::int32_t id, std::string_view name) {
    addLine(lines_.enterLine(id, name));
}

void TkivWebChat::addLeaveLine(std::int32_t id, std::string_view name) {
    addLine(lines_.leaveLine(id, name));
}

void TkivWebChat::addNoticeLine(std::int32_t authorId, std::string_view authorName,
                                std::string_view notice) {
    addLine(lines_.noticeLine(authorId, authorName, notice));
}

void TkivWebChat::addSystemLine(std::int32_t kind, std::string_view title, std::string_view message,
                                std::string_view linkText) {
    addLine(lines_.systemLine(kind, title, message, linkText));
}

void TkivWebChat::addTipLine(std::int32_t kind, std::string_view message) {
    addLine(lines_.tipLine(kind, message));
}

void TkivWebChat::addInterestLine(const InterestLineArgs& line) {
    addLine(lines_.interestLine(line));
}

void TkivWebChat::addLabaLine(const LabaLineArgs& line, const QString& backgroundFile) {
    setBackground(backgroundFile);
    // Scrolls whatever enableScroll_ says, unlike the lines that go through addLine.
    appendHtml(lines_.labaLine(line), true);
}

void TkivWebChat::addBroadcastLine(std::string_view prefix, std::string_view text,
                                   std::string_view linkText, std::string_view linkTarget) {
    addLine(lines_.broadcastLine(prefix, text, linkText, linkTarget));
}

void TkivWebChat::showGiftMarquee(const GiftMarqueeArgs& marquee) {
    // The view is emptied first, so the marquee replaces what was shown instead of following it.
    clearView();
    appendHtml(lines_.giftMarquee(marquee), true);
}

void TkivWebChat::addRawLine(std::string_view markup) {
    addLine(ChatLines::rawLine(markup));
}

void TkivWebChat::onLinkClicked(const QUrl& address) {
    // Percent codes are decoded before parsing, so the parser sees plain characters. An address it
    // can't read is ignored.
    const std::optional<ClickedLink> link =
        parseClickedLink(address.toString(QUrl::FullyDecoded).toStdString());
    if (!link) return;
    switch (link->kind) {
        case LinkKind::UserInfo:
        case LinkKind::Other:
            clickMember(*link);
            break;
        case LinkKind::RoomId:
            // The room's number is read through memberId() as well; a link without one emits
            // nothing.
            if (const auto roomId = link->memberId()) emit clickInRoom(*roomId);
            break;
        case LinkKind::Pay:
            emit clickPay(this);
            break;
        case LinkKind::PriMic:
            // A video request needs an id that is neither the user's own nor -1.
            if (const auto id = link->memberId(); id && isSomebodyElse(*id)) emit reqVideo(*id);
            break;
        case LinkKind::PlayFlash:
            break;
    }
}

void TkivWebChat::clickMember(const ClickedLink& link) {
    // Read before any signal goes out, so that slots of selectUser which take time or move the
    // pointer can't shift the point given to operatePop.
    const QPoint cursor = QCursor::pos();
    const std::optional<std::int32_t> id = link.memberId();
    if (!id || !isSomebodyElse(*id)) return;
    emit selectUser(this, *id, nickOf(*id));
    // Id 0 stands for everyone: it can be selected, but has no member to operate on. With userId_
    // 7, a click on 7 does nothing, on 0 emits selectUser alone, and on 12 emits both signals.
    if (*id != 0) emit operatePop(*id, cursor.x(), cursor.y());
}

bool TkivWebChat::isSomebodyElse(std::int32_t id) const {
    return id != kNobody && id != userId_;
}

QString TkivWebChat::nickOf(std::int32_t id) const {
    if (id == 0)
        return QString::fromUtf8(chat_text::kEveryone.data(),
                                 static_cast<qsizetype>(chat_text::kEveryone.size()));
    // Without a lookup function the nick is empty. Spaces may still be coded in the stored nick,
    // so "An%20Li" becomes "An Li".
    QString nick = getUserNick_ ? QString::fromStdString(getUserNick_(id)) : QString();
    return nick.replace(QStringLiteral("%20"), QStringLiteral(" "));
}

}  // namespace kiv
