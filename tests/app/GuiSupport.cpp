#include "tests/app/GuiSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QWidget>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "app/RoomLinkScheme.h"

namespace kiv {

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
        (std::filesystem::temp_directory_path() / (std::string("kiv_gui_") + name + "_XXXXXX")).string();
    if (::mkdtemp(folder.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return folder;
}

void saveScreenshot(QWidget& widget, const char* fileName) {
    const char* folder = std::getenv("KIV_SCREENSHOT_DIR");
    if (folder == nullptr) return;
    widget.grab().save(QString::fromUtf8(folder) + QLatin1Char('/') + QString::fromUtf8(fileName));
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
