#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace kiv {

class EventLoop;
class TEncrypt;
class TkivChatCFG;
struct OwnUserRecord;

// The login dialog: a remembered or typed user id and its password, or a guest entry. Ends
// with OK once the own user id and password digest are set; anything else ends the program.
class TfrmLogin final : public QDialog {
    Q_OBJECT

public:
    TfrmLogin(EventLoop& loop, const TEncrypt& cipher, TkivChatCFG& cfg, OwnUserRecord& user,
              QWidget* parent = nullptr);

private:
    QWidget* buildBanner();
    QWidget* buildForm();
    QWidget* buildButtons();
    void fillRememberedIds();
    void onIdChanged(const QString& text);
    void onLogin();
    void onGuest();
    void onDeleteUser();
    void onApplyForNumber();

    EventLoop& loop_;
    const TEncrypt& cipher_;
    TkivChatCFG& cfg_;
    OwnUserRecord& user_;
    QComboBox* idBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
    QCheckBox* rememberBox_ = nullptr;
};

}  // namespace kiv
