#include "app/ChatMulti.h"

#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDesktopServices>
#include <QFile>
#include <QFontDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QResizeEvent>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTime>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include "app/MemberPictures.h"
#include "app/MemberTabs.h"
#include "app/NewsLine.h"
#include "app/QtText.h"
#include "app/RoomTabBar.h"
#include "app/UserListView.h"
#include "app/texts.h"
#include "app/uUserInfo.h"
#include "app/views/ukivWebEdit.h"
#include "app/views/ukivWebView.h"
#include "chat/texts.h"
#include "gifts/Gift.h"
#include "gifts/texts.h"
#include "session/HallView.h"
#include "session/RoomPageLink.h"
#include "session/SetSkin.h"

namespace kiv {
namespace {

constexpr int kGiftStripHeight = 40;
constexpr int kMemberColumnWidth = 200;
constexpr int kMicColumnWidth = 196;
constexpr int kMicPanelHeight = 160;
constexpr int kLowerAreaHeight = 140;
constexpr int kPrivateAreaHeight = 140;
constexpr int kMarqueeHeight = 32;
constexpr int kGivePanelWidth = 256;
constexpr int kSendColumnWidth = 80;
constexpr int kToolBarHeight = 30;
constexpr int kRoomToolBarHeight = 28;
constexpr int kBottomStrip = 3;
constexpr int kGapPx = 3;

QFrame* framed(const char* objectName, QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(objectName));
    return frame;
}

QString fromView(std::string_view text) {
    return fromUtf8(text);
}

ChatView chatViewOf(ChatPane pane) {
    return pane == ChatPane::Public ? ChatView::Public : ChatView::Private;
}

// The local time in the long time format, as chat lines carry it.
std::string localTimeText() {
    return toUtf8(QTime::currentTime().toString(Qt::TextDate));
}

// The chat panel's clock, flower draw and phrase library.
ChatMngServices chatServices(const PhraseLibrary* phrases) {
    ChatMngServices services;
    services.timeText = localTimeText;
    services.drawFlower = [] { return static_cast<int>(QRandomGenerator::global()->bounded(4)); };
    services.phraseForTag = [phrases](std::int32_t tag) {
        return phrases != nullptr ? phrases->getTag(tag) : 0;
    };
    services.actionWords = [phrases](std::int32_t actionNo) {
        return phrases != nullptr ? phrases->getInterestingStrs(actionNo) : InterestingStrs{};
    };
    return services;
}

// The room chat's clock and phrase texts.
RoomChatServices roomChatServices(const PhraseLibrary* phrases) {
    RoomChatServices services;
    services.timeText = localTimeText;
    services.phraseText = [phrases](std::int32_t phraseNo) {
        return phrases != nullptr ? phrases->getStr(phraseNo) : std::string();
    };
    return services;
}

}  // namespace

