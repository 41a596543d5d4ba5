/*
 * Builds the room window and stands between the room's session and the widgets. The session
 * reports through the RoomView functions, which mostly turn its data into calls on the chat panel;
 * what the user does arrives as widget signals or as ChatActions calls and goes back to the
 * session. Matters beyond this window, such as showing or closing a room, leave through the On...
 * callbacks, and an unset one is ignored. The constructor makes widgets and session, start then
 * fills them from the accepted room, and the destructor ends the session before the widgets go.
 */
#include "app/ChatMulti.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QTime>
#include <QUrl>
#include <QVBoxLayout>

#include "app/ChatArea.h"
#include "app/GivePanel.h"
#include "app/MemberPictures.h"
#include "app/MemberTabs.h"
#include "app/MicColumn.h"
#include "app/NewsLine.h"
#include "app/QtText.h"
#include "app/RoomTabBar.h"
#include "app/RoomToolBar.h"
#include "app/SkinElement.h"
#include "app/UserListView.h"
#include "app/kivControl.h"
#include "app/texts.h"
#include "app/uUserInfo.h"
#include "app/views/ukivWebView.h"
#include "foundation/TextUtils.h"
#include "media/TkivAVSend.h"
#include "session/HallView.h"
#include "session/RoomPageLink.h"
#include "session/SetSkin.h"

