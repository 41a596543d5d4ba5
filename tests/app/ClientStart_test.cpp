// The client's way in against a living service: the login dialog, the hall, and back to the
// dialog when the login does not come about.
#include "app/ClientStart.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <filesystem>

#include "app/ClientRooms.h"
#include "app/QtEventLoop.h"
#include "app/kivRoomHall.h"
#include "foundation/kivEncrypt.h"
#include "session/kivChatCFG.h"
#include "tests/app/GuiSupport.h"
#include "tests/fakes/DemoService.h"

namespace kiv {
namespace {

// Upper bound, not a pause: waitUntil returns as soon as its condition holds, so a passing test
// does not spend the 20 seconds.
constexpr int kPatienceMs = 20000;

// runJavaScript answers later through its callback, so the event loop is run here until the
// callback has set `done`. A page that has no body yet gives an empty text, which lets callers
// poll while it loads.
QString pageText(QWebEngineView& view) {
    QString text;
    bool done = false;
    view.page()->runJavaScript(QStringLiteral("document.body ? document.body.innerText : ''"),
                               QWebEngineScript::ApplicationWorld, [&](const QVariant& result) {
                                   text = result.toString();
                                   done = true;
                               });
    waitUntil([&] { return done; });
    return text;
}

// Members are destroyed in reverse order: start_ goes first, while the loop, cipher, configuration
// and rooms it was built from still exist, and the server goes last.
class ClientStartTest : public ::testing::Test {
protected:
    void SetUp() override {
        guiApplication();
        // The server must be up before the client folder is deployed, because deployClientFor
        // takes the running server. If it is not ready, the failed assertion ends SetUp and the
        // test body does not run.
        server_ = testing::startDemoServer(KIVSERVER_PATH, KIV_PROGRAM_FOLDER,
                                           freshFolder("start_server"));
        ASSERT_TRUE(server_->ready()) << server_->readyLine();
        const std::filesystem::path folder = freshFolder("start_client");
        testing::deployClientFor(folder, KIV_PROGRAM_FOLDER, *server_);
        cfg_ = std::make_unique<TkivChatCFG>(folder);
        // The key comes from the settings in the folder deployed above, so the cipher can only be
        // made after cfg_.
        cipher_ = std::make_unique<TEncrypt>(cfg_->deploySettings().messageKey);
        rooms_ = std::make_unique<ClientRooms>(loop_, *cipher_, *cfg_);
        start_ = std::make_unique<ClientStart>(loop_, *cipher_, *cfg_, rooms_->host());
    }

    // Looked up on each call and not kept: a refused login replaces the dialog, and a stored
    // pointer would still mean the old one's box.
    QComboBox* idBox() const {
        return start_->loginDialog()->findChild<QComboBox*>(QStringLiteral("idBox"));
    }
    QLineEdit* passwordBox() const {
        return start_->loginDialog()->findChild<QLineEdit*>(QStringLiteral("passwordBox"));
    }

    void logIn(const char* id, const char* password) {
        idBox()->setEditText(QString::fromLatin1(id));
        passwordBox()->setText(QString::fromLatin1(password));
        for (QPushButton* button : start_->loginDialog()->findChildren<QPushButton*>()) {
            if (button->text() == QString::fromUtf8("登录")) button->click();
        }
    }

    std::unique_ptr<testing::ServerProcess> server_;
    QtEventLoop loop_;
    std::unique_ptr<TkivChatCFG> cfg_;
    std::unique_ptr<TEncrypt> cipher_;
    std::unique_ptr<ClientRooms> rooms_;
    std::unique_ptr<ClientStart> start_;
};

TEST_F(ClientStartTest, AWrongPasswordBringsTheLoginDialogBackWithTheIdKept) {
    bool finished = false;
    QObject::connect(start_.get(), &ClientStart::finished, [&] { finished = true; });
    start_->showLogin();
    ASSERT_NE(start_->loginDialog(), nullptr);
    // Kept only to compare addresses after the refusal; it is not dereferenced, as this dialog may
    // be gone by then.
    const QDialog* first = start_->loginDialog();
    {
        // The answerer has to live before the login starts, so that its timer can press OK on the
        // box while that box is open.
        ModalAnswerer ok(QMessageBox::Ok);
        logIn("10001", "wrong-password");
        ASSERT_TRUE(waitUntil([&] { return !ok.seen.empty(); }, kPatienceMs));
        EXPECT_EQ(ok.seen.front(), QString::fromUtf8("提示|密码错误！"));
    }
    ASSERT_TRUE(waitUntil([&] { return start_->hall() == nullptr; }, kPatienceMs));
    ASSERT_NE(start_->loginDialog(), nullptr);
    EXPECT_NE(start_->loginDialog(), first);
    EXPECT_TRUE(start_->loginDialog()->isVisible());
    EXPECT_EQ(idBox()->currentText(), QStringLiteral("10001"));
    EXPECT_TRUE(passwordBox()->text().isEmpty());
    EXPECT_FALSE(finished);

    // The next attempt starts afresh and gets in.
    logIn("10001", "demo1234");
    // The hall window alone does not prove the login: the next test gets one with the service
    // stopped. Only the page text below shows that the service let the member in.
    ASSERT_TRUE(waitUntil([&] { return start_->hall() != nullptr; }, kPatienceMs));
    EXPECT_TRUE(waitUntil(
        [&] {
            return pageText(*start_->hall()->hallView()).contains(QString::fromUtf8("欢乐大厅"));
        },
        kPatienceMs));
    EXPECT_TRUE(start_->hall()->isVisible());
    EXPECT_FALSE(finished);
}

// No hall server answers: the time-out is said over the login dialog, which keeps what was
// typed, so that the user may try again once the service is back.
TEST_F(ClientStartTest, AHallThatDoesNotAnswerBringsTheLoginDialogBackWithWhatWasTyped) {
    // Stopped only now, after SetUp has deployed the client for it, so the client is set up for a
    // service that no longer answers.
    server_->stop();
    start_->showLogin();
    ModalAnswerer ok(QMessageBox::Ok);
    logIn("10001", "demo1234");
    ASSERT_TRUE(waitUntil([&] { return start_->hall() != nullptr; }, kPatienceMs));
    ASSERT_TRUE(waitUntil([&] { return !ok.seen.empty(); }, kPatienceMs));
    EXPECT_EQ(ok.seen.front(), QString::fromUtf8("提示|连接超时！"));
    ASSERT_TRUE(waitUntil([&] { return start_->hall() == nullptr; }, kPatienceMs));
    ASSERT_NE(start_->loginDialog(), nullptr);
    EXPECT_TRUE(start_->loginDialog()->isVisible());
    EXPECT_EQ(idBox()->currentText(), QStringLiteral("10001"));
    // Unlike after a wrong password, where the box comes back empty, the password is kept here.
    EXPECT_EQ(passwordBox()->text(), QStringLiteral("demo1234"));
}

}  // namespace
}  // namespace kiv
