#pragma once

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <cstdint>
#include <map>
#include <memory>

#include "app/ChatMulti.h"
#include "session/HallSession.h"
#include "session/HallView.h"

class QFrame;
class QLabel;
class QPushButton;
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
class TfrmRoomHall final : public QMainWindow, public HallView {
    Q_OBJECT

public:
    static constexpr int kRoomTabs = 6;

    TfrmRoomHall(EventLoop& loop, HallLink& link, TkivChatCFG& cfg, OwnUserRecord& user,
                 HallSettings settings, QWidget* parent = nullptr);
    ~TfrmRoomHall() override;

    HallSession& session() { return *session_; }
    // What every room window opened from now on is given.
    void setRoomHost(RoomHost host) { roomHost_ = std::move(host); }
    QWebEngineView* hallView() const { return hallView_; }

    // HallView.
    void setCaption(const std::string& caption) override;
    void showStatus(std::string_view text) override;
    void hideStatus() override;
    void showMessage(std::string_view caption, std::string_view text) override;
    bool confirm(std::string_view caption, std::string_view text) override;
    void loggedIn(const LoginAnswer& answer) override;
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

signals:
    // The rooms' window messages: 1929 brings the hall page back, 1928 the room on show.
    void showHallMessage();
    void showRoomMessage();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildToolBar();
    QWidget* buildStatusPanel(QWidget* parent);
    void placeStatusPanel();
    void onHallPageLoaded(bool ok);
    void onTabClicked(int index);
    void onShowHall();
    void onShowRoom();
    void openSelfInfo();
    void markCurrentTab(std::int32_t roomId);

    TkivChatCFG& cfg_;
    RoomHost roomHost_;
    OwnUserRecord& user_;
    QWidget* toolBar_ = nullptr;
    std::array<QPushButton*, kRoomTabs> tabs_{};
    QStackedWidget* stack_ = nullptr;
    QWebEngineView* hallView_ = nullptr;
    HallPage* hallPage_ = nullptr;
    QFrame* statusPanel_ = nullptr;
    QLabel* statusText_ = nullptr;
    std::map<std::int32_t, TChatPnl*> rooms_;
    std::optional<std::int32_t> roomOnShow_;
    std::optional<std::int32_t> preparedRoom_;  // the room opened last
    QPointer<TPasswordMng> passwordMng_;
    bool started_ = false;
    std::unique_ptr<HallSession> session_;  // last: it logs out while the window still stands
};

}  // namespace kiv