TfrmChatMulti::TfrmChatMulti(const RoomHost& host, QWidget* parent)
    : QWidget(parent),
      host_(host),
      link_(host.makeLink()),
      chat_(*this, chatServices(host.phrases)) {
    setObjectName(QStringLiteral("frmChatMulti"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildRoomTabs());
    root->addWidget(buildGiftStrip());
    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->setObjectName(QStringLiteral("vsplitter"));
    middle->setChildrenCollapsible(false);
    middle->addWidget(buildMemberTabs());
    middle->addWidget(buildChatArea());
    middle->addWidget(buildMicColumn());
    middle->setStretchFactor(0, 0);
    middle->setStretchFactor(1, 1);
    middle->setStretchFactor(2, 0);
    middle->setSizes({kMemberColumnWidth, 600, kMicColumnWidth});
    root->addWidget(middle, 1);
    root->addWidget(buildRoomToolBar());
    session_ = std::make_unique<RoomSession>(*host_.loop, *link_, *this, host_.settings,
                                             *host_.figures, host_.rosterSetup);
    memberPanel_->showRoster(*session_);
    session_->setOnRoomClose([this](std::int32_t roomId) {
        if (OnRoomClose) OnRoomClose(roomId);
    });
}

TfrmChatMulti::~TfrmChatMulti() {
    session_.reset();
}

void TfrmChatMulti::start(const AcceptedRoom& room) {
    roomId_ = room.answer.room.roomId;
    setUpChat(room);
    session_->start(room.answer.user, room.answer.room, room.serverAddress);
    refreshMemberTabs();
}

void TfrmChatMulti::setUpChat(const AcceptedRoom& room) {
    const OwnUserRecord& user = room.answer.user;
    TUserManage& store = session_->store();
    chat_.setFliter(host_.fliter);
    chat_.setUp(ChatMngSetup{.userId = user.userId,
                             .userType = user.userType,
                             .managerLevel = user.memberLevel,
                             .nickName = user.nickname,
                             .pathRes = host_.pathRes,
                             .gift = host_.gift,
                             .emotion = host_.emotion,
                             .roster = [&store](std::int32_t id) -> std::optional<ChatMember> {
                                 const MemberRecord* member = store.find(id);
                                 if (member == nullptr) return std::nullopt;
                                 return ChatMember{member->nickname, member->levelPicture};
                             },
                             .privateBackground = {},
                             .publicBackground = {},
                             .privateColour = {},
                             .publicColour = {}});
    chat_.OnBtnCollect = [this](std::int32_t, const std::string&) { session_->bookmarkRoom(); };
    chat_.OnSetSkin = [this](int x, int y) { showSkinMenu(QPoint(x, y)); };
    RoomChat& roomChat = session_->chat();
    roomChat.setServices(roomChatServices(host_.phrases));
    chat_.OnSendChat = [&roomChat](const SendChatArgs& line) { roomChat.sendChat(line); };
    chat_.OnFunword = [&roomChat](std::int32_t userId, const std::string&, std::int32_t no) {
        roomChat.sendFunPhrase(userId, no);
    };
    chat_.Game = [&roomChat] { roomChat.throwDice(); };
    chat_.OnValidatePrice = [&roomChat](std::int32_t, std::int32_t totalPrice, bool& allow) {
        allow = roomChat.allowPricedEmotion(totalPrice, allow);
    };
    give_.setUp(user.userId, user.nickname, *host_.gift, host_.pathRes);
    fillGiveTabs();
    refreshReceivers();
    public_->setUserId(user.userId);
    private_->setUserId(user.userId);
    refreshTargets();
}

RoomTabBar* TfrmChatMulti::buildRoomTabs() {
    roomTabs_ = new RoomTabBar(fromView(ui::kChatHallButton), fromUtf8(host_.pathRes), this);
    connect(roomTabs_, &RoomTabBar::tabClicked, this, [this](std::int32_t roomId) {
        if (OnShowRoom) OnShowRoom(roomId);
    });
    connect(roomTabs_, &RoomTabBar::hallClicked, this, [this] {
        if (OnShowHall) OnShowHall();
    });
    connect(roomTabs_, &RoomTabBar::closeClicked, this, [this](std::int32_t roomId) {
        if (OnRoomClose) OnRoomClose(roomId);
    });
    return roomTabs_;
}

QWidget* TfrmChatMulti::buildGiftStrip() {
    QFrame* strip = framed("toolpanel", this);
    strip->setFixedHeight(kGiftStripHeight);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(8, 2, 8, 2);
    layout->addStretch();
    return strip;
}

QWidget* TfrmChatMulti::buildMemberTabs() {
    auto pictures = std::make_shared<const TMemberPictures>(fromUtf8(host_.pathRes) +
                                                            QStringLiteral("Resource/"));
    memberPanel_ = new TMemberTabs(std::move(pictures), this);
    memberPanel_->setMinimumWidth(160);
    connect(memberPanel_, &TMemberTabs::selectUser, this, &TfrmChatMulti::selectMember);
    connect(memberPanel_, &TMemberTabs::dbUser, this, &TfrmChatMulti::selectMember);
    connect(memberPanel_, &TMemberTabs::operateUser, this,
            [this](std::int32_t userId, const QPoint& screenPos) {
                QMenu menu(this);
                connect(menu.addAction(fromView(ui::kUserInfoCaption)), &QAction::triggered, this,
                        [this, userId] { session_->requestMemberInfo(userId); });
                menu.exec(screenPos);
            });
    return memberPanel_;
}

TUserTreeView* TfrmChatMulti::memberBox(RosterViews::Tab tab) const {
    return memberPanel_->view(tab);
}

QTabWidget* TfrmChatMulti::memberTabs() const {
    return memberPanel_->tabs();
}

QWidget* TfrmChatMulti::buildChatArea() {
    QFrame* area = framed("panel", this);
    auto* layout = new QVBoxLayout(area);
    layout->setContentsMargins(0, 0, 0, kBottomStrip);
    layout->setSpacing(0);
    layout->addWidget(buildUpperChat(), 1);
    auto* lower = new QWidget(area);
    lower->setFixedHeight(kLowerAreaHeight);
    auto* lowerLayout = new QHBoxLayout(lower);
    lowerLayout->setContentsMargins(0, 0, 0, 0);
    lowerLayout->setSpacing(kGapPx);
    lowerLayout->addWidget(buildInputArea(), 1);
    lowerLayout->addWidget(buildGivePanel());
    layout->addWidget(lower);
    return area;
}

QWidget* TfrmChatMulti::buildUpperChat() {
    auto* splitter = new QSplitter(Qt::Vertical, this);
    splitter->setObjectName(QStringLiteral("hsplitter"));
    splitter->setChildrenCollapsible(false);
    public_ = new TkivWebChat(host_.emotion, splitter);
    public_->setObjectName(QStringLiteral("publicview"));
    auto* privateArea = new QWidget(splitter);
    auto* privateLayout = new QVBoxLayout(privateArea);
    privateLayout->setContentsMargins(0, 0, 0, 0);
    privateLayout->setSpacing(0);
    private_ = new TkivWebChat(host_.emotion, privateArea);
    private_->setObjectName(QStringLiteral("privateview"));
    marquee_ = new TkivWebChat(host_.emotion, privateArea);
    marquee_->setObjectName(QStringLiteral("marquee"));
    marquee_->setFixedHeight(kMarqueeHeight);
    marquee_->setShowScrollBar(false);
    privateLayout->addWidget(private_, 1);
    privateLayout->addWidget(marquee_);
    splitter->addWidget(public_);
    splitter->addWidget(privateArea);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 0);
    splitter->setSizes({300, kPrivateAreaHeight});
    for (TkivWebChat* view : {public_, private_}) {
        view->setGetUserNick([this](std::int32_t id) { return chat_.userNick(id).value_or(""); });
        connect(view, &TkivWebChat::selectUser, this,
                [this](TkivWebChat*, std::int32_t id, const QString&) { selectMember(id); });
    }
    connect(private_, &TkivWebChat::clickPay, this, [this](TkivWebChat*) { openRecharge(); });
    return splitter;
}

