/*
 * Turns key presses into sent messages or line breaks, and picker choices into pictures at the
 * caret. Sending extracts the message from the markup, hands it with the current font to the
 * callback, and empties the editor only if the callback returns true.
 */
#include "app/views/ukivWebEdit.h"

#include <QContextMenuEvent>
#include <QKeyEvent>

#include "app/views/kivSelectEmotion.h"
#include "app/views/texts.h"
#include "chat/ChatInputText.h"

namespace kiv {

TkivWebEdit::TkivWebEdit(const TEmotion* emotion, QWidget* parent)
    : TwqjWebEdit(parent), emotion_(emotion) {
    menu_.addAction(QString::fromUtf8(view_text::kCut), this, &TkivWebEdit::cut);
    menu_.addAction(QString::fromUtf8(view_text::kCopy), this, &TkivWebEdit::copy);
    menu_.addAction(QString::fromUtf8(view_text::kPaste), this, &TkivWebEdit::paste);
    menu_.addAction(QString::fromUtf8(view_text::kDelete), this,
                    [this] { textCursor().removeSelectedText(); });
    menu_.addSeparator();
    menu_.addAction(QString::fromUtf8(view_text::kSelectAll), this, &TkivWebEdit::selectAll);
}

std::string TkivWebEdit::chatMsg() const {
    return extractChatMessage(bodyHtml(), emotion_);
}

void TkivWebEdit::sendMessage() {
    const std::string message = chatMsg();
    if (message.empty() || !sendMsg_) return;
    const std::string name = fontName().toStdString();
    const ChatFont font{name, fontSize(), fontColor(), fontStyles()};
    // On false the text stays in the editor, so the user can try again.
    if (sendMsg_(message, font)) clearView();
}

void TkivWebEdit::showEmotionPicker(QPoint at) {
    if (emotion_ == nullptr) return;
    // Not kept or deleted here: the picker deletes itself on closing, and as a child it goes with
    // the editor at the latest.
    auto* picker = new TfrmSelectEmotion(*emotion_, this);
    connect(picker, &TfrmSelectEmotion::selectEmotion, this, [this](const TEmotionInfo& info) {
        insertImageFile(QString::fromStdString(info.fileOrg));
    });
    picker->showAt(at);
}

void TkivWebEdit::keyPressEvent(QKeyEvent* event) {
    if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) {
        TwqjWebEdit::keyPressEvent(event);
        return;
    }
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    // Ctrl+Enter sends in either mode. Without a callback both keys only break the line.
    if ((enterSend_ || ctrl) && sendMsg_) {
        sendMessage();
    } else {
        insertLineBreak();
    }
    event->accept();
}

void TkivWebEdit::contextMenuEvent(QContextMenuEvent* event) {
    if (showPopMenu()) menu_.popup(event->globalPos());
    // Accepted even with the menu switched off, so the parent does not get the event and show a
    // menu of its own.
    event->accept();
}

}  // namespace kiv