namespace kiv {
namespace {

constexpr int kGiftStripHeight = 40;
constexpr int kMemberColumnWidth = 200;
// Lower than the starting width, so the user can drag the column narrower, from 200 down to 160.
constexpr int kMemberColumnMinimumWidth = 160;

ChatView chatViewOf(ChatPane pane) {
    return pane == ChatPane::Public ? ChatView::Public : ChatView::Private;
}

// The local time in the long time format, as chat lines carry it.
std::string localTimeText() {
    // For a time of day Qt::TextDate means hours, minutes and seconds with two digits each, such
    // as 09:05:07.
    return toUtf8(QTime::currentTime().toString(Qt::TextDate));
}

// The chat panel's clock, flower draw and phrase library.
ChatMngServices chatServices(const PhraseLibrary* phrases) {
    // The lambdas keep the bare phrases pointer, so the library must live as long as the chat
    // panel that holds these services. Null is allowed.
    ChatMngServices services;
    services.timeText = localTimeText;
    // The upper bound is exclusive: the draw gives 0, 1, 2 or 3.
    services.drawFlower = [] { return static_cast<int>(QRandomGenerator::global()->bounded(4)); };
    // Without a library each tag gives 0, and the action words below come back as an empty set.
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
    // The same pointer rule as in chatServices; without a library the text is empty.
    services.phraseText = [phrases](std::int32_t phraseNo) {
        return phrases != nullptr ? phrases->getStr(phraseNo) : std::string();
    };
    return services;
}

}  // namespace

// Widgets come first and the session after them, because the session receives this window as its
// view and may call it as soon as it exists. The host must supply loop and figures, which are
// dereferenced here, while phrases and skin may be null.
TfrmChatMulti::TfrmChatMulti(const RoomHost& host, QWidget* parent)
    : QWidget(parent), host_(host), link_(host.makeLink()) {
    setObjectName(QStringLiteral("frmChatMulti"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildRoomTabs());
    root->addWidget(buildGiftStrip());
    auto* middle = new QSplitter(Qt::Horizontal, this);
    middle->setObjectName(QStringLiteral("vsplitter"));
    middle->setChildrenCollapsible(false);
    memberPanel_ = new TMemberTabs(std::make_shared<const TMemberPictures>(
                                       fromUtf8(host_.pathRes) + QStringLiteral("Resource/")),
                                   middle);
    memberPanel_->setMinimumWidth(kMemberColumnMinimumWidth);
    // The window is passed twice, once for each interface: as ChatActions and as GiveActions.
    chatArea_ = new TChatArea(host_.emotion, host_.pathRes, *this, *this,
                              chatServices(host_.phrases), middle);
    micColumn_ = new TMicColumn(*host_.loop, host_.pathRes, host_.micMedia, middle);
    middle->addWidget(memberPanel_);
    middle->addWidget(chatArea_);
    middle->addWidget(micColumn_);
    // Only the chat area grows with the window; the member and mic columns keep their widths.
    middle->setStretchFactor(0, 0);
    middle->setStretchFactor(1, 1);
    middle->setStretchFactor(2, 0);
    middle->setSizes({kMemberColumnWidth, 600, TMicColumn::kWidthPx});
    root->addWidget(middle, 1);
    toolBar_ = new TRoomToolBar(host_.pathRes, this);
    root->addWidget(toolBar_);

    // Both signals of the member lists lead to the same choice of target; the chat area then
    // updates the chat and the gift side together.
    connect(memberPanel_, &TMemberTabs::selectUser, chatArea_, &TChatArea::selectMember);
    connect(memberPanel_, &TMemberTabs::dbUser, chatArea_, &TChatArea::selectMember);
    connect(memberPanel_, &TMemberTabs::operateUser, this, &TfrmChatMulti::showMemberMenu);
    connect(chatArea_, &TChatArea::copyRoomClicked, this, &TfrmChatMulti::copyRoomLink);
    connect(chatArea_, &TChatArea::payClicked, this, &TfrmChatMulti::openRecharge);
    connect(toolBar_, &TRoomToolBar::selfInfoClicked, this, [this] {
        if (OnSelfInfo) OnSelfInfo();
    });
    connect(toolBar_, &TRoomToolBar::rechargeClicked, this, &TfrmChatMulti::openRecharge);

    // From here on the RoomView functions can be called, so the widgets they use must already be
    // set.
    session_ = std::make_unique<RoomSession>(*host_.loop, *link_, *this, host_.settings,
                                             *host_.figures, host_.rosterSetup);
    // These steps need the session: the lists show its roster, and wireMicColumn attaches to its
    // mics.
    memberPanel_->showRoster(*session_);
    wireMicColumn();
    // changeEvent reports only later style changes, so the skin already chosen has to be applied
    // once here.
    followSkin();
    // The callback is tested when the room closes, not now, so the owner can set it after the
    // window has been constructed.
    session_->setOnRoomClose([this](std::int32_t roomId) {
        if (OnRoomClose) OnRoomClose(roomId);
    });
    session_->setOnLinkState([this](std::int32_t roomId, bool interrupted) {
        if (OnLinkState) OnLinkState(roomId, interrupted);
    });
}

// The session holds references to this window and to the link. Ending it here, while the members
// and child widgets still exist, means that a last call from it finds them alive.
TfrmChatMulti::~TfrmChatMulti() {
    session_.reset();
}

// Fills the window from the server's answer and then starts the session. That order matters: once
// the session runs, lines may arrive, and by then the chat needs its clock, texts, user and member
// lookup.
void TfrmChatMulti::start(const AcceptedRoom& room) {
    roomId_ = room.answer.room.roomId;
    const OwnUserRecord& user = room.answer.user;
    // The roster lambda below keeps this reference. The store belongs to the session, so lookups
    // are valid only while session_ exists.
    TUserManage& store = session_->store();
    session_->chat().setServices(roomChatServices(host_.phrases));
    chatArea_->setUp(ChatMngSetup{.userId = user.userId,
                                  .userType = user.userType,
                                  .managerLevel = user.memberLevel,
                                  .nickName = user.nickname,
                                  .pathRes = host_.pathRes,
                                  .gift = host_.gift,
                                  .emotion = host_.emotion,
                                  .roster = [&store](std::int32_t id) -> std::optional<ChatMember> {
                                      const MemberRecord* member = store.find(id);
                                      // Someone who is not in the store, for example after
                                      // leaving, gives no member instead of an empty one.
                                      if (member == nullptr) return std::nullopt;
                                      return ChatMember{member->nickname, member->levelPicture};
                                  },
                                  .privateBackground = {},
                                  .publicBackground = {},
                                  .privateColour = {},
                                  .publicColour = {}},
                     host_.fliter);
    showRoomLinks(room.answer.room);
    micColumn_->control()->setUp(user.micRights, room.answer.room.kind);
    // With a count of zero or less the column keeps the number of panels it was built with.
    if (room.answer.room.publicMics > 0) micColumn_->setPublicMics(room.answer.room.publicMics);
    // The publisher is made at most once, and only if the host can make one; otherwise the mic
    // column is given no sender. The sender is built on *publisher_, which must therefore stay
    // alive while the column may use it.
    if (host_.makePublisher && !publisher_) {
        publisher_ = host_.makePublisher();
        micColumn_->setSender(micSenderFor(*publisher_, user.userId, user.nickname,
                                           host_.micMedia.loginKey,
                                           host_.rosterSetup.programFolder));
    }
    session_->start(room.answer.user, room.answer.room, room.serverAddress);
    // Redraws the member lists now that the session has been given the user and the room.
    memberPanel_->refresh();
}

// The public mic panels and the control panel speak to the room's mics; what their menus
// choose for a member goes where the member menu's entries go.
void TfrmChatMulti::wireMicColumn() {
    // The column is attached first, so that its panels know the mics before a signal from them is
    // handled.
    micColumn_->attach(session_->mics());
    TkivControl* control = micColumn_->control();
    // The kind is narrowed to one byte, so it has to stay within 0 to 255; 256 would turn into 0.
    connect(control, &TkivControl::micRequested, this,
            [this](int kind) { session_->mics().requestMic(static_cast<std::uint8_t>(kind)); });
    connect(control, &TkivControl::audioSendSwitched, this,
            [this](bool on) { session_->mics().setOwnAudio(on); });
    connect(micColumn_, &TMicColumn::selectUser, chatArea_, &TChatArea::selectMember);
    connect(micColumn_, &TMicColumn::memberInfo, this,
            [this](std::int32_t userId) { session_->requestMemberInfo(userId); });
    connect(micColumn_, &TMicColumn::selectGive, this, [this](std::int32_t userId) {
        // The signal carries just an id, while the give panel also wants a name. It is looked up
        // at the moment of the choice, and a member who is no longer in the store is passed over.
        const MemberRecord* member = session_->store().find(userId);
        if (member != nullptr) chatArea_->givePanel()->addTarget(userId, member->nickname);
    });
}

TkivChatMng& TfrmChatMulti::chat() {
    return chatArea_->chat();
}

TkivWebChat* TfrmChatMulti::publicView() const {
    return chatArea_->publicView();
}

TkivWebChat* TfrmChatMulti::privateView() const {
    return chatArea_->privateView();
}

TUserTreeView* TfrmChatMulti::memberBox(RosterViews::Tab tab) const {
    return memberPanel_->view(tab);
}

QTabWidget* TfrmChatMulti::memberTabs() const {
    return memberPanel_->tabs();
}

TNewsLine* TfrmChatMulti::newsLine() const {
    return toolBar_->newsLine();
}

// A click on a tab changes nothing in this window: showing, closing and going to the hall are left
// to the owner, who knows the other rooms.
RoomTabBar* TfrmChatMulti::buildRoomTabs() {
    roomTabs_ = new RoomTabBar(fromUtf8(ui::kChatHallButton), fromUtf8(host_.pathRes), this);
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

// The strip under the tabs holds the room's link buttons; without any it takes no room.
QWidget* TfrmChatMulti::buildGiftStrip() {
    giftStrip_ = skinnedFrame("toolpanel", this);
    giftStrip_->setObjectName(QStringLiteral("linkstrip"));
    giftStrip_->setFixedHeight(kGiftStripHeight);
    auto* layout = new QHBoxLayout(giftStrip_);
    layout->setContentsMargins(8, 2, 8, 2);
    // The stretch comes before the buttons that showRoomLinks appends, which pushes them to the
    // right edge.
    layout->addStretch();
    // Hidden until showRoomLinks has found a usable link.
    giftStrip_->hide();
    return giftStrip_;
}

// Adds a button for each usable link and removes none, so it counts on a strip that is still
// empty. The cast of the layout relies on buildGiftStrip having set a QHBoxLayout.
void TfrmChatMulti::showRoomLinks(const RoomDescriptor& room) {
    auto* layout = static_cast<QHBoxLayout*>(giftStrip_->layout());
    bool any = false;
    for (const RoomDescriptor::WebLink& link : room.links) {
        // A link needs both a name and an address. One whose name is just blanks is skipped, and
        // if this happens to all of them the strip stays hidden.
        if (trimBlanks(link.name).empty() || trimBlanks(link.address).empty()) continue;
        auto* button = new QPushButton(fromUtf8(trimBlanks(link.name)), giftStrip_);
        button->setObjectName(QStringLiteral("button"));
        button->setToolTip(fromUtf8(link.address));
        const QUrl address(fromUtf8(trimBlanks(link.address)));
        connect(button, &QPushButton::clicked, this,
                [address] { QDesktopServices::openUrl(address); });
        layout->addWidget(button);
        any = true;
    }
    giftStrip_->setVisible(any);
}

// The member menu is the window's: the member views and the chat views open the same one.
void TfrmChatMulti::showMemberMenu(std::int32_t userId, const QPoint& screenPos) {
    QMenu menu(this);
    // The entry only asks the session for the data; showMemberInfo opens the card when the session
    // delivers it.
    connect(menu.addAction(fromUtf8(ui::kUserInfoCaption)), &QAction::triggered, this,
            [this, userId] { session_->requestMemberInfo(userId); });
    menu.exec(screenPos);
}

void TfrmChatMulti::openRecharge() const {
    if (host_.rechargeAddress.empty()) return;
    const SessionIdentity& who = session_->identity();
    const std::string address = host_.rechargeAddress + "?pay=" + std::to_string(who.userId) + "," +
                                std::to_string(who.roomId) + "," + host_.passwordDigest;
    QDesktopServices::openUrl(QUrl(fromUtf8(address)));
}

// The skin is selected first because gSkinData then returns the sheet of the new one. Setting it
// on the application sends a style change to the widgets, which brings this window to followSkin
// by way of changeEvent. setSkin has already ruled out a null skin.
void TfrmChatMulti::applySkin(int index) {
    host_.skin->selectSkin(index);
    qApp->setStyleSheet(fromUtf8(host_.skin->gSkinData()));
}

// Since the style sheet belongs to the whole application, this also catches a skin chosen in
// another window.
void TfrmChatMulti::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange) followSkin();
}

// The chat views are web pages: the application style sheet does not reach them.
void TfrmChatMulti::followSkin() {
    // A host without skins leaves the views with their own look.
    if (host_.skin == nullptr) return;
    chatArea_->setViewSkin(toPath(host_.skin->viewStyleFile()));
}

void TfrmChatMulti::copyRoomLink() {
    // Room id and port are read from the session at the click, so the link names the room and
    // server port the session then holds.
    const std::string link =
        roomPageLink(host_.roomPageUrl, session_->identity().roomId, session_->serverPort());
    QGuiApplication::clipboard()->setText(fromUtf8(link));
    QMessageBox::information(this, fromUtf8(ui::kNoteCaption), fromUtf8(ui::kRoomLinkCopied));
}

// ChatActions.

void TfrmChatMulti::collectRoom(std::int32_t, const std::string&) {
    // The arguments are not used: the session bookmarks the room it serves.
    session_->bookmarkRoom();
}

void TfrmChatMulti::sendFunPhrase(std::int32_t userIdTo, const std::string&,
                                  std::int32_t phraseNo) {
    session_->chat().sendFunPhrase(userIdTo, phraseNo);
}

std::optional<std::string> TfrmChatMulti::sendChat(const SendChatArgs& line) {
    // The answer goes back to the chat panel unchanged; this window does not interpret it.
    return session_->chat().sendChat(line);
}

bool TfrmChatMulti::allowPricedEmotion(std::int32_t, std::int32_t totalPrice, bool allow) {
    // Only the price and the answer matter to the session's chat, so the first argument is
    // dropped.
    return session_->chat().allowPricedEmotion(totalPrice, allow);
}

// The gift records, the score exchange and the batch gift dialog are not built yet: their
// buttons do nothing.
void TfrmChatMulti::showSentGiftInfo() {}

void TfrmChatMulti::showReceivedGiftInfo() {}

void TfrmChatMulti::exchangeGift() {}

// Shows the note from the room description the session already holds; nothing is requested from
// the server.
void TfrmChatMulti::roomPost() {
    const RoomDescriptor& room = session_->room();
    chat().showRoomNotice(room.roomId, room.name, room.note);
}

void TfrmChatMulti::throwDice() {
    session_->chat().throwDice();
}

// Offers the skins as a menu with one check mark. The position is in screen coordinates, as
// QMenu::exec expects.
void TfrmChatMulti::setSkin(int x, int y) {
    if (host_.skin == nullptr) return;
    QMenu menu(this);
    // The group is a child of the menu and goes with it. Being exclusive, it lets only one skin be
    // checked.
    auto* skins = new QActionGroup(&menu);
    skins->setExclusive(true);
    for (int i = 0; i < host_.skin->skinCount(); ++i) {
        QAction* action = menu.addAction(fromUtf8(host_.skin->skinName(i)));
        action->setCheckable(true);
        action->setChecked(i == host_.skin->gSkinIndex());
        skins->addAction(action);
        // The index is captured by value, since i has moved on by the time an entry is chosen.
        connect(action, &QAction::triggered, this, [this, i] { applySkin(i); });
    }
    menu.exec(QPoint(x, y));
}

// GiveActions: giving goes out with the gift requests, which are not built yet.

void TfrmChatMulti::giveGift(const GiveGiftArgs&) {}

void TfrmChatMulti::batchGift() {}

// RoomView.

void TfrmChatMulti::systemLine(ChatPane pane, std::int32_t kind, std::string_view title,
                               std::string_view text, std::string_view linkText) {
    // The session speaks of panes and the chat panel of views; chatViewOf translates between them.
    chat().showSystem(kind, chatViewOf(pane), title, text, linkText);
}

void TfrmChatMulti::rawLine(ChatPane pane, std::string_view markup) {
    // This function of the panel takes a flag instead of a view: true means the private one.
    chat().showRaw(markup, pane == ChatPane::Private);
}

// The pane is ignored here and in leaveLine; where such a line appears is left to the chat panel.
void TfrmChatMulti::enterLine(ChatPane, std::int32_t userId, std::string_view nickname) {
    chat().showEnter(userId, nickname);
}

void TfrmChatMulti::leaveLine(ChatPane, std::int32_t userId, std::string_view nickname) {
    chat().showLeave(userId, nickname);
}

void TfrmChatMulti::chatLine(ChatPane pane, const RelayedChat& line) {
    // The fields are filled by position and must follow the order of ChatLineArgs: speaker,
    // target, whisper, font, message, time, then the two pictures. Several neighbours have the
    // same type, so swapping them would compile and show the wrong text.
    const ChatLineArgs args{
        line.speakerId,      line.speakerName,
        line.targetId,       line.targetName,
        line.whisper,        {line.fontName, line.fontSizePt, line.fontColour, line.fontStyles},
        line.text,           line.timeText,
        line.speakerPicture, line.targetPicture};
    if (pane == ChatPane::Public) {
        chat().showPublicChat(args);
    } else {
        // The flag marks a line that is not to be answered automatically. Without it, two members
        // with automatic replies would keep answering each other.
        chat().showPrivateChat(args, line.autoReply);
    }
}

void TfrmChatMulti::markRoomTab() {
    if (OnMarkTab) OnMarkTab();
}

void TfrmChatMulti::flashWindow() {
    // Only a window without the focus needs the alert. It goes to window() because this widget may
    // sit inside a larger top-level window.
    if (!isActiveWindow()) QApplication::alert(window());
}

void TfrmChatMulti::refusalLine(RefusedRequest, std::int32_t, std::int32_t kind,
                                std::string_view title, std::string_view text) {
    // Whatever was refused, the user reads it as a system line in the private view, without a
    // link; the request and the id play no part in it.
    systemLine(ChatPane::Private, kind, title, text, {});
}

void TfrmChatMulti::removeChatTarget(std::int32_t userId) {
    // Goes through the chat area rather than straight to chat(), so that the target box is redrawn
    // as well.
    chatArea_->removeChatTarget(userId);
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
        chat().showPublicChat(args);
    } else {
        chat().showPrivateChat(args, true);
    }
}