QWidget* TfrmChatMulti::buildInputArea() {
    QFrame* input = framed("panel", this);
    auto* layout = new QVBoxLayout(input);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildToolBar(input));
    auto* row = new QWidget(input);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(0);
    editor_ = new TkivWebEdit(host_.emotion, row);
    editor_->setObjectName(QStringLiteral("editor"));
    editor_->setOnSendMsg([this](const std::string& message, const ChatFont& font) {
        const bool sent = chat_.sendFromEditor(
            message, EditorFont{std::string(font.name), font.sizePt, font.colour, font.styles});
        refreshTargets();
        return sent;
    });
    rowLayout->addWidget(editor_, 1);
    auto* column = new QFrame(row);
    column->setObjectName(QStringLiteral("sendcolumn"));
    column->setStyleSheet(QStringLiteral("#sendcolumn { background: white; }"));
    column->setFixedWidth(kSendColumnWidth);
    auto* columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(10, 4, 4, 0);
    columnLayout->setSpacing(2);
    auto* send = new QPushButton(fromView(chat_text::kSend), column);
    send->setObjectName(QStringLiteral("button"));
    send->setFixedHeight(50);
    connect(send, &QPushButton::clicked, editor_, &TkivWebEdit::sendMessage);
    auto* autoReply = new QPushButton(fromView(chat_text::kAutoReply), column);
    autoReply->setObjectName(QStringLiteral("button"));
    autoReply->setFixedHeight(24);
    connect(autoReply, &QPushButton::clicked, this, [this] {
        bool ok = false;
        const QString text = QInputDialog::getText(
            this, fromView(chat_text::kAutoReplyCaption), fromView(chat_text::kAutoReplyPrompt),
            QLineEdit::Normal, fromUtf8(chat_.autoReplyText()), &ok);
        if (ok) chat_.setAutoReplyText(toUtf8(text));
    });
    columnLayout->addWidget(send);
    columnLayout->addWidget(autoReply);
    columnLayout->addStretch();
    rowLayout->addWidget(column);
    layout->addWidget(row, 1);
    layout->addWidget(buildButtonBar());
    return input;
}

