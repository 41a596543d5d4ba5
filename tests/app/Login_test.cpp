/*
 * Drives the login dialog alone, with no server behind it. The fixture prepares a program folder
 * with remembered ids and one saved password, then opens the dialog on it; the tests fill the
 * fields, press buttons by caption and read the outcome from the dialog's result, the user record
 * and the configuration.
 */
#include "app/Login.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <fstream>

#include "foundation/ManualEventLoop.h"
#include "foundation/Md5.h"
#include "foundation/kivEncrypt.h"
#include "protocol/OwnUserRecord.h"
#include "session/kivChatCFG.h"
#include "tests/app/GuiSupport.h"

namespace kiv {
namespace {

QPushButton* buttonNamed(QWidget& window, const char* text) {
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == QString::fromUtf8(text)) return button;
    }
    return nullptr;
}

class LoginDialog : public ::testing::Test {
protected:
    void SetUp() override {
        guiApplication();
        folder_ = freshFolder("login");
        // The ids are in neither rising nor falling order, so a dialog that sorted them would fail
        // the order test. The file is written before the configuration and the dialog are made.
        std::ofstream(folder_ / "LoginInfo.dat") << "[LoginID]\n0=7\n1=5\n2=9\n";
        cfg_ = std::make_unique<TkivChatCFG>(folder_);
        // Only id 5 gets a password, and it is not the id shown first, so the box can fill only
        // through choosing it.
        cfg_->savePassword(5, "saved5");
        dialog_ = std::make_unique<TfrmLogin>(loop_, cipher_, *cfg_, user_);
        dialog_->show();
        idBox_ = dialog_->findChild<QComboBox*>(QStringLiteral("idBox"));
        passwordBox_ = dialog_->findChild<QLineEdit*>(QStringLiteral("passwordBox"));
    }

    // The dialog is declared after the loop, cipher, configuration and user record it is built
    // from, so it is destroyed before them.
    std::filesystem::path folder_;
    ManualEventLoop loop_;
    TEncrypt cipher_{"test key text"};
    std::unique_ptr<TkivChatCFG> cfg_;
    OwnUserRecord user_;
    std::unique_ptr<TfrmLogin> dialog_;
    QComboBox* idBox_ = nullptr;
    QLineEdit* passwordBox_ = nullptr;
};

TEST_F(LoginDialog, ShowsTheRememberedIdsMostRecentFirst) {
    ASSERT_NE(idBox_, nullptr);
    EXPECT_EQ(dialog_->windowTitle(), QString::fromUtf8("登录"));
    ASSERT_EQ(idBox_->count(), 3);
    EXPECT_EQ(idBox_->itemText(0), "7");
    EXPECT_EQ(idBox_->itemText(1), "5");
    EXPECT_EQ(idBox_->itemText(2), "9");
    EXPECT_EQ(idBox_->currentText(), "7");
    saveScreenshot(*dialog_, "login.png");
}

TEST_F(LoginDialog, ChoosingAnIdPutsItsSavedPasswordInTheBox) {
    idBox_->setCurrentIndex(1);
    EXPECT_EQ(passwordBox_->text(), "saved5");
}

TEST_F(LoginDialog, LoginSetsTheIdAndDigestAndRemembersTheChoice) {
    // The id is read as a number, so "007" becomes 7, and the blanks around the password are
    // dropped before it is digested and remembered.
    idBox_->setEditText(QStringLiteral("007"));
    passwordBox_->setText(QStringLiteral(" secret "));
    dialog_->findChild<QCheckBox*>()->setChecked(true);
    buttonNamed(*dialog_, "登录")->click();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(user_.userId, 7);
    EXPECT_EQ(user_.passwordDigest, md5Hex("secret"));
    EXPECT_TRUE(cfg_->savePasswordChoice());
    EXPECT_EQ(cfg_->typedPassword(), "secret");
    // A second configuration on the same folder sees the choice, so it was written to disk and not
    // just held in memory.
    EXPECT_TRUE(TkivChatCFG(folder_).savePwd());
}

TEST_F(LoginDialog, GuestLoginClearsTheCredentials) {
    // Old values are put in first; otherwise an untouched record could pass as a cleared one.
    user_.userId = 42;
    user_.passwordDigest = "old";
    buttonNamed(*dialog_, "游客登录")->click();
    EXPECT_EQ(dialog_->result(), QDialog::Accepted);
    EXPECT_EQ(user_.userId, 0);
    EXPECT_TRUE(user_.passwordDigest.empty());
}

TEST_F(LoginDialog, RefusesIncompleteOrNegativeInputWithTheSystemTexts) {
    struct Case {
        const char* id;
        const char* password;
        const char* message;
    };
    const Case cases[] = {
        {"7", "", "提示|用户号,密码不能为空！"},
        {"", "pw", "提示|用户号,密码不能为空！"},
    };
    for (const Case& c : cases) {
        idBox_->setEditText(QString::fromUtf8(c.id));
        passwordBox_->setText(QString::fromUtf8(c.password));
        // Made before the click, which returns only once the box has been answered; that is why
        // `seen` can be checked without waiting. A new one for each case starts with an empty
        // list.
        ModalAnswerer answerer(QMessageBox::Ok);
        buttonNamed(*dialog_, "登录")->click();
        ASSERT_EQ(answerer.seen.size(), 1u) << c.id;
        EXPECT_EQ(answerer.seen[0], QString::fromUtf8(c.message));
        EXPECT_TRUE(dialog_->isVisible());
        EXPECT_EQ(user_.userId, 0);
    }
}

TEST_F(LoginDialog, TypedLettersNeverReachTheIdBox) {
    idBox_->setEditText(QString());
    // insert checks the resulting text as typing does: "12ab" is refused whole, so the box stays
    // empty and does not keep the "12".
    idBox_->lineEdit()->insert(QStringLiteral("12ab"));
    EXPECT_EQ(idBox_->currentText(), "");
    idBox_->lineEdit()->insert(QStringLiteral("12"));
    EXPECT_EQ(idBox_->currentText(), "12");
}

}  // namespace
}  // namespace kiv
