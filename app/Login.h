#pragma once

#include <QDialog>

#include <cstdint>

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

    // Once more after a login that did not come about: the id as it was typed, and the
    // password box with `password`.
    void fillIn(std::int32_t userId, const QString& password);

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