QWidget* TfrmChatMulti::buildToolBar(QWidget* parent) {
    QFrame* bar = framed("toolpanel", parent);
    bar->setFixedHeight(kToolBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(TFunctionPanel::kTargetBoxLeftPx, 2, 3, 2);
    layout->setSpacing(TFunctionPanel::kButtonGapPx);
    targetBox_ = new QComboBox(bar);
    targetBox_->setObjectName(QStringLiteral("targetbox"));
    targetBox_->setFixedSize(TFunctionPanel::kTargetBoxWidthPx, TFunctionPanel::kTargetBoxHeightPx);
    connect(targetBox_, &QComboBox::activated, this, [this](int index) {
        chat_.functionPanel().selectTarget(index);
        refreshTargets();
    });
    whisperBox_ = new QCheckBox(fromView(chat_text::kWhisperBox), bar);
    whisperBox_->setObjectName(QStringLiteral("checkbox"));
    connect(whisperBox_, &QCheckBox::toggled, this,
            [this](bool checked) { chat_.functionPanel().setWhisperChecked(checked); });
    layout->addWidget(targetBox_);
    layout->addWidget(whisperBox_);
    for (const ToolButtonInfo& info : TFunctionPanel::buttons()) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("toolbutton"));
        button->setAutoRaise(true);
        button->setToolTip(fromView(info.hint));
        const QIcon icon = buttonImage(info.image);
        if (icon.isNull()) {
            button->setText(fromView(info.hint).left(1));
        } else {
            button->setIcon(icon);
        }
        button->setFixedSize(TFunctionPanel::kButtonSizePx + 4, TFunctionPanel::kButtonSizePx + 4);
        const ToolButton which = info.button;
        connect(button, &QToolButton::clicked, this,
                [this, which] { chat_.functionPanel().click(which); });
        layout->addWidget(button);
    }
    // The button bar below has no room left at the window's usual width.
    auto* copyRoom = new QPushButton(fromView(ui::kCopyRoomButton), bar);
    copyRoom->setObjectName(QStringLiteral("copyRoomButton"));
    copyRoom->setToolTip(fromView(ui::kCopyRoomButton));
    copyRoom->setFlat(true);
    connect(copyRoom, &QPushButton::clicked, this, &TfrmChatMulti::copyRoomLink);
    layout->addWidget(copyRoom);
    layout->addStretch();
    return bar;
}

QIcon TfrmChatMulti::buttonImage(int cell) {
    if (buttonImages_.isNull()) {
        buttonImages_ = QPixmap(fromUtf8(host_.pathRes) + QStringLiteral("Resource/ImgsChatMng.bmp"));
    }
    const int side = TFunctionPanel::kButtonImagePx;
    if (buttonImages_.width() < (cell + 1) * side) return {};
    QPixmap image = buttonImages_.copy(cell * side, 0, side, side);
    // The strip is drawn on a key colour, the one in each cell's corner.
    image.setMask(image.createMaskFromColor(image.toImage().pixelColor(0, 0)));
    return QIcon(image);
}

QWidget* TfrmChatMulti::buildButtonBar() {
    buttonBar_ = framed("panel", this);
    buttonBar_->setFixedHeight(TkivChatMng::kBarHeightPx);
    const auto layout = TkivChatMng::layoutButtons(400);
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const BarButtonInfo& info = layout[i];
        auto* button = new QPushButton(fromView(info.caption), buttonBar_);
        button->setObjectName(QStringLiteral("toolbutton"));
        button->setToolTip(fromView(info.caption));
        button->setIcon(buttonImage(info.image));
        button->setFlat(true);
        const BarButton which = info.button;
        connect(button, &QPushButton::clicked, this, [this, which] {
            const QPoint at = QCursor::pos();
            chat_.clickBarButton(which, at.x(), at.y());
        });
        barButtons_.at(i) = button;
    }
    // The right-hand buttons follow the bar's width.
    buttonBar_->installEventFilter(this);
    return buttonBar_;
}

