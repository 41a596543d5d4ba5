/*
 * Shows what a HallSession asks for and passes the user's clicks back to it. The session answers
 * through the HallView methods, which open, show and close the room panels in stack_ beside the
 * hall page. The tab rows are drawn from tabRooms_, roomOnShow_ and markedRooms_, which
 * publishTabs hands to the tool bar and to each open room window. The session starts with the
 * first show event; a hall page that has loaded hides the status text and enters a room that was
 * asked for beforehand.
 */
#include "app/kivRoomHall.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <utility>

#include "app/HallPage.h"
#include "app/PsdMng.h"
#include "app/QtText.h"
#include "app/WindowPlacement.h"
#include "app/kivShowMessage2.h"
#include "app/texts.h"
#include "app/uChatPnl.h"
#include "app/uSelfInfo.h"
#include "session/kivChatCFG.h"

namespace kiv {
namespace {

constexpr int kWindowWidth = 1024;
constexpr int kWindowHeight = 738;
constexpr char kBorderless[] = "document.body.style.border = 'none';";

}  // namespace

TfrmRoomHall::TfrmRoomHall(EventLoop& loop, HallLink& link, TkivChatCFG& cfg, OwnUserRecord& user,
                           HallSettings settings, QWidget* parent)
    : QMainWindow(parent), cfg_(cfg), user_(user), applicationTitle_(settings.applicationTitle) {
    setObjectName(QStringLiteral("frmRoomHall"));
    setWindowTitle(QString::fromUtf8(ui::kHallCaption));
    resize(kWindowWidth, kWindowHeight);
    centreOnScreen(*this);
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    toolBar_ = buildToolBar();
    layout->addWidget(toolBar_);
    stack_ = new QStackedWidget(central);
    // session_ is still null here. The lambda reads it only when the page reports a navigation, by
    // which time the constructor has set it.
    hallPage_ = new HallPage(
        [this](std::string_view address) { return session_->navigate(address); }, this);
    hallView_ = new QWebEngineView(stack_);
    hallView_->setPage(hallPage_);
    connect(hallView_, &QWebEngineView::loadFinished, this, &TfrmRoomHall::onHallPageLoaded);
    stack_->addWidget(hallView_);
    layout->addWidget(stack_, 1);
    setCentralWidget(central);
    // The panel is a child of the central widget but in no layout, so it floats over the page and
    // placeStatusPanel has to position it. buildStatusPanel creates a QFrame, which is what the
    // cast relies on.
    statusPanel_ = static_cast<QFrame*>(buildStatusPanel(central));
    connect(this, &TfrmRoomHall::showHallMessage, this, &TfrmRoomHall::onShowHall);
    connect(this, &TfrmRoomHall::showRoomMessage, this, &TfrmRoomHall::onShowRoom);
    // The session comes last because it is given this window as its view, and the widgets must
    // exist by then. settings is moved from only here, after its title was copied in the
    // initialiser list.
    session_ = std::make_unique<HallSession>(loop, link, *this, std::move(settings), user);
}

TfrmRoomHall::~TfrmRoomHall() = default;

RoomTabBar* TfrmRoomHall::buildToolBar() {
    const QString pictures = toPath(cfg_.programFolder() / "Picture") + QLatin1Char('/');
    auto* bar = new RoomTabBar(QString::fromUtf8(ui::kChatHallButton), pictures, this);
    // The hall button goes through the same signal that the room windows use, so both ways back
    // end in onShowHall.
    connect(bar, &RoomTabBar::hallClicked, this, &TfrmRoomHall::showHallMessage);
    connect(bar, &RoomTabBar::tabClicked, this,
            [this](std::int32_t roomId) { session_->selectRoom(roomId); });
    connect(bar, &RoomTabBar::closeClicked, this,
            [this](std::int32_t roomId) { session_->roomClosing(roomId); });
    return bar;
}

QWidget* TfrmRoomHall::buildStatusPanel(QWidget* parent) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QStringLiteral("panel"));
    panel->setFrameShape(QFrame::StyledPanel);
    auto* layout = new QHBoxLayout(panel);
    layout->setContentsMargins(24, 14, 24, 14);
    statusText_ = new QLabel(panel);
    statusText_->setObjectName(QStringLiteral("statusText"));
    statusText_->setAlignment(Qt::AlignCenter);
    layout->addWidget(statusText_);
    panel->setFixedSize(300, 56);
    return panel;
}