void TfrmChatMulti::actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) {
    // No word list is passed along: phrases stays null, and the action is identified by phraseNo
    // alone.
    chat().showActionWord({.speakerId = phrase.senderId,
                           .speakerName = phrase.senderName,
                           .targetId = phrase.targetId,
                           .targetName = phrase.targetName,
                           .phrases = nullptr,
                           .speakerPicture = phrase.senderPicture,
                           .targetPicture = phrase.targetPicture},
                          phrase.phraseNo, pane == ChatPane::Private);
}

void TfrmChatMulti::diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) {
    chat().showDice(prefix, first, second);
}

// Keeps one visible card for each member: if this user's card is open it is filled again,
// otherwise a new one is made.
void TfrmChatMulti::showMemberInfo(const MemberInfo& info) {
    for (TfrmUserInfo* open : findChildren<TfrmUserInfo*>()) {
        // The visibility test passes over cards that were closed but still exist as children of
        // this window.
        if (open->isVisible() && open->userId() == info.userId) {
            open->fill(info);
            return;
        }
    }
    // Owned by this window, so it goes with it at the latest.
    auto* window = new TfrmUserInfo(this);
    window->fill(info);
    // Modal without a nested event loop: the room's dispatch that shows it is still running.
    window->open();
}

void TfrmChatMulti::setCaption(std::string_view caption) {
    setWindowTitle(fromUtf8(caption));
}

void TfrmChatMulti::setNewsLine(std::string_view text) {
    newsLine()->setText(fromUtf8(text));
}

void TfrmChatMulti::setAccountFigures(std::int32_t coins, std::int32_t score) {
    toolBar_->setAccountFigures(coins, score);
}

void TfrmChatMulti::messageBox(std::string_view caption, std::string_view text) {
    QMessageBox::information(this, fromUtf8(caption), fromUtf8(text));
}

void TfrmChatMulti::connectionState(bool interrupted) {
    // The room's lines say what happened and its tab is marked; the hall's own status panel
    // covers the rest. The views and the chat target stay as they are for the way back.
    (void)interrupted;
}

// The owner may delete this window in OnRoomClose, and the session with it, which must not happen
// inside a call from that session. The queued call runs after control is back in the event loop,
// and Qt drops it if the window is gone by then.
void TfrmChatMulti::closeWindow() {
    // Later: the session that asks is still running.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (OnRoomClose) OnRoomClose(roomId_);
        },
        Qt::QueuedConnection);
}

}  // namespace kiv
