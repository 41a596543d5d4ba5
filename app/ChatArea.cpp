/*
 * Builds the chat part of the room window and connects its widgets to chat_, which decides what a
 * click or a typed line leads to. Input runs from the widgets through small lambdas into chat_ or
 * its function panel; output comes back through the ChatViews overrides, which write to the views,
 * the editor and the menus. The target box and the whisper box only mirror the function panel, so
 * calls that may change the target are followed by refreshTargets. The constructor builds the
 * widgets, and setUp then supplies the user, the word filter and the gifts.
 */
#include "app/ChatArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFontDialog>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/GivePanel.h"
#include "app/QtText.h"
#include "app/SkinElement.h"
#include "app/texts.h"
#include "app/views/ukivWebEdit.h"
#include "app/views/ukivWebView.h"
#include "chat/texts.h"

namespace kiv {
namespace {

constexpr int kLowerAreaHeight = 140;
// Only a starting height: the user can drag the splitter, while the other heights here are fixed.
constexpr int kPrivateAreaHeight = 140;
constexpr int kMarqueeHeight = 32;
constexpr int kSendColumnWidth = 80;
constexpr int kToolBarHeight = 30;
constexpr int kBottomStrip = 3;
constexpr int kGapPx = 3;

}  // namespace

// chat_ receives *this as its views before a single widget exists, so its constructor may keep the
// reference but must not call back through it. The views, the editor and the boxes are usable once
// the build functions below have run.
TChatArea::TChatArea(const TEmotion* emotion, const std::string& pathRes, ChatActions& actions,
                     GiveActions& giveActions, ChatMngServices services, QWidget* parent)
    : QFrame(parent), pathRes_(pathRes), chat_(*this, actions, std::move(services)) {
    setObjectName(QStringLiteral("panel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, kBottomStrip);
    layout->setSpacing(0);
    // The views take the spare height, because the lower part has a fixed one.
    layout->addWidget(buildUpperChat(emotion), 1);
    auto* lower = new QWidget(this);
    lower->setFixedHeight(kLowerAreaHeight);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(kGapPx);
    lowerLayout->addWidget(buildInputArea(emotion), 1);
    give_ = new TGivePanel(giveActions, lower);
    lowerLayout->addWidget(give_);
    layout->addWidget(lower);
}

// Hands the room's data to each part in turn. The filter is in place before chat_ is set up, and
// refreshTargets comes last so that the boxes show the targets chat_ starts with.
void TChatArea::setUp(const ChatMngSetup& setup, std::string fliter) {
    chat_.setFliter(std::move(fliter));
    chat_.setUp(setup);
    // Without a gift list the give panel is left as built; the chat itself does not depend on it.
    if (setup.gift != nullptr) give_->setUp(setup.userId, setup.nickName, *setup.gift, pathRes_);
    public_->setUserId(setup.userId);
    private_->setUserId(setup.userId);
    refreshTargets();
}

// Stretch factors and sizes below go by position in the splitter: index 0 is the public view,
// index 1 the private view together with the marquee. Changing the order of the addWidget calls
// would swap them.
QWidget* TChatArea::buildUpperChat(const TEmotion* emotion) {
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("hsplitter"));
    splitter->setChildrenCollapsible(false);
    public_ = new TkivWebChat(emotion, splitter);
    public_->setObjectName(QStringLiteral("publicview"));
    auto* privateArea = new QWidget(splitter);
    auto* privateLayout = new QVBoxLayout(privateArea);
    privateLayout->setContentsMargins(0, 0, 0, 0);
    privateLayout->setSpacing(0);
    private_ = new TkivWebChat(emotion, privateArea);
    private_->setObjectName(QStringLiteral("privateview"));
    marquee_ = new TkivWebChat(emotion, privateArea);
    marquee_->setObjectName(QStringLiteral("marquee"));
    marquee_->setFixedHeight(kMarqueeHeight);
    marquee_->setShowScrollBar(false);
    privateLayout->addWidget(private_, 1);
    privateLayout->addWidget(marquee_);
    splitter->addWidget(public_);
    splitter->addWidget(privateArea);
    // When the window grows, the public view takes the gain and the private part keeps its height.
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({300, kPrivateAreaHeight});
    // The marquee is left out on purpose of this loop: names clicked there select nobody, and it
    // has no nickname lookup.
    for (TkivWebChat* view : {public_, private_}) {
        // An id that chat_ does not know gives an empty nickname.
        view->setGetUserNick([this](std::int32_t id) { return chat_.userNick(id).value_or(""); });
        connect(view, &TkivWebChat::selectUser, this,
                [this](TkivWebChat*, std::int32_t id, const QString&) { selectMember(id); });
    }
    connect(private_, &TkivWebChat::clickPay, this, [this](TkivWebChat*) { emit payClicked(); });
    return splitter;
}

QWidget* TChatArea::buildInputArea(const TEmotion* emotion) {
    QFrame* input = skinnedFrame("panel", this);
    auto* layout = new QVBoxLayout(input);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar(input));
    auto* row = new QWidget(input);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    editor_ = new TkivWebEdit(emotion, row);
    editor_->setObjectName(QStringLiteral("editor"));
    // The result tells the editor whether the line went out. The boxes are redrawn in both cases,
    // since chat_ may have changed the target or the whisper state while handling the line.
    editor_->setOnSendMsg([this](const std::string& message, const ChatFont& font) {
        const bool sent = chat_.sendFromEditor(
            message, EditorFont{std::string(font.name), font.sizePt, font.colour, font.styles});
        refreshTargets();
        return sent;
    });
    rowLayout->addWidget(editor_, 1);
    // Must come after editor_ is created: the send button is connected to it, and a connection to
    // a null receiver fails.
    rowLayout->addWidget(buildSendColumn(row));
    layout->addWidget(row, 1);
    layout->addWidget(buildButtonBar(input));
    return input;
}

QWidget* TChatArea::buildToolBar(QWidget* parent) {
    QFrame* bar = skinnedFrame("toolpanel", parent);
    bar->setFixedHeight(kToolBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(TFunctionPanel::kTargetBoxLeftPx, 2, 3, 2);
    layout->setSpacing(TFunctionPanel::kButtonGapPx);
    targetBox_ = new QComboBox(bar);
    targetBox_->setObjectName(QStringLiteral("targetbox"));
    targetBox_->setFixedSize(TFunctionPanel::kTargetBoxWidthPx, TFunctionPanel::kTargetBoxHeightPx);
    // The activated signal comes from a choice by the user, not from setCurrentIndex, so refilling
    // the box does not select a target again. The index counts in the order of targetNames, the
    // order in which refreshTargets adds the entries.
    connect(targetBox_, &QComboBox::activated, this, [this](int index) {
        chat_.functionPanel().selectTarget(index);
        refreshTargets();
    });
    whisperBox_ = new QCheckBox(fromUtf8(chat_text::kWhisperBox), bar);
    whisperBox_->setObjectName(QStringLiteral("checkbox"));
    // Unlike activated, toggled is also emitted when code changes the check mark; refreshTargets
    // blocks it for that reason.
    connect(whisperBox_, &QCheckBox::toggled, this,
            [this](bool checked) { chat_.functionPanel().setWhisperChecked(checked); });
    layout->addWidget(targetBox_);
    layout->addWidget(whisperBox_);
    for (const ToolButtonInfo& info : TFunctionPanel::buttons()) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("toolbutton"));
        button->setAutoRaise(true);
        button->setToolTip(fromUtf8(info.hint));
        const QIcon icon = buttonImage(info.image);
        // With no picture for this button, the first character of its hint stands in, so the
        // button can still be told apart.
        if (icon.isNull()) {
            button->setText(fromUtf8(info.hint).left(1));
        } else {
            button->setIcon(icon);
        }
        button->setFixedSize(TFunctionPanel::kButtonSizePx + 4, TFunctionPanel::kButtonSizePx + 4);
        const ToolButton which = info.button;
        connect(button, &QToolButton::clicked, this,
                [this, which] { chat_.clickToolButton(which); });
        layout->addWidget(button);
    }
    // The button bar below has no room left at the window's usual width.
    auto* copyRoom = new QPushButton(fromUtf8(ui::kCopyRoomButton), bar);
    copyRoom->setObjectName(QStringLiteral("copyRoomButton"));
    copyRoom->setToolTip(fromUtf8(ui::kCopyRoomButton));
    copyRoom->setFlat(true);
    connect(copyRoom, &QPushButton::clicked, this, &TChatArea::copyRoomClicked);
    layout->addWidget(copyRoom);
    layout->addStretch();
    return bar;
}

