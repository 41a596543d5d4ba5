#pragma once

#include <QFrame>
#include <QIcon>
#include <QPixmap>

#include <array>
#include <cstdint>
#include <string>

#include "chat/ChatViews.h"
#include "chat/kivChatMng.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace kiv {

class GiveActions;
class TEmotion;
class TGivePanel;
class TkivWebChat;
class TkivWebEdit;

// The chat area of the room window: the public view over the private view and the marquee
// strip, and below them the input area (the chat panel's tool bar, the editor with its send
// column, the button bar) beside the give panel. It owns the chat panel's logic and draws
// what that logic says; what needs the room goes to the window's ChatActions and GiveActions.
class TChatArea final : public QFrame, public ChatViews {
    Q_OBJECT

public:
    // `pathRes` ends in a path separator; the actions must outlive the area.
    TChatArea(const TEmotion* emotion, const std::string& pathRes, ChatActions& actions,
              GiveActions& giveActions, ChatMngServices services, QWidget* parent = nullptr);

    // Once, when the room opens.
    void setUp(const ChatMngSetup& setup, std::string fliter);

    TkivChatMng& chat() { return chat_; }
    TkivWebChat* publicView() const { return public_; }
    TkivWebChat* privateView() const { return private_; }
    TGivePanel* givePanel() const { return give_; }

    // The member picked in a view or a list becomes the chat and gift target.
    void selectMember(std::int32_t userId);
    void removeChatTarget(std::int32_t userId);
    // The skin's style sheet for the three chat views; empty: their own look only.
    void setViewSkin(const QString& cssFile);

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

signals:
    void copyRoomClicked();
    // The pay link of a system line in the private view.
    void payClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildUpperChat(const TEmotion* emotion);
    QWidget* buildInputArea(const TEmotion* emotion);
    QWidget* buildToolBar(QWidget* parent);
    QWidget* buildSendColumn(QWidget* parent);
    QWidget* buildButtonBar(QWidget* parent);
    // Cell `cell` of the chat panel's 18 x 18 button strip; null when the strip lacks it.
    QIcon buttonImage(int cell);
    void placeBarButtons();
    void refreshTargets();
    TkivWebChat* viewOf(ChatView view) const;

    std::string pathRes_;
    TkivChatMng chat_;
    TkivWebChat* public_ = nullptr;
    TkivWebChat* private_ = nullptr;
    TkivWebChat* marquee_ = nullptr;
    TkivWebEdit* editor_ = nullptr;
    QComboBox* targetBox_ = nullptr;
    QCheckBox* whisperBox_ = nullptr;
    QWidget* buttonBar_ = nullptr;
    std::array<QPushButton*, 5> barButtons_{};
    QPixmap buttonImages_;
    TGivePanel* give_ = nullptr;
};

}  // namespace kiv