void TfrmChatMulti::placeBarButtons() {
    if (buttonBar_ == nullptr) return;
    const auto layout = TkivChatMng::layoutButtons(buttonBar_->width());
    for (std::size_t i = 0; i < layout.size(); ++i) {
        const ButtonRect& rect = layout[i].rect;
        barButtons_.at(i)->setGeometry(rect.leftPx, rect.topPx, rect.widthPx, rect.heightPx);
    }
}

QWidget* TfrmChatMulti::buildGivePanel() {
    QFrame* panel = framed("panel", this);
    panel->setFixedWidth(kGivePanelWidth);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(2);
    auto* tabs = new QTabWidget(panel);
    tabs->setObjectName(QStringLiteral("givetabs"));
    tabs->setDocumentMode(true);
    giveTabs_ = tabs;
    layout->addWidget(tabs, 1);
    auto* row = new QHBoxLayout();
    receiverBox_ = new QComboBox(panel);
    receiverBox_->setObjectName(QStringLiteral("receiverbox"));
    auto* count = new QComboBox(panel);
    count->setObjectName(QStringLiteral("countbox"));
    count->setEditable(true);
    for (std::string_view preset : TkivGive::kCountPresets) count->addItem(fromView(preset));
    count->setEditText(fromUtf8(give_.countText()));
    connect(count, &QComboBox::currentTextChanged, this,
            [this](const QString& text) { give_.setCountText(toUtf8(text)); });
    connect(receiverBox_, &QComboBox::activated, this,
            [this](int index) { give_.selectReceiver(index); });
    auto* anonymous = new QCheckBox(fromView(kAnonymous), panel);
    anonymous->setObjectName(QStringLiteral("checkbox"));
    connect(anonymous, &QCheckBox::toggled, this, [this](bool on) { give_.setAnonymous(on); });
    row->addWidget(new QLabel(fromView(kGiveTo), panel));
    row->addWidget(receiverBox_, 1);
    row->addWidget(new QLabel(fromView(kCountLabel), panel));
    row->addWidget(count);
    layout->addLayout(row);
    layout->addWidget(anonymous);
    return panel;
}

void TfrmChatMulti::fillGiveTabs() {
    giveTabs_->clear();
    const std::vector<GiveTab>& tabs = give_.tabs();
    for (std::size_t tab = 0; tab < tabs.size(); ++tab) {
        auto* box = new QListWidget(giveTabs_);
        box->setObjectName(QStringLiteral("giftlist"));
        box->setViewMode(QListView::IconMode);
        box->setIconSize({TkivGive::kPictureSizePx, TkivGive::kPictureSizePx});
        box->setMovement(QListView::Static);
        box->setResizeMode(QListView::Adjust);
        box->setSpacing(2);
        for (const int record : tabs[tab].records) {
            const GiftRecord* gift = host_.gift->giftAt(record);
            if (gift == nullptr) continue;
            auto* item = new QListWidgetItem(fromUtf8(gift->name), box);
            const std::string& picture = give_.images().at(static_cast<std::size_t>(record));
            if (!picture.empty()) item->setIcon(QIcon(fromUtf8(picture)));
            item->setToolTip(fromUtf8(TkivGive::itemHint(*gift)));
        }
        const int tabIndex = static_cast<int>(tab);
        connect(box, &QListWidget::itemClicked, this, [this, box, tabIndex](QListWidgetItem* item) {
            give_.clickGift(tabIndex, box->row(item));
        });
        giveTabs_->addTab(box, fromUtf8(tabs[tab].caption));
    }
}

void TfrmChatMulti::refreshReceivers() {
    const QSignalBlocker block(receiverBox_);
    receiverBox_->clear();
    for (const GiveReceiver& receiver : give_.receivers()) {
        receiverBox_->addItem(fromUtf8(receiver.name));
    }
    receiverBox_->setCurrentIndex(give_.selectedReceiver());
}

