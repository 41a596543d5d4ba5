#include "tests/app/GuiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "app/ProgramSetup.h"
#include "app/RoomLinkScheme.h"

namespace kiv {
namespace {

// The folders freshFolder made. They go when the test that made them has ended, pass or fail:
// its fixture, and with it every window and server using them, is gone by then. What a test
// program makes outside a test goes when the program ends (removeFreshFolders).
class FreshFolders final : public ::testing::EmptyTestEventListener {
public:
    static FreshFolders& instance() {
        // Owned by the test framework's listener list from here on.
        static auto* const folders = [] {
            auto* created = new FreshFolders;
            ::testing::UnitTest::GetInstance()->listeners().Append(created);
            return created;
        }();
        return *folders;
    }

    void add(std::filesystem::path folder) { made().push_back(std::move(folder)); }

    void OnTestEnd(const ::testing::TestInfo&) override { removeAll(); }

    static void removeAll() {
        std::error_code ignored;
        for (const std::filesystem::path& folder : made())
            std::filesystem::remove_all(folder, ignored);
        made().clear();
    }

private:
    static std::vector<std::filesystem::path>& made() {
        static std::vector<std::filesystem::path> folders;
        return folders;
    }
};

}  // namespace

void guiApplication() {
    static int argc = 1;
    static char name[] = "app_gui_tests";
    static char* argv[] = {name, nullptr};
    if (QApplication::instance() != nullptr) return;
    // Offscreen, and Qt WebEngine without its sandbox (the tests run as root) and without a GPU,
    // unless the caller chose otherwise (a display for screenshots).
    if (!qEnvironmentVariableIsSet("DISPLAY")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_CHROMIUM_FLAGS")) {
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu");
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    RoomLinkScheme::registerScheme();
    // Kept to the very end: Qt WebEngine must not outlive the application object, and static
    // destruction would end it first.
    auto& app = *new QApplication(argc, argv);
    setUpApplication(app);
    // The windows as users see them: with the default skin.
    QFile skin(QStringLiteral(KIV_SOURCE_DIR "/resources/Skin/kivroom.skn"));
    if (skin.open(QIODevice::ReadOnly)) app.setStyleSheet(QString::fromUtf8(skin.readAll()));
}

bool waitUntil(const std::function<bool()>& done, int deadlineMs) {
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(deadlineMs);
    while (!done() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

// Every test runs in a process of its own, several at once: each gets a folder of its own.
std::filesystem::path freshFolder(const char* name) {
    std::string folder =
        (std::filesystem::temp_directory_path() / (std::string("kiv_gui_") + name + "_XXXXXX"))
            .string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    FreshFolders::instance().add(folder);
    return folder;
}

void removeFreshFolders() {
    FreshFolders::removeAll();
}

void saveScreenshot(QWidget& widget, const char* fileName) {
    const char* folder = std::getenv("KIV_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(fileName));
}

void saveDocScreenshot(QWidget& window, const char* fileName) {
    const char* wanted = std::getenv("KIV_DOC_SCREENSHOTS");
    if (wanted == nullptr || *wanted == '\0') return;
    // The web views paint a frame or two after their pages change; a picture for the docs
    // may wait for that, no check depends on it.
    QTest::qWait(1000);
    window.grab().save(QStringLiteral(KIV_SOURCE_DIR "/docs/screenshots/") +
                       QString::fromUtf8(fileName));
}

MenuChooser::MenuChooser(int item) : item_(item) {
    connect(&poll_, &QTimer::timeout, this, &MenuChooser::choose);
    poll_.start(10);
}

void MenuChooser::choose() {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr || !menu->isVisible()) return;
    poll_.stop();
    for (const QAction* action : menu->actions()) {
        items << action->text();
        checked << action->isChecked();
    }
    if (item_ >= 0 && item_ < menu->actions().size()) menu->actions().at(item_)->trigger();
    menu->close();
}

ModalAnswerer::ModalAnswerer(int button) : button_(button) {
    connect(&poll_, &QTimer::timeout, this, &ModalAnswerer::answer);
    poll_.start(10);
}

void ModalAnswerer::answer() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr || !box->isVisible()) return;
    seen.push_back(box->windowTitle() + QLatin1Char('|') + box->text());
    QAbstractButton* chosen = box->button(static_cast<QMessageBox::StandardButton>(button_));
    if (chosen == nullptr) chosen = box->buttons().value(0);
    if (chosen != nullptr) chosen->click();
}

}  // namespace kiv