QWidget* TChatArea::buildSendColumn(QWidget* parent) {
    auto* column = new QFrame(parent);
    column->setObjectName(QStringLiteral("sendcolumn"));
    column->setFixedWidth(kSendColumnWidth);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(10, 4, 4, 0);
    layout->setSpacing(2);
    auto* send = new QPushButton(fromUtf8(chat_text::kSend), column);
    send->setObjectName(QStringLiteral("button"));
    send->setFixedHeight(50);
    connect(send, &QPushButton::clicked, editor_, &TkivWebEdit::sendMessage);
    auto* autoReply = new QPushButton(fromUtf8(chat_text::kAutoReply), column);
    autoReply->setObjectName(QStringLiteral("button"));
    autoReply->setFixedHeight(24);
    connect(autoReply, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, fromUtf8(chat_text::kAutoReplyCaption), fromUtf8(chat_text::kAutoReplyPrompt),
            QLineEdit::Normal, fromUtf8(chat_.autoReplyText()), &ok);
        // Cancel keeps the present text. OK with an empty field passes the empty text on.
        if (ok) chat_.setAutoReplyText(toUtf8(text));
    });
    layout->addWidget(send);
    layout->addWidget(autoReply);
    layout->addStretch();
    return column;
}

QWidget* TChatArea::buildButtonBar(QWidget* parent) {
    buttonBar_ = skinnedFrame("panel", parent);
    buttonBar_->setFixedHeight(TkivChatMng::kBarHeightPx);
    // The width of 400 is provisional: only captions, pictures and button kinds are used here, and
    // placeBarButtons works out the positions once the bar has its real width.
    const auto layout = TkivChatMng::layoutButtons(400);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const BarButtonInfo& info = layout[i];
        auto* button = new QPushButton(fromUtf8(info.caption), buttonBar_);
        button->setObjectName(QStringLiteral("toolbutton"));
        button->setToolTip(fromUtf8(info.caption));
        button->setIcon(buttonImage(info.image));
        button->setFlat(true);
        const BarButton which = info.button;
        connect(button, &QPushButton::clicked, this, [this, which] {
            // A position on the screen, not in the bar, as a menu opened by the click needs it.
            const QPoint at = QCursor::pos();
            chat_.clickBarButton(which, at.x(), at.y());
        });
        // Slot i belongs to entry i of layoutButtons, and placeBarButtons relies on the same
        // order. The array has five slots; at() throws if the layout ever has more.
        barButtons_.at(i) = button;
    }
    // The right-hand buttons follow the bar's width.
    buttonBar_->installEventFilter(this);
    return buttonBar_;
}