QWidget* TfrmChatMulti::buildMicColumn() {
    auto* column = new QWidget(this);
    column->setMinimumWidth(kMicColumnWidth);
    column->setMaximumWidth(kMicColumnWidth + 60);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(kGapPx, kGapPx, kGapPx, kGapPx);
    layout->setSpacing(kGapPx);
    for (int mic = 1; mic <= kPublicMics; ++mic) {
        auto* panel = new QGroupBox(QString::number(mic) + fromView(ui::kMicPanelSuffix), column);
        panel->setObjectName(QStringLiteral("micpanel"));
        panel->setMinimumHeight(kMicPanelHeight / 2);
        auto* inner = new QVBoxLayout(panel);
        inner->setContentsMargins(4, 4, 4, 4);
        QFrame* screen = framed("atroom", panel);
        inner->addWidget(screen);
        layout->addWidget(panel, 1);
    }
    QFrame* control = framed("panel", column);
    control->setObjectName(QStringLiteral("controlpanel"));
    control->setMinimumHeight(90);
    layout->addWidget(control);
    return column;
}

QWidget* TfrmChatMulti::buildRoomToolBar() {
    QFrame* bar = framed("toolpanel", this);
    bar->setFixedHeight(kRoomToolBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 2, 4, 2);
    layout->setSpacing(12);
    news_ = new TNewsLine(bar);
    layout->addWidget(news_, 1);
    coins_ = new QLabel(bar);
    coins_->setObjectName(QStringLiteral("toolpanel"));
    score_ = new QLabel(bar);
    score_->setObjectName(QStringLiteral("toolpanel"));
    layout->addWidget(coins_);
    layout->addWidget(score_);
    auto* selfInfo = new QPushButton(fromView(ui::kSelfInfoButton), bar);
    selfInfo->setObjectName(QStringLiteral("toolbutton"));
    connect(selfInfo, &QPushButton::clicked, this, [this] {
        if (OnSelfInfo) OnSelfInfo();
    });
    layout->addWidget(selfInfo);
    auto* recharge = new QPushButton(bar);
    recharge->setObjectName(QStringLiteral("button"));
    const QString picture = fromUtf8(host_.pathRes) + QStringLiteral("Resource/chongzhi.bmp");
    if (QFile::exists(picture)) {
        recharge->setIcon(QIcon(picture));
    } else {
        recharge->setText(fromView(ui::kRechargeButton));
    }
    connect(recharge, &QPushButton::clicked, this, [this] { openRecharge(); });
    layout->addWidget(recharge);
    return bar;
}

void TfrmChatMulti::openRecharge() const {
    if (host_.rechargeAddress.empty()) return;
    const SessionIdentity& who = session_->identity();
    const std::string address = host_.rechargeAddress + "?pay=" + std::to_string(who.userId) + "," +
                                std::to_string(who.roomId) + "," + host_.passwordDigest;
    QDesktopServices::openUrl(QUrl(fromUtf8(address)));
}

void TfrmChatMulti::showSkinMenu(const QPoint& at) {
    if (host_.skin == nullptr) return;
    QMenu menu(this);
    auto* skins = new QActionGroup(&menu);
    skins->setExclusive(true);
    for (int i = 0; i < host_.skin->skinCount(); ++i) {
        QAction* action = menu.addAction(fromUtf8(host_.skin->skinName(i)));
        action->setCheckable(true);
        action->setChecked(i == host_.skin->gSkinIndex());
        skins->addAction(action);
        connect(action, &QAction::triggered, this, [this, i] { applySkin(i); });
    }
    menu.exec(at);
}

void TfrmChatMulti::applySkin(int index) {
    host_.skin->selectSkin(index);
    qApp->setStyleSheet(fromUtf8(host_.skin->gSkinData()));
}

void TfrmChatMulti::copyRoomLink() {
    const std::string link =
        roomPageLink(host_.roomPageUrl, session_->identity().roomId, session_->room().networkLine);
    QGuiApplication::clipboard()->setText(fromUtf8(link));
    QMessageBox::information(this, fromView(ui::kNoteCaption), fromView(ui::kRoomLinkCopied));
}

void TfrmChatMulti::refreshMemberTabs() {
    memberPanel_->refresh();
}

void TfrmChatMulti::selectMember(std::int32_t userId) {
    chat_.selectUser(userId);
    const ChatTarget& target = chat_.functionPanel().target();
    if (target.id == userId) {
        give_.addTarget(target.id, target.name);
        refreshReceivers();
    }
    refreshTargets();
}

