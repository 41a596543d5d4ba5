#pragma once

#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/MicColumn.h"
#include "chat/ChatActions.h"
#include "chat/kivChatMng.h"
#include "gifts/GiveActions.h"
#include "room/RoomSession.h"
#include "room/RoomView.h"

class QFrame;
class QPoint;
class QTabWidget;

namespace kiv {

struct AcceptedRoom;
class TChatArea;
class TEmotion;
class TGift;
class TkivWebChat;
class TMemberTabs;
class TkivAVSend;
class TNewsLine;
class TRoomToolBar;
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
    TSetSkin* skin = nullptr;                // null: no skin menu
    std::string roomPageUrl;  // the site of the room pages that copied room links open
    MicMedia micMedia;        // empty: the mic panels show pictures only
    // The room's own publisher; null: the room publishes nothing.
    std::function<std::unique_ptr<TkivAVSend>()> makePublisher;
};

// The room window: the tabs of the open rooms and the gift strip over the member column, the
// chat area and the mic column, and the tool bar with the news line and the account figures
// at its foot. Each of those panels owns its widgets; the window owns the room's session,
// shows what it says and answers what the chat and give panels leave to it.
class TfrmChatMulti final : public QWidget,
                            public RoomView,
                            public ChatActions,
                            public GiveActions {
    Q_OBJECT

public:
    TfrmChatMulti(const RoomHost& host, QWidget* parent = nullptr);
    // Leaves the room while the views still stand.
    ~TfrmChatMulti() override;

    void start(const AcceptedRoom& room);
    RoomSession& session() { return *session_; }
    TkivChatMng& chat();
    TkivWebChat* publicView() const;
    TkivWebChat* privateView() const;
    TUserTreeView* memberBox(RosterViews::Tab tab) const;
    QTabWidget* memberTabs() const;
    TMemberTabs* memberPanel() const { return memberPanel_; }
    TMicColumn* micColumn() const { return micColumn_; }
    TChatArea* chatArea() const { return chatArea_; }
    TNewsLine* newsLine() const;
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
    // The room lost its server (true) or has it back (false).
    std::function<void(std::int32_t roomId, bool interrupted)> OnLinkState;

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
    void connectionState(bool interrupted) override;

    // ChatActions.
    void collectRoom(std::int32_t userId, const std::string& nickName) override;
    void sendFunPhrase(std::int32_t userIdTo, const std::string& nickNameTo,
                       std::int32_t phraseNo) override;
    std::optional<std::string> sendChat(const SendChatArgs& line) override;
    bool allowPricedEmotion(std::int32_t userId, std::int32_t totalPrice, bool allow) override;
    void showSentGiftInfo() override;
    void showReceivedGiftInfo() override;
    void exchangeGift() override;
    void roomPost() override;
    void throwDice() override;
    void setSkin(int x, int y) override;

    // GiveActions.
    void giveGift(const GiveGiftArgs& gift) override;
    void batchGift() override;

protected:
    // A new application style sheet is a new skin, whichever window chose it.
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildGiftStrip();
    void showRoomLinks(const RoomDescriptor& room);
    RoomTabBar* buildRoomTabs();
    void showMemberMenu(std::int32_t userId, const QPoint& screenPos);
    void openRecharge() const;
    void applySkin(int index);
    void followSkin();
    void copyRoomLink();
    void wireMicColumn();

    RoomHost host_;
    std::unique_ptr<RoomLink> link_;
    RoomTabBar* roomTabs_ = nullptr;
    QFrame* giftStrip_ = nullptr;
    TMemberTabs* memberPanel_ = nullptr;
    TChatArea* chatArea_ = nullptr;
    TMicColumn* micColumn_ = nullptr;
    TRoomToolBar* toolBar_ = nullptr;
    std::int32_t roomId_ = 0;
    std::unique_ptr<TkivAVSend> publisher_;  // before the session, which stops it as it goes
    std::unique_ptr<RoomSession> session_;   // last: it leaves the room before the rest goes
};

}  // namespace kiv
