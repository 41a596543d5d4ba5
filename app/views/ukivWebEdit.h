#pragma once

#include <QMenu>
#include <QPoint>

#include <functional>
#include <string>

#include "app/views/TwqjWebEdit.h"
#include "chat/ChatLines.h"

namespace kiv {

class TEmotion;

// The chat input of the room: Enter sends (or, with enterSend off, Ctrl+Enter), the message
// is the editor's markup reduced by the extraction, and emoticons come from the picker.
class TkivWebEdit : public TwqjWebEdit {
    Q_OBJECT
public:
    // Takes the message and its font; true when it went out, which empties the editor.
    using SendMsg = std::function<bool(const std::string& message, const ChatFont& font)>;

    // The catalogue may be null: pictures then stay pictures. It must outlive the editor.
    explicit TkivWebEdit(const TEmotion* emotion, QWidget* parent = nullptr);

    void setEnterSend(bool enterSend) { enterSend_ = enterSend; }
    bool enterSend() const { return enterSend_; }
    void setOnSendMsg(SendMsg sendMsg) { sendMsg_ = std::move(sendMsg); }

    std::string chatMsg() const;
    void sendMessage();
    // Opens the picker at a screen point; a choice is inserted at the caret.
    void showEmotionPicker(QPoint at);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    const TEmotion* emotion_;
    SendMsg sendMsg_;
    QMenu menu_;
    bool enterSend_ = true;
};

}  // namespace kiv