void TfrmChatMulti::refreshTargets() {
    const TFunctionPanel& panel = chat_.functionPanel();
    const QSignalBlocker blockBox(targetBox_);
    const QSignalBlocker blockWhisper(whisperBox_);
    targetBox_->clear();
    for (const std::string& name : panel.targetNames()) targetBox_->addItem(fromUtf8(name));
    targetBox_->setCurrentIndex(panel.selectedIndex());
    whisperBox_->setEnabled(panel.whisperEnabled());
    whisperBox_->setChecked(panel.whisperChecked());
}

TkivWebChat* TfrmChatMulti::viewOf(ChatView view) const {
    return view == ChatView::Public ? public_ : private_;
}

bool TfrmChatMulti::eventFilter(QObject* watched, QEvent* event) {
    if (watched == buttonBar_ && event->type() == QEvent::Resize) placeBarButtons();
    return QWidget::eventFilter(watched, event);
}

// RoomView.

void TfrmChatMulti::systemLine(ChatPane pane, std::int32_t kind, std::string_view title,
                               std::string_view text, std::string_view linkText) {
    chat_.showSystem(kind, chatViewOf(pane), title, text, linkText);
}

void TfrmChatMulti::rawLine(ChatPane pane, std::string_view markup) {
    chat_.showRaw(markup, pane == ChatPane::Private);
}

void TfrmChatMulti::enterLine(ChatPane, std::int32_t userId, std::string_view nickname) {
    chat_.showEnter(userId, nickname);
}

void TfrmChatMulti::leaveLine(ChatPane, std::int32_t userId, std::string_view nickname) {
    chat_.showLeave(userId, nickname);
}

void TfrmChatMulti::chatLine(ChatPane pane, const RelayedChat& line) {
    const ChatLineArgs args{
        line.speakerId,      line.speakerName,
        line.targetId,       line.targetName,
        line.whisper,        {line.fontName, line.fontSizePt, line.fontColour, line.fontStyles},
        line.text,           line.timeText,
        line.speakerPicture, line.targetPicture};
    if (pane == ChatPane::Public) {
        chat_.showPublicChat(args);
    } else {
        chat_.showPrivateChat(args, line.autoReply);
    }
}

void TfrmChatMulti::markRoomTab() {
    if (OnMarkTab) OnMarkTab();
}

void TfrmChatMulti::flashWindow() {
    if (!isActiveWindow()) QApplication::alert(window());
}

void TfrmChatMulti::refusalLine(RefusedRequest, std::int32_t, std::int32_t kind,
                                std::string_view title, std::string_view text) {
    systemLine(ChatPane::Private, kind, title, text, {});
}

void TfrmChatMulti::removeChatTarget(std::int32_t userId) {
    chat_.removeChatTarget(userId);
    refreshTargets();
}

void TfrmChatMulti::funPhraseLine(ChatPane pane, const FunPhraseDelivery& phrase,
                                  std::string_view text, std::string_view timeText) {
    // A fun phrase reads as a line its sender typed, without a font of its own; it never
    // gets an automatic reply.
    const ChatLineArgs args{.speakerId = phrase.senderId,
                            .speakerName = phrase.senderName,
                            .targetId = phrase.targetId,
                            .targetName = phrase.targetName,
                            .whisper = false,
                            .font = {},
                            .message = text,
                            .timeText = timeText,
                            .speakerPicture = phrase.senderPicture,
                            .targetPicture = phrase.targetPicture};
    if (pane == ChatPane::Public) {
        chat_.showPublicChat(args);
    } else {
        chat_.showPrivateChat(args, true);
    }
}

void TfrmChatMulti::actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) {
    chat_.showActionWord({.speakerId = phrase.senderId,
                          .speakerName = phrase.senderName,
                          .targetId = phrase.targetId,
                          .targetName = phrase.targetName,
                          .phrases = nullptr,
                          .speakerPicture = phrase.senderPicture,
                          .targetPicture = phrase.targetPicture},
                         phrase.phraseNo, pane == ChatPane::Private);
}

void TfrmChatMulti::diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) {
    chat_.showDice(prefix, first, second);
}

