#pragma once

#include <QIcon>
#include <QPixmap>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "chat/ChatViews.h"
#include "chat/kivChatMng.h"
#include "gifts/kivGive.h"
#include "room/RoomSession.h"
#include "room/RoomView.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QPoint;
class QPushButton;
class QTabWidget;

namespace kiv {

struct AcceptedRoom;
class TEmotion;
class TGift;
class TkivWebChat;
class TkivWebEdit;
class TMemberTabs;
class TNewsLine;
class TUserTreeView;
class TSetSkin;
class RoomTabBar;

// What the program gives every room window.
struct RoomHost {
    EventLoop* loop = nullptr;  // never null
    std::function<std::unique_ptr<RoomLink>()> makeLink;
    RoomSettings settings;
    AccountFigures* figures = nullptr;  // never null; shared by the open rooms
    Roster::Setup rosterSetup;
    std::string pathRes;          // the picture folder, ending in a path separator
    const TGift* gift = nullptr;  // never null
    const TEmotion* emotion = nullptr;
    std::string fliter;           // the word filter received at login
    std::string rechargeAddress;  // empty: no recharge page
    std::string passwordDigest;
    const PhraseLibrary* phrases = nullptr;  // null: fun phrases and flowers have no texts
    TSetSkin* skin = nullptr;  // null: no skin menu
    std::string roomPageUrl;   // the site of the room pages that copied room links open
};

// The room window: the tabs of the open rooms, gift strip, member tabs, chat area, the mic
// column and the tool bar with the news line and the account figures. It owns the room's
// session and shows what it says.
class TfrmChatMulti final : public QWidget, public RoomView, public ChatViews {
    Q_OBJECT

public:
    static constexpr int kPublicMics = 3;

    TfrmChatMulti(const RoomHost& host, QWidget* parent = nullptr);
    // Leaves the room while the views still stand.
    ~TfrmChatMulti() override;

    void start(const AcceptedRoom& room);
    RoomSession& session() { return *session_; }
    TkivChatMng& chat() { return chat_; }
    TkivWebChat* publicView() const { return public_; }
    TkivWebChat* privateView() const { return private_; }
    TUserTreeView* memberBox(RosterViews::Tab tab) const;
    QTabWidget* memberTabs() const;
    TMemberTabs* memberPanel() const { return memberPanel_; }
    TNewsLine* newsLine() const { return news_; }
    // The hall tells it which rooms are open and which is on show.
    RoomTabBar* roomTabs() const { return roomTabs_; }

    std::function<void(std::int32_t roomId)> OnRoomClose;
    std::function<void()> OnSelfInfo;
    // A whisper to the own user came in: the hall marks this room's tab.
    std::function<void()> OnMarkTab;
    // The room tabs: a room's tab or the hall button was clicked. Their close button calls
    // OnRoomClose with the room on show.
    std::function<void(std::int32_t roomId)> OnShowRoom;
    std::function<void()> OnShowHall;

    // RoomView.
    void systemLine(ChatPane pane, std::int32_t kind, std::string_view title, std::string_view text,
                    std::string_view linkText) override;
    void rawLine(ChatPane pane, std::string_view markup) override;
    void enterLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override;
    void leaveLine(ChatPane pane, std::int32_t userId, std::string_view nickname) override;
    void chatLine(ChatPane pane, const RelayedChat& line) override;
    void markRoomTab() override;
    void flashWindow() override;
    void refusalLine(RefusedRequest request, std::int32_t userIdTo, std::int32_t kind,
                     std::string_view title, std::string_view text) override;
    void removeChatTarget(std::int32_t userId) override;
    void funPhraseLine(ChatPane pane, const FunPhraseDelivery& phrase, std::string_view text,
                       std::string_view timeText) override;
    void actionWordLine(ChatPane pane, const FunPhraseDelivery& phrase) override;
    void diceLine(std::string_view prefix, std::int32_t first, std::int32_t second) override;
    void showMemberInfo(const MemberInfo& info) override;
    void setCaption(std::string_view caption) override;
    void setNewsLine(std::string_view text) override;
    void setAccountFigures(std::int32_t coins, std::int32_t score) override;
    void messageBox(std::string_view caption, std::string_view text) override;
    void closeWindow() override;

    // ChatViews.
    void setUpView(ChatView view, const ChatViewSetup& setup) override;
    void setUpMarquee(const std::string& resPath, const std::string& bgColour) override;
    void append(ChatView view, const std::string& markup) override;
    void clear(ChatView view) override;
    void setScrollEnabled(ChatView view, bool enabled) override;
    void showMarquee(const std::string& markup) override;
    void clearEditor() override;
    void focusEditor() override;
    void showFontDialog() override;
    void showEmotionPicker() override;
    void showOptionsMenu() override;
    void showGiftMenu() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildGiftStrip();
    QWidget* buildMemberTabs();
    QWidget* buildChatArea();
    QWidget* buildUpperChat();
    QWidget* buildInputArea();
    QWidget* buildToolBar(QWidget* parent);
    QWidget* buildButtonBar();
    // Cell `cell` of the chat panel's 18 x 18 button strip; null when the strip lacks it.
    QIcon buttonImage(int cell);
    QWidget* buildGivePanel();
    void fillGiveTabs();
    void refreshReceivers();
    QWidget* buildMicColumn();
    QWidget* buildRoomToolBar();
    void setUpChat(const AcceptedRoom& room);
    void refreshMemberTabs();
    // The member picked in a view or a list becomes the chat and gift target.
    void selectMember(std::int32_t userId);
    void refreshTargets();
    void placeBarButtons();
    void openRecharge() const;
    RoomTabBar* buildRoomTabs();
    void showSkinMenu(const QPoint& at);
    void applySkin(int index);
    void copyRoomLink();
    TkivWebChat* viewOf(ChatView view) const;

    RoomHost host_;
    std::unique_ptr<RoomLink> link_;
    TkivChatMng chat_;
    TkivGive give_;
    TkivWebChat* public_ = nullptr;
    TkivWebChat* private_ = nullptr;
    TkivWebChat* marquee_ = nullptr;
    TkivWebEdit* editor_ = nullptr;
    QComboBox* targetBox_ = nullptr;
    QCheckBox* whisperBox_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    std::array<QPushButton*, 5> barButtons_{};
    TMemberTabs* memberPanel_ = nullptr;
    QPixmap buttonImages_;
    QTabWidget* giveTabs_ = nullptr;
    QComboBox* receiverBox_ = nullptr;
    TNewsLine* news_ = nullptr;
    RoomTabBar* roomTabs_ = nullptr;
    QLabel* coins_ = nullptr;
    QLabel* score_ = nullptr;
    std::int32_t roomId_ = 0;
    std::unique_ptr<RoomSession> session_;  // last: it leaves the room before the rest goes
};

}  // namespace kiv
