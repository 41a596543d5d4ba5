#pragma once

#include <QMainWindow>
#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/ChatMulti.h"
#include "app/RoomTabBar.h"
#include "session/HallSession.h"
#include "session/HallView.h"

class QFrame;
class QLabel;
class QStackedWidget;
class QWebEngineView;

namespace kiv {

class TChatPnl;
class TPasswordMng;
class TkivChatCFG;
class HallPage;

// The hall window: the hall page, the status panel, the tool bar with the hall button and the
// room tabs, and the panels of the open rooms. The hall's logic is HallSession; the window
// shows what it is told and forwards what the user does.
//
// One row of room tabs is on screen at a time: the hall's tool bar while the hall page is on
// show, the room window's own row while a room is. The window keeps what the rows show (the
// open rooms, the room on show, the rooms whispered to while hidden) and hands it to all.
class TfrmRoomHall final : public QMainWindow, public HallView {
    Q_OBJECT

public:
    TfrmRoomHall(EventLoop& loop, HallLink& link, TkivChatCFG& cfg, OwnUserRecord& user,
                 HallSettings settings, QWidget* parent = nullptr);
    ~TfrmRoomHall() override;

    HallSession& session() { return *session_; }
    // What every room window opened from now on is given.
    void setRoomHost(RoomHost host) { roomHost_ = std::move(host); }
    QWebEngineView* hallView() const { return hallView_; }
    // Enters the room as soon as the hall page has come, as a click on its link would.
    void enterRoomOnceReady(std::int32_t roomId) { roomToEnter_ = roomId; }
    RoomTabBar* toolBar() const { return toolBar_; }

    // HallView.
    void setCaption(const std::string& caption) override;
    void showStatus(std::string_view text) override;
    void hideStatus() override;
    void showMessage(std::string_view caption, std::string_view text) override;
    bool confirm(std::string_view caption, std::string_view text) override;
    void loggedIn(const LoginAnswer& answer) override;
    void loginFailed(std::string_view text, bool refused) override;
    void openHallPage(const std::string& address) override;
    void openRoom(const AcceptedRoom& room) override;
    void showRoom(std::int32_t roomId) override;
    void closeRoom(std::int32_t roomId) override;
    void setRoomTabs(const std::vector<std::string>& roomNames) override;
    void askRoomPassword(std::int32_t roomId) override;
    void showUpgradeNotice(std::int32_t roomId) override;
    void profileAnswered(std::int32_t result) override;
    void closeWindow() override;
    void restartProgram() override;
    void connectionInterrupted() override;
    void reconnected() override;
    void rejoinRoom(const AcceptedRoom& room) override;

signals:
    // The rooms' window messages: 1929 brings the hall page back, 1928 the room on show.
    void showHallMessage();
    void showRoomMessage();
    // The login did not come about; the window has hidden itself for the login dialog.
    void loginFailedWith(const QString& text, bool refused);
    // The window closed for good: the program's end.
    void windowClosed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    RoomTabBar* buildToolBar();
    QWidget* buildStatusPanel(QWidget* parent);
    void placeStatusPanel();
    void onHallPageLoaded(bool ok);
    void onShowHall();
    void onShowRoom();
    void openSelfInfo();
    void bindRoomTabs(TChatPnl* panel);
    // A tab of a room window's row: the room comes to the front and both captions name it.
    void onRoomTabClicked(std::int32_t roomId);
    void markRoom(std::int32_t roomId);
    void publishTabs();

    TkivChatCFG& cfg_;
    RoomHost roomHost_;
    OwnUserRecord& user_;
    std::string applicationTitle_;
    RoomTabBar* toolBar_ = nullptr;
    std::vector<RoomTab> tabRooms_;       // the open rooms, in tab order
    std::set<std::int32_t> markedRooms_;  // whispered to while not on show
    QStackedWidget* stack_ = nullptr;
    QWebEngineView* hallView_ = nullptr;
    HallPage* hallPage_ = nullptr;
    QFrame* statusPanel_ = nullptr;
    QLabel* statusText_ = nullptr;
    std::map<std::int32_t, TChatPnl*> rooms_;
    std::optional<std::int32_t> roomOnShow_;
    std::optional<std::int32_t> preparedRoom_;  // the room opened last
    std::optional<std::int32_t> roomToEnter_;
    QPointer<TPasswordMng> passwordMng_;
    bool started_ = false;
    std::unique_ptr<HallSession> session_;  // last: it logs out while the window still stands
};

}  // namespace kiv