// Centres the panel: in an area of 1024 by 738 the panel of 300 by 56 lands at 362, 341. raise()
// keeps it above the stack, which is its sibling.
void TfrmRoomHall::placeStatusPanel() {
    const QWidget* area = centralWidget();
    statusPanel_->move((area->width() - statusPanel_->width()) / 2,
                       (area->height() - statusPanel_->height()) / 2);
    statusPanel_->raise();
}

void TfrmRoomHall::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    placeStatusPanel();
}

void TfrmRoomHall::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    placeStatusPanel();
    // Show events come again whenever the window reappears, for instance after loginFailed has
    // hidden it. The flag is set before start(), so a show event during the start cannot begin a
    // second one.
    if (started_) return;
    started_ = true;
    session_->start();
}

void TfrmRoomHall::closeEvent(QCloseEvent* event) {
    // The session decides whether the window may close. windowClosed is emitted only after it
    // agreed; a refusal leaves the window open.
    if (session_->requestClose()) {
        event->accept();
        emit windowClosed();
    } else {
        event->ignore();
    }
}

// ---- HallView ----

void TfrmRoomHall::setCaption(const std::string& caption) {
    setWindowTitle(fromUtf8(caption));
}

void TfrmRoomHall::showStatus(std::string_view text) {
    statusText_->setText(fromUtf8(text));
    statusPanel_->show();
    placeStatusPanel();
}

void TfrmRoomHall::hideStatus() {
    statusPanel_->hide();
}

void TfrmRoomHall::showMessage(std::string_view caption, std::string_view text) {
    QMessageBox::information(this, fromUtf8(caption), fromUtf8(text));
}