// Loads the strip on the first call and keeps it for later ones. If the file can't be read the
// pixmap stays null with width 0, so the result is a null icon and the next call tries again.
QIcon TChatArea::buttonImage(int cell) {
    if (buttonImages_.isNull()) {
        buttonImages_ = QPixmap(fromUtf8(pathRes_) + QStringLiteral("Resource/ImgsChatMng.bmp"));
    }
    const int side = TFunctionPanel::kButtonImagePx;
    // The whole cell must lie inside the strip: with 18 pixel cells, cell 2 starts at x = 36 and
    // needs a width of at least 54.
    if (buttonImages_.width() < (cell + 1) * side) return {};
    // The mask is set on this copy alone, which leaves the strip intact for the other cells.
    QPixmap image = buttonImages_.copy(cell * side, 0, side, side);
    // The strip is drawn on a key colour, the one in each cell's corner.
    image.setMask(image.createMaskFromColor(image.toImage().pixelColor(0, 0)));
    return QIcon(image);
}

// The buttons have no layout manager, so their places come from here at each resize of the bar.
void TChatArea::placeBarButtons() {
    const auto layout = TkivChatMng::layoutButtons(buttonBar_->width());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const ButtonRect& rect = layout[i].rect;
        barButtons_.at(i)->setGeometry(rect.leftPx, rect.topPx, rect.widthPx, rect.heightPx);
    }
}

// The bar already has its new width when the resize event arrives, so the placing can use width().
// The event is then passed on as usual and still reaches the bar.
bool TChatArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buttonBar_ && event->type() == QEvent::Resize) placeBarButtons();
    return QFrame::eventFilter(watched, event);
}

// chat_ may decline the user. The give panel therefore follows only if the target now really is
// this id, and it takes the name chat_ holds for it.
void TChatArea::selectMember(std::int32_t userId) {
    chat_.selectUser(userId);
    const ChatTarget& target = chat_.functionPanel().target();
    if (target.id == userId) give_->addTarget(target.id, target.name);
    refreshTargets();
}

void TChatArea::removeChatTarget(std::int32_t userId) {
    chat_.removeChatTarget(userId);
    refreshTargets();
}

void TChatArea::setViewSkin(const QString& cssFile) {
    for (TkivWebChat* view : {public_, private_, marquee_}) view->setSkinCssFile(cssFile);
}