void TfrmChatMulti::showMemberInfo(const MemberInfo& info) {
    for (TfrmUserInfo* open : findChildren<TfrmUserInfo*>()) {
        if (open->isVisible() && open->userId() == info.userId) {
            open->fill(info);
            return;
        }
    }
    auto* window = new TfrmUserInfo(this);
    window->fill(info);
    // Modal without a nested event loop: the room's dispatch that shows it is still running.
    window->open();
}

void TfrmChatMulti::setCaption(std::string_view caption) {
    setWindowTitle(fromUtf8(caption));
}

void TfrmChatMulti::setNewsLine(std::string_view text) {
    news_->setText(fromUtf8(text));
}

void TfrmChatMulti::setAccountFigures(std::int32_t coins, std::int32_t score) {
    coins_->setText(fromView(ui::kCoinsLabel) + QString::number(coins));
    score_->setText(fromView(ui::kScoreLabel) + QString::number(score));
}

void TfrmChatMulti::messageBox(std::string_view caption, std::string_view text) {
    QMessageBox::information(this, fromUtf8(caption), fromUtf8(text));
}

void TfrmChatMulti::closeWindow() {
    // Later: the session that asks is still running.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnRoomClose) OnRoomClose(roomId_);
        },
        Qt::QueuedConnection);
}

// ChatViews.

void TfrmChatMulti::setUpView(ChatView view, const ChatViewSetup& setup) {
    TkivWebChat* target = viewOf(view);
    target->setResPath(fromUtf8(setup.resPath));
    target->setCssFile(fromUtf8(setup.cssFile));
    target->setMaxRow(setup.maxRow);
    target->setBgcolor(QLatin1Char('#') + fromUtf8(setup.bgColour));
    target->setBackground(fromUtf8(setup.background));
}

void TfrmChatMulti::setUpMarquee(const std::string& resPath, const std::string& bgColour) {
    marquee_->setResPath(fromUtf8(resPath));
    marquee_->setBgcolor(QLatin1Char('#') + fromUtf8(bgColour));
}

void TfrmChatMulti::append(ChatView view, const std::string& markup) {
    TkivWebChat* target = viewOf(view);
    target->appendHtml(markup, target->enableScroll());
}

void TfrmChatMulti::clear(ChatView view) {
    viewOf(view)->clearView();
}

void TfrmChatMulti::setScrollEnabled(ChatView view, bool enabled) {
    viewOf(view)->setEnableScroll(enabled);
}

void TfrmChatMulti::showMarquee(const std::string& markup) {
    marquee_->clearView();
    marquee_->appendHtml(markup, false);
}

void TfrmChatMulti::clearEditor() {
    editor_->clearView();
}

void TfrmChatMulti::focusEditor() {
    editor_->setFocus();
}

void TfrmChatMulti::showFontDialog() {
    bool ok = false;
    QFont current(editor_->fontName(), editor_->fontSize());
    const QFont chosen = QFontDialog::getFont(&ok, current, this);
    if (!ok) return;
    editor_->setFontName(chosen.family());
    editor_->setFontSize(chosen.pointSize());
    std::uint8_t styles = 0;
    if (chosen.bold()) styles |= TwqjWebEdit::kBold;
    if (chosen.italic()) styles |= TwqjWebEdit::kItalic;
    if (chosen.underline()) styles |= TwqjWebEdit::kUnderline;
    if (chosen.strikeOut()) styles |= TwqjWebEdit::kStrikeOut;
    editor_->setFontStyles(styles);
}

void TfrmChatMulti::showEmotionPicker() {
    editor_->showEmotionPicker(QCursor::pos());
}

void TfrmChatMulti::showOptionsMenu() {
    QMenu menu(this);
    for (const OptionsMenuItem& item : chat_.optionsMenu()) {
        if (!item.option) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(fromView(item.text));
        action->setCheckable(true);
        action->setChecked(item.checked);
        const ChatOption option = *item.option;
        connect(action, &QAction::triggered, this, [this, option] { chat_.toggleOption(option); });
    }
    menu.exec(QCursor::pos());
}

void TfrmChatMulti::showGiftMenu() {
    QMenu menu(this);
    for (const auto& [item, text] : TkivChatMng::giftMenu()) {
        const GiftMenuItem which = item;
        connect(menu.addAction(fromView(text)), &QAction::triggered, this,
                [this, which] { chat_.chooseGiftMenu(which); });
    }
    menu.exec(QCursor::pos());
}

}  // namespace kiv