// Blocks until the user has answered. Escape or closing the box counts as Cancel, so only Ok gives
// true.
bool TfrmRoomHall::confirm(std::string_view caption, std::string_view text) {
    return QMessageBox::question(this, fromUtf8(caption), fromUtf8(text),
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

void TfrmRoomHall::loggedIn(const LoginAnswer& answer) {
    // Still the id that was typed: the session takes the answer's id after this call.
    if (user_.userId != 0) {
        // An id of 0 is not remembered. For others savePassword is called either way, with an
        // empty password if the user chose not to keep it.
        cfg_.addLoginId(user_.userId);
        cfg_.savePassword(user_.userId,
                          cfg_.savePasswordChoice() ? cfg_.typedPassword() : std::string());
    }
    cfg_.setLoginKey(answer.loginKey);
    cfg_.setWordFilter(answer.wordFilter);
    cfg_.setRoomPicturePrefix(answer.roomPicturePrefix);
    // Rooms opened from now on filter with the login's words and show with its password.
    roomHost_.fliter = cfg_.wordFilter();
    // setRoomHost replaces roomHost_ as a whole, so a host set after the login would overwrite
    // these two fields.
    roomHost_.passwordDigest = user_.passwordDigest;
}

void TfrmRoomHall::loginFailed(std::string_view text, bool refused) {
    // The login dialog takes over: no empty hall stands behind what it says.
    hide();
    emit loginFailedWith(fromUtf8(text), refused);
}

// load() returns at once; the outcome arrives in onHallPageLoaded.
void TfrmRoomHall::openHallPage(const std::string& address) {
    hallView_->load(QUrl(fromUtf8(address)));
}

void TfrmRoomHall::onHallPageLoaded(bool ok) {
    // A refused navigation also ends in a failed load; the page on show is still the hall's.
    if (!ok) return;
    // Each load brings a new document with its own border, so the script runs every time.
    // ApplicationWorld keeps it apart from the page's own scripts while it still reaches the same
    // document.
    hallPage_->runJavaScript(QString::fromLatin1(kBorderless), QWebEngineScript::ApplicationWorld);
    hideStatus();
    // The wish is cleared before enterRoom runs, so a later load of the hall page does not enter
    // the room again.
    if (roomToEnter_) session_->enterRoom(*std::exchange(roomToEnter_, std::nullopt));
}

void TfrmRoomHall::openRoom(const AcceptedRoom& room) {
    // A panel left from an earlier entry into the same room goes first. Otherwise the map entry
    // would be overwritten and the old panel would stay in the stack with nothing pointing to it.
    closeRoom(room.answer.roomId);
    auto* panel = new TChatPnl(room, roomHost_, stack_);
    panel->OnRoomClose = [this](std::int32_t roomId) { session_->roomClosing(roomId); };
    panel->OnSelfInfo = [this] { openSelfInfo(); };
    bindRoomTabs(panel);
    stack_->addWidget(panel);
    rooms_[room.answer.roomId] = panel;
    // The panel is in the stack but not in front yet: showRoom does that, or onShowRoom asks the
    // session for it by this id.
    preparedRoom_ = room.answer.roomId;
}

// Connects one room window's callbacks with the hall. OnMarkTab carries no id, so the lambda keeps
// the id of the room it was bound for.
void TfrmRoomHall::bindRoomTabs(TChatPnl* panel) {
    TfrmChatMulti* window = panel->roomWindow();
    const std::int32_t roomId = panel->roomId();
    window->OnShowRoom = [this](std::int32_t shown) { onRoomTabClicked(shown); };
    window->OnShowHall = [this] { emit showHallMessage(); };
    window->OnMarkTab = [this, roomId] { markRoom(roomId); };
    window->OnLinkState = [this](std::int32_t id, bool interrupted) {
        if (interrupted) {
            session_->roomInterrupted(id);
        } else {
            session_->roomBack(id);
        }
    };
}

void TfrmRoomHall::showRoom(std::int32_t roomId) {
    const auto it = rooms_.find(roomId);
    if (it == rooms_.end()) return;
    // The room window brings its own row of tabs.
    toolBar_->hide();
    stack_->setCurrentWidget(it->second);
    roomOnShow_ = roomId;
    // Once the room is seen its mark goes; markRoom sets none while the room stays on show.
    markedRooms_.erase(roomId);
    publishTabs();
}

void TfrmRoomHall::closeRoom(std::int32_t roomId) {
    const auto it = rooms_.find(roomId);
    if (it == rooms_.end()) return;
    TChatPnl* panel = it->second;
    // The room leaves the map before publishTabs walks it, so the panel being removed gets no more
    // updates. tabRooms_ stays as it is until setRoomTabs replaces it.
    rooms_.erase(it);
    markedRooms_.erase(roomId);
    stack_->removeWidget(panel);
    panel->hide();
    // Deletion waits for the event loop, so a callback of the panel that led here can still return
    // into it.
    panel->deleteLater();
    if (roomOnShow_ == roomId) {
        roomOnShow_.reset();
        stack_->setCurrentWidget(hallView_);
        toolBar_->show();
    }
    publishTabs();
}

void TfrmRoomHall::setRoomTabs(const std::vector<std::string>& roomNames) {
    // The names come in the order of the session's open rooms.
    const std::vector<std::int32_t> open = session_->openRooms();
    tabRooms_.clear();
    // Names and ids are paired by position, and the shorter list sets the end: names A and B with
    // rooms 7 and 9 give tabs 7 A and 9 B, and a third name without an id gets no tab.
    for (std::size_t i = 0; i < roomNames.size() && i < open.size(); ++i) {
        tabRooms_.push_back({open[i], roomNames[i]});
    }
    publishTabs();
}

void TfrmRoomHall::publishTabs() {
    const RoomTabState state{tabRooms_, roomOnShow_, markedRooms_};
    toolBar_->setState(state);
    for (const auto& [roomId, panel] : rooms_) panel->roomWindow()->roomTabs()->setState(state);
}

void TfrmRoomHall::markRoom(std::int32_t roomId) {
    // A room on show needs no mark, and an id without a panel is ignored. Marking twice changes
    // nothing, as the marks are a set.
    if (roomOnShow_ == roomId || !rooms_.contains(roomId)) return;
    markedRooms_.insert(roomId);
    publishTabs();
}

void TfrmRoomHall::askRoomPassword(std::int32_t roomId) {
    // One password window is open at a time. A second request for the same room only brings it
    // forward, keeping what was typed; another room's request replaces it. The QPointer turns null
    // once the window is deleted.
    if (passwordMng_ && passwordMng_->roomId() == roomId) {
        passwordMng_->raise();
        passwordMng_->activateWindow();
        return;
    }
    if (passwordMng_) passwordMng_->close();
    passwordMng_ = new TPasswordMng(
        roomId,
        [this](std::int32_t id, const QString& password) {
            session_->sendRoomPassword(id, toUtf8(password));
        },
        this);
    passwordMng_->show();
}

void TfrmRoomHall::showUpgradeNotice(std::int32_t roomId) {
    auto* notice = new TfrmShowMessage2(roomId, cfg_.webAddresses().payPageUrl, this);
    notice->show();
}

void TfrmRoomHall::profileAnswered(std::int32_t result) {
    // openSelfInfo makes a new window on each call and the answer names none of them, so all open
    // ones are told.
    for (TfrmSelfInfo* window : findChildren<TfrmSelfInfo*>()) window->profileAnswered(result);
}

void TfrmRoomHall::openSelfInfo() {
    auto* window = new TfrmSelfInfo(
        user_, [this](const ProfileRequest& request) { session_->sendProfileChange(request); },
        this);
    placeOver(*window, *this);
    window->show();
}

void TfrmRoomHall::connectionInterrupted() {
    // The rooms say it in their views; the hall's status panel says it over the hall page.
}

void TfrmRoomHall::reconnected() {
    // The hall page's address names the same user: it stays as it is.
}

// Keeps the panel and gives its session the new user, room and server address, where openRoom
// would build a new panel.
void TfrmRoomHall::rejoinRoom(const AcceptedRoom& room) {
    const auto it = rooms_.find(room.answer.roomId);
    if (it == rooms_.end()) return;
    it->second->roomWindow()->session().rejoin(room.answer.user, room.answer.room,
                                               room.serverAddress);
}

void TfrmRoomHall::closeWindow() {
    // This passes through closeEvent, so the session is asked there as it is when the user closes
    // the window.
    close();
}

void TfrmRoomHall::restartProgram() {
    // Starts a second process without arguments. This one runs on until it is closed separately.
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
}

// ---- Tool bar and window messages ----

void TfrmRoomHall::onRoomTabClicked(std::int32_t roomId) {
    session_->selectRoom(roomId);
    // The session may leave another room in front; then the captions stay. A match also means that
    // rooms_ holds the room, since showRoom sets only known ids and closeRoom resets them, so at()
    // below finds it.
    if (roomOnShow_ != roomId) return;
    // With the title T, room 12 and user 34 the caption reads "T 房间号:12  用户号:34".
    const QString caption =
        fromUtf8(applicationTitle_ + ui::kRoomTabCaptionRoom + std::to_string(roomId) +
                 ui::kRoomTabCaptionUser + std::to_string(user_.userId));
    setWindowTitle(caption);
    rooms_.at(roomId)->roomWindow()->setWindowTitle(caption);
}

void TfrmRoomHall::onShowHall() {
    toolBar_->show();
    stack_->setCurrentWidget(hallView_);
    roomOnShow_.reset();
    publishTabs();
    session_->showHall();
}

void TfrmRoomHall::onShowRoom() {
    // preparedRoom_ is not cleared when its room closes, hence the look into rooms_.
    if (preparedRoom_ && rooms_.contains(*preparedRoom_)) session_->selectRoom(*preparedRoom_);
}

}  // namespace kiv
