/*
 * Gives the GUI tests one QApplication and two helpers that turn asynchronous work into plain
 * calls. evaluate() starts a script and uses waitUntil() to run the event loop until the answer
 * arrives.
 */
#include "tests/app/views/GuiTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <gtest/gtest.h>

#include <optional>

#include "app/views/TwqjWebBrowser.h"
#include "app/views/WebViewGraphics.h"

namespace kiv::gui_test {

namespace {

// One application for the whole test program, made before any test touches a widget.
class QtApplication final : public ::testing::Environment {
public:
    void SetUp() override {
        // Qt requires this attribute to be set before the application object is constructed.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
        app_ = std::make_unique<QApplication>(argc_, argv_);
        chooseWebViewGraphics();
    }
    void TearDown() override { app_.reset(); }

private:
    // QApplication keeps references to argc and argv, so they are members that live as long as it
    // does.
    int argc_ = 1;
    char name_[16] = "views_gui_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

// Registration happens during static initialisation; GoogleTest then owns the environment and
// deletes it.
[[maybe_unused]] const ::testing::Environment* const kApplication =
    ::testing::AddGlobalTestEnvironment(new QtApplication);

}  // namespace

bool waitUntil(const std::function<bool()>& condition, int deadlineMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > deadlineMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QVariant evaluate(QWebEngineView& view, const QString& script) {
    // The optional tells "no answer yet" from a script whose value is itself null.
    std::optional<QVariant> result;
    if (auto* browser = qobject_cast<TwqjWebBrowser*>(&view)) browser->flushScripts();
    view.page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                               [&result](const QVariant& value) { result = value; });
    EXPECT_TRUE(waitUntil([&result] { return result.has_value(); })) << script.toStdString();
    return result.value_or(QVariant());
}

}  // namespace kiv::gui_test