// Rebuilds both boxes from the function panel, which holds the true state. Nothing is read back
// from the widgets.
void TChatArea::refreshTargets() {
    const TFunctionPanel& panel = chat_.functionPanel();
    const QSignalBlocker blockBox(targetBox_);
    // Otherwise setChecked would emit toggled and write to the function panel in the middle of a
    // refresh.
    const QSignalBlocker blockWhisper(whisperBox_);
    targetBox_->clear();
    for (const std::string& name : panel.targetNames()) targetBox_->addItem(fromUtf8(name));
    targetBox_->setCurrentIndex(panel.selectedIndex());
    whisperBox_->setEnabled(panel.whisperEnabled());
    whisperBox_->setChecked(panel.whisperChecked());
}

// Any value other than Public means the private view. The marquee can't be reached this way and
// has its own functions.
TkivWebChat* TChatArea::viewOf(ChatView view) const {
    return view == ChatView::Public ? public_ : private_;
}

// ChatViews.

void TChatArea::setUpView(ChatView view, const ChatViewSetup& setup) {
    TkivWebChat* target = viewOf(view);
    target->setResPath(fromUtf8(setup.resPath));
    target->setCssFile(fromUtf8(setup.cssFile));
    target->setMaxRow(setup.maxRow);
    // The colour arrives without its leading sign: ff8800 becomes #ff8800.
    target->setBgcolor(QLatin1Char('#') + fromUtf8(setup.bgColour));
    target->setBackground(fromUtf8(setup.background));
}

void TChatArea::setUpMarquee(const std::string& resPath, const std::string& bgColour) {
    marquee_->setResPath(fromUtf8(resPath));
    marquee_->setBgcolor(QLatin1Char('#') + fromUtf8(bgColour));
}

// The view's own scroll switch decides whether it follows the new line, so a user who stopped
// scrolling keeps the place being read.
void TChatArea::append(ChatView view, const std::string& markup) {
    TkivWebChat* target = viewOf(view);
    target->appendHtml(markup, target->enableScroll());
}

void TChatArea::clear(ChatView view) {
    viewOf(view)->clearView();
}

void TChatArea::setScrollEnabled(ChatView view, bool enabled) {
    viewOf(view)->setEnableScroll(enabled);
}

// The strip shows one text at a time: the former one is cleared first, and nothing is scrolled.
void TChatArea::showMarquee(const std::string& markup) {
    marquee_->clearView();
    marquee_->appendHtml(markup, false);
}

void TChatArea::clearEditor() {
    editor_->clearView();
}

void TChatArea::focusEditor() {
    editor_->setFocus();
}

// Cancel leaves the editor's font untouched. On OK the family, size and styles are all replaced.
void TChatArea::showFontDialog() {
    bool ok = false;
    QFont current(editor_->fontName(), editor_->fontSize());
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok) return;
    editor_->setFontName(chosen.family());
    editor_->setFontSize(chosen.pointSize());
    // Starts from zero so that a style not chosen is switched off; bold with underline gives kBold
    // | kUnderline.
    std::uint8_t styles = 0;
    if (chosen.bold()) styles |= TwqjWebEdit::kBold;
    if (chosen.italic()) styles |= TwqjWebEdit::kItalic;
    if (chosen.underline()) styles |= TwqjWebEdit::kUnderline;
    if (chosen.strikeOut()) styles |= TwqjWebEdit::kStrikeOut;
    editor_->setFontStyles(styles);
}

void TChatArea::showEmotionPicker() {
    editor_->showEmotionPicker(QCursor::pos());
}

// Built anew at each opening, so the check marks show the present options. Choosing an entry goes
// to toggleOption; the mark on the action itself is lost with the menu.
void TChatArea::showOptionsMenu() {
    QMenu menu(this);
    for (const OptionsMenuItem& item : chat_.optionsMenu()) {
        // An item without an option stands for a separator line.
        if (!item.option) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(fromUtf8(item.text));
        action->setCheckable(true);
        action->setChecked(item.checked);
        const ChatOption option = *item.option;
        connect(action, &QAction::triggered, this, [this, option] { chat_.toggleOption(option); });
    }
    menu.exec(QCursor::pos());
}

// The menu lives on the stack and exec returns when it closes, so dismissing it calls nothing.
void TChatArea::showGiftMenu() {
    QMenu menu(this);
    for (const auto& [item, text] : TkivChatMng::giftMenu()) {
        const GiftMenuItem which = item;
        connect(menu.addAction(fromUtf8(text)), &QAction::triggered, this,
                [this, which] { chat_.chooseGiftMenu(which); });
    }
    menu.exec(QCursor::pos());
}

}  // namespace kiv
